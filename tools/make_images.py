#!/usr/bin/env python3
"""Writes the five stand-in firmware images (129.bin ... 142.bin).

The real images are not ours to ship. These have the real ids and sizes and
are built so that transfer faults show: every byte value occurs, no two 4 KiB
chunks are alike (a chunk sent to the wrong offset is visible in a flash dump)
and no image repeats another. Image 142 ends with the boot version stamp.
Output is the same on every run and every Python 3.
"""

import argparse
import hashlib
import os
import sys

# id -> size in bytes
IMAGES = {
    129: 462_232,
    133: 16_384,
    136: 3_231_744,
    139: 4_096,
    142: 143_360,
}
STAMP_IMAGE = 142
STAMP = b"1.00"
CHUNK = 4096


def byte_order(image_id):
    """A shuffled list of all 256 byte values, fixed per image."""
    values = list(range(256))
    noise = hashlib.shake_256(b"stand-in order %d" % image_id).digest(2 * 256)
    for i in range(255, 0, -1):
        j = int.from_bytes(noise[2 * i:2 * i + 2], "little") % (i + 1)
        values[i], values[j] = values[j], values[i]
    return values


def make_image(image_id, size):
    data = bytearray(hashlib.shake_256(b"stand-in image %d" % image_id).digest(size))
    # The head holds each byte value once, so no value can be missing.
    data[0:256] = bytes(byte_order(image_id))
    if image_id == STAMP_IMAGE:
        data[-len(STAMP):] = STAMP
    return bytes(data)


def check(images):
    for image_id, data in images.items():
        if len(data) != IMAGES[image_id]:
            raise SystemExit("image %d: size %d" % (image_id, len(data)))
        if len(set(data)) != 256:
            raise SystemExit("image %d: not every byte value present" % image_id)
        chunks = [data[k:k + CHUNK] for k in range(0, len(data), CHUNK)]
        if len(set(chunks)) != len(chunks):
            raise SystemExit("image %d: two equal 4 KiB chunks" % image_id)
    heads = {data[:CHUNK] for data in images.values()}
    if len(heads) != len(images):
        raise SystemExit("two images start alike")
    if images[STAMP_IMAGE][-len(STAMP):] != STAMP:
        raise SystemExit("image %d: stamp missing" % STAMP_IMAGE)


def write(path, data):
    # Write beside and rename, so an interrupted build leaves no short image.
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="folder to write the images into")
    args = parser.parse_args()

    images = {image_id: make_image(image_id, size) for image_id, size in IMAGES.items()}
    check(images)
    os.makedirs(args.out, exist_ok=True)
    for image_id, data in images.items():
        write(os.path.join(args.out, "%d.bin" % image_id), data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
