#!/usr/bin/env python3
"""Checks a simulated unit's flash dump after a whole update.

Each of the five images must stand at its address byte for byte and every
other byte must still be erased (0xFF): a chunk written to the wrong place
shows as well as one that is missing. Exit 0 when the dump is right.
"""

import argparse
import os
import sys

FLASH_SIZE = 0x400000
ERASED = 0xFF
# Where a whole update writes each image.
PLACEMENTS = {142: 0x000000, 129: 0x023000, 139: 0x0A4000, 136: 0x0A5000, 133: 0x3FC000}


def check(flash, images):
    if len(flash) != FLASH_SIZE:
        return "the dump has %d bytes, not %d" % (len(flash), FLASH_SIZE)
    written = bytearray(FLASH_SIZE)
    for image_id, address in sorted(PLACEMENTS.items(), key=lambda item: item[1]):
        data = images[image_id]
        if address + len(data) > FLASH_SIZE:
            return "image %d does not fit the flash" % image_id
        if flash[address:address + len(data)] != data:
            offset = next(i for i in range(len(data)) if flash[address + i] != data[i])
            return "image %d differs at offset %d (flash address 0x%X)" % (image_id, offset, address + offset)
        written[address:address + len(data)] = b"\1" * len(data)
    for address in range(FLASH_SIZE):
        if not written[address] and flash[address] != ERASED:
            return "flash address 0x%X holds 0x%02X where nothing was written" % (address, flash[address])
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dump", required=True, help="the flash as lumora-sim --dump wrote it")
    parser.add_argument("--images", required=True, help="folder with 129.bin ... 142.bin")
    args = parser.parse_args()
    images = {}
    for image_id in PLACEMENTS:
        with open(os.path.join(args.images, "%d.bin" % image_id), "rb") as f:
            images[image_id] = f.read()
    with open(args.dump, "rb") as f:
        flash = f.read()
    problem = check(flash, images)
    if problem:
        sys.exit("flash check failed: " + problem)
    print("flash holds the five images and nothing else")


if __name__ == "__main__":
    main()
