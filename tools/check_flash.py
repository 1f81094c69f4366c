#!/usr/bin/env python3
"""Checks a simulated unit's flash dump after a whole update.

Each of the five images must stand at its address byte for byte and every
other byte must still be erased (0xFF): a chunk written to the wrong place
shows as well as one that is missing. Where each image goes is the flash
plan's, as the build writes it (BUILD/res/flash_placements.txt). Exit 0 when
the dump is right.
"""

import argparse
import os
import sys

FLASH_SIZE = 0x400000
ERASED = 0xFF


def read_placements(path):
    """{image id: flash address} from the build's file: "ID 0xADDRESS" a line."""
    placements = {}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            fields = line.split()
            if not fields:
                continue
            try:
                image_id, address = int(fields[0]), int(fields[1], 16)
            except (ValueError, IndexError):
                raise SystemExit("%s:%d: not \"ID 0xADDRESS\": %r" % (path, number, line.rstrip("\n")))
            if len(fields) != 2 or image_id in placements:
                raise SystemExit("%s:%d: not one image's place: %r" % (path, number, line.rstrip("\n")))
            placements[image_id] = address
    if not placements:
        raise SystemExit("%s names no image" % path)
    return placements


def check(flash, images, placements):
    if len(flash) != FLASH_SIZE:
        return "the dump has %d bytes, not %d" % (len(flash), FLASH_SIZE)
    written = bytearray(FLASH_SIZE)
    for image_id, address in sorted(placements.items(), key=lambda item: item[1]):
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


def present(flash, images, placements):
    for image_id, address in sorted(placements.items(), key=lambda item: item[1]):
        data = images[image_id]
        if flash[address:address + len(data)] != data:
            return "image %d is not in the flash" % image_id
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dump", required=True, help="the flash as lumora-sim --dump wrote it")
    parser.add_argument("--images", required=True, help="folder with 129.bin ... 142.bin")
    parser.add_argument("--placements", required=True,
                        help="where each image goes, as the build writes it (BUILD/res/flash_placements.txt)")
    parser.add_argument("--present-only", action="store_true",
                        help="check only that every image stands at its place, not that the rest is erased")
    args = parser.parse_args()
    placements = read_placements(args.placements)
    images = {}
    for image_id in placements:
        with open(os.path.join(args.images, "%d.bin" % image_id), "rb") as f:
            images[image_id] = f.read()
    with open(args.dump, "rb") as f:
        flash = f.read()
    problem = check(flash, images, placements) if not args.present_only else present(flash, images, placements)
    if problem:
        sys.exit("flash check failed: " + problem)
    print("flash holds the images" if args.present_only else "flash holds the images and nothing else")


if __name__ == "__main__":
    main()
