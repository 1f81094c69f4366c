#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time each, as many
# at once as there are cores. The targets are the ones the build registered
# (<build>/fuzz_targets.txt, made by cmake/FuzzTargets.cmake); fails when one
# of them is not built, fails, or when a fuzz/**/fuzz_*.cpp is not registered.
#   run-fuzz.sh BUILD_DIR [SECONDS] (at least 30 s a target in the test command)
set -euo pipefail
dir=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
seconds=${2:-30}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
list=$dir/fuzz_targets.txt

[ -s "$list" ] || { echo "no $list: configure with the fuzz preset first" >&2; exit 1; }
mapfile -t targets < "$list"

# Every fuzz source in the tree belongs to a registered target.
registered=" "
for target in "${targets[@]}"; do registered+="$(basename "$target") "; done
status=0
while IFS= read -r source; do
  name=$(basename "$source" .cpp)
  [[ "$registered" == *" $name "* ]] || { echo "$source is not a registered fuzz target" >&2; status=1; }
done < <(find fuzz -name 'fuzz_*.cpp' | sort)
for target in "${targets[@]}"; do
  [ -x "$target" ] || { echo "$target is not built (cmake --build ... --target fuzz_all)" >&2; status=1; }
done
[ "$status" = 0 ] || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_one() { # target: its own corpus folder, its log in the build folder
  local target=$1 name
  name=$(basename "$target")
  mkdir -p "$work/$name"
  if "$target" -max_total_time="$seconds" -max_len=9000 -print_final_stats=1 "$work/$name" \
       2>"$dir/$name.log"; then
    echo "-- $name: ran ${seconds}s"; tail -n 3 "$dir/$name.log"
    touch "$work/$name.passed"
  else
    echo "-- $name FAILED:"; tail -n 60 "$dir/$name.log"
  fi
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$target" &
done
wait

ran=0
for target in "${targets[@]}"; do
  if [ -e "$work/$(basename "$target").passed" ]; then ran=$((ran + 1)); fi
done
echo "$ran of ${#targets[@]} fuzz targets ran ${seconds}s without a finding"
[ "$ran" = "${#targets[@]}" ]
