#!/usr/bin/env python3
"""Writes the 24-bit images of a Windows .ico as PNG files, one per size.

The desktop icons of the Linux package come from the program's own icon, so
the window, the menu and the Windows build all show the same picture. Pixels
whose AND-mask bit is set become fully transparent. Output is the same on
every run (no time stamps in the PNG).
"""

import argparse
import os
import struct
import sys
import zlib


def images_of(ico):
    reserved, kind, count = struct.unpack_from("<HHH", ico, 0)
    if reserved != 0 or kind != 1:
        raise SystemExit("not an icon file")
    for i in range(count):
        _, _, _, _, _, depth, size, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        yield depth, ico[offset:offset + size]


def decode_dib(dib):
    """RGBA rows, top row first, of an uncompressed 24-bit icon DIB."""
    header, width, height2, _, depth, compression = struct.unpack_from("<IiiHHI", dib, 0)
    if header != 40 or depth != 24 or compression != 0 or height2 != 2 * width:
        raise SystemExit("unexpected icon image (header %d, %d bits)" % (header, depth))
    size = width
    colour_stride = (size * 3 + 3) & ~3
    mask_stride = ((size + 31) // 32) * 4
    colours = dib[header:header + colour_stride * size]
    mask = dib[header + colour_stride * size:header + (colour_stride + mask_stride) * size]
    rows = []
    for y in range(size - 1, -1, -1):  # DIBs are stored bottom-up
        row = bytearray()
        for x in range(size):
            b, g, r = colours[y * colour_stride + 3 * x:y * colour_stride + 3 * x + 3]
            transparent = mask[y * mask_stride + x // 8] & (0x80 >> (x % 8))
            row += bytes((r, g, b, 0 if transparent else 255))
        rows.append(bytes(row))
    return size, rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ico", required=True)
    parser.add_argument("--out", required=True, help="folder; writes SIZExSIZE/NAME.png in it")
    parser.add_argument("--name", required=True)
    args = parser.parse_args()
    with open(args.ico, "rb") as f:
        ico = f.read()
    written = 0
    for depth, dib in images_of(ico):
        if depth != 24:
            continue
        size, rows = decode_dib(dib)
        folder = os.path.join(args.out, "%dx%d" % (size, size))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, args.name + ".png"), "wb") as f:
            f.write(png(size, rows))
        written += 1
    if written == 0:
        sys.exit("no 24-bit image in " + args.ico)


if __name__ == "__main__":
    main()
