#!/usr/bin/env python3
"""Draws the application icon: an effects pedal with a download arrow.

Writes one .ico holding nine images, 48, 32 and 16 pixels square, each at
4, 8 and 24 bits per pixel. The drawing is a few shapes in unit coordinates,
sampled 4 x 4 per pixel, so every size comes from the same picture and the
output is the same on every run.
"""

import argparse
import os
import struct
import sys

SIZES = (48, 32, 16)
DEPTHS = (4, 8, 24)
SAMPLES = 4

BODY = (0, 128, 128)
EDGE = (0, 0, 0)
KNOB = (255, 255, 255)
ARROW = (255, 255, 0)

# The 16 colours of the standard 4-bit palette.
PALETTE_4 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# A 6 x 6 x 6 colour cube and a grey ramp fill the 256 entries.
PALETTE_8 = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PALETTE_8 += [(v, v, v) for v in range(6, 246, 6)]
assert len(PALETTE_8) == 256


def inside_rounded_square(x, y, inset, radius):
    lo, hi = inset + radius, 1.0 - inset - radius
    dx = max(lo - x, 0.0, x - hi)
    dy = max(lo - y, 0.0, y - hi)
    return dx * dx + dy * dy <= radius * radius and inset <= x <= 1 - inset and inset <= y <= 1 - inset


def shade(x, y):
    """Colour at (x, y), y pointing down, or None where the icon is transparent."""
    if not inside_rounded_square(x, y, 0.04, 0.16):
        return None
    if not inside_rounded_square(x, y, 0.10, 0.11):
        return EDGE
    # Knob with its pointer.
    kx, ky, kr = 0.5, 0.32, 0.17
    d2 = (x - kx) ** 2 + (y - ky) ** 2
    if d2 <= kr * kr:
        if abs(x - kx) <= 0.035 and ky - kr <= y <= ky:
            return EDGE
        return KNOB
    # Download arrow: a stem and a head pointing down.
    if abs(x - 0.5) <= 0.07 and 0.54 <= y <= 0.70:
        return ARROW
    if 0.68 <= y <= 0.86 and abs(x - 0.5) <= (0.86 - y) * 1.2:
        return ARROW
    return BODY


def render(size):
    """Rows top to bottom of (r, g, b) or None (transparent)."""
    rows = []
    step = 1.0 / (size * SAMPLES)
    for py in range(size):
        row = []
        for px in range(size):
            hits = []
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = shade((px * SAMPLES + sx + 0.5) * step, (py * SAMPLES + sy + 0.5) * step)
                    if colour is not None:
                        hits.append(colour)
            if 2 * len(hits) < SAMPLES * SAMPLES:
                row.append(None)
            else:
                row.append(tuple(sum(c[i] for c in hits) // len(hits) for i in range(3)))
        rows.append(row)
    return rows


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda i: sum((palette[i][k] - colour[k]) ** 2 for k in range(3)))


def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def dib(size, depth):
    """The image as a DIB: header, palette, colour rows and mask rows, bottom row first."""
    rows = render(size)
    palette = {4: PALETTE_4, 8: PALETTE_8, 24: []}[depth]
    colour_rows = []
    mask_rows = []
    for row in reversed(rows):
        if depth == 24:
            line = b"".join(bytes((c[2], c[1], c[0])) if c else b"\0\0\0" for c in row)
        else:
            indices = [nearest(palette, c) if c else 0 for c in row]
            if depth == 8:
                line = bytes(indices)
            else:
                line = bytes((indices[i] << 4) | indices[i + 1] for i in range(0, size, 2))
        colour_rows.append(pad4(line))
        mask = bytearray((size + 7) // 8)
        for x, c in enumerate(row):
            if c is None:
                mask[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(pad4(bytes(mask)))
    bits = b"".join(colour_rows) + b"".join(mask_rows)
    # The height counts colour and mask together, as icons require.
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, depth, 0, len(bits), 0, 0, 0, 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + table + bits


def icon_file():
    images = [(size, depth, dib(size, depth)) for size in SIZES for depth in DEPTHS]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, depth, data in images:
        colours = 16 if depth == 4 else 0
        out += struct.pack("<BBBBHHII", size, size, colours, 0, 1, depth, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, _, data in images)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="the .ico file to write")
    args = parser.parse_args()
    data = icon_file()
    tmp = args.out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
