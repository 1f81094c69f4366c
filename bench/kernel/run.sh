#!/usr/bin/env bash
# The kernel's USB-MIDI driver beside JACK in one qemu guest (TCG): the raw
# round trip of a 4.7 KB SysEx and the whole update. Build the bench preset first.
#   bash bench/kernel/run.sh [BUILD_DIR] [COUNT]
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build/bench}" && pwd)
[ -x "$build/bench/kernel/gadget_roundtrip" ] || { echo "build the bench preset first" >&2; exit 2; }
out=$repo/build/kernel-bench
rm -rf "$out"
mkdir -p "$out"
printf 'build=%s\ncount=%s\n' "$build" "${2:-300}" >"$out/guest.conf"
bash "$repo/scripts/kernel/boot.sh" "$out" "$repo/bench/kernel/guest-bench.sh" 900
python3 - "$out/bench.txt" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
trip = dict(re.findall(r"^(\S+): \d+ round trips, median (\d+) us", text, re.M))
update = dict(re.findall(r"^(\S+): whole update (\d+) ms", text, re.M))
if "Lumora" in trip and "Echo" in trip:
    print("round trip, gadget / JACK: %.2f" % (int(trip["Lumora"]) / int(trip["Echo"])))
if "gadget" in update and "jack" in update:
    print("whole update, gadget / JACK: %.2f" % (int(update["gadget"]) / int(update["jack"])))
PY
