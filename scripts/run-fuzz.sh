#!/usr/bin/env bash
# Runs every libFuzzer target in a build folder for a bounded time each.
set -euo pipefail
dir=$1
seconds=${2:-30}
found=0
for target in $(find "$dir/fuzz" -type f -name "fuzz_*" -perm -u+x | sort); do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  corpus=$(mktemp -d)
  echo "-- $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=9000 -print_final_stats=1 "$corpus" 2>"$dir/$name.log" || {
    tail -n 60 "$dir/$name.log"; rm -rf "$corpus"; exit 1; }
  tail -n 3 "$dir/$name.log"
  rm -rf "$corpus"
done
[ "$found" = 1 ] || { echo "no fuzz targets built"; exit 1; }
