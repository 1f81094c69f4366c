#!/usr/bin/env bash
# The flash check the scripts share, with the places the build wrote from the
# flash plan: flash dumps made here with the images at those places, one
# image's byte changed, a byte written outside every image, and a file of
# places that is not one.
#   check_flash_test.sh CHECK_FLASH_PY IMAGES_DIR PLACEMENTS_FILE
set -uo pipefail
tool=$1
images=$2
placements=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# dump FILE [CHANGE...]: the images at their places over erased flash, then
# each CHANGE "ADDRESS:BYTE" (hex; the address "free": the last byte no image
# covers) written over it.
dump() {
  python3 - "$images" "$placements" "$@" <<'PY'
import sys
images, placements, out = sys.argv[1], sys.argv[2], sys.argv[3]
flash = bytearray(b"\xff" * 0x400000)
covered = bytearray(len(flash))
for line in open(placements):
    image_id, address = line.split()
    data = open("%s/%s.bin" % (images, image_id), "rb").read()
    flash[int(address, 16):int(address, 16) + len(data)] = data
    covered[int(address, 16):int(address, 16) + len(data)] = b"\1" * len(data)
for change in sys.argv[4:]:
    address, byte = change.split(":")
    at = covered.rindex(0) if address == "free" else int(address, 16)
    flash[at] = int(byte, 16)
open(out, "wb").write(flash)
PY
}

# expect STATUS WHAT [OPTIONS...]: check_flash.py ends with STATUS.
expect() {
  local want=$1 what=$2
  shift 2
  python3 "$tool" --images "$images" "$@" >"$work/out" 2>&1
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: status $got, not $want" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
  fi
}

[ "$(wc -l <"$placements")" = 5 ] || { echo "FAIL: $placements does not place five images" >&2; exit 1; }
boot=$(awk '$1 == 142 {print $2}' "$placements")
[ "$boot" = 0x000000 ] || { echo "FAIL: image 142 is not placed at the boot region: $boot" >&2; exit 1; }

dump "$work/right.bin"
expect 0 "the images where the plan puts them" --dump "$work/right.bin" --placements "$placements"
expect 0 "the images present" --dump "$work/right.bin" --placements "$placements" --present-only

dump "$work/changed.bin" 0x000010:00
expect 1 "a byte of image 142 changed" --dump "$work/changed.bin" --placements "$placements"
expect 1 "a byte of image 142 changed, presence only" --dump "$work/changed.bin" --placements "$placements" \
  --present-only

dump "$work/outside.bin" free:00
expect 1 "a byte written where no image goes" --dump "$work/outside.bin" --placements "$placements"
expect 0 "a byte written where no image goes, presence only" --dump "$work/outside.bin" \
  --placements "$placements" --present-only

# The same images read at places one image off: no longer the flash's.
awk '$1 == 129 {$2 = "0x024000"} {print}' "$placements" >"$work/moved.txt"
expect 1 "an image looked for at another place" --dump "$work/right.bin" --placements "$work/moved.txt"
printf '142 zero\n' >"$work/bad.txt"
expect 1 "a file of places that is not one" --dump "$work/right.bin" --placements "$work/bad.txt"
: >"$work/empty.txt"
expect 1 "a file that places nothing" --dump "$work/right.bin" --placements "$work/empty.txt"

[ "$failures" = 0 ] || exit 1
echo "check_flash.py: every case as expected"
