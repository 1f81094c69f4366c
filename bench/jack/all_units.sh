#!/usr/bin/env bash
# Three simulated units over a private jackd (-p 64), updated by one
# `lumora-updater-cli --all` run and then one after another by three runs of
# `--instance N`, in the same run of this script: the wall-time ratio of the
# two, and the updater's CPU time (user + system) per unit in each.
#   bash bench/jack/all_units.sh [BUILD_DIR] [UNIT OPTIONS...]   (default build/bench)
# BUILD_DIR must hold lumora-sim and lumora-updater-cli; UNIT OPTIONS go to
# every lumora-sim (e.g. --write-ms 5 for a unit that takes its time to write).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/jackd.sh

build=${1:-build/bench}
shift || true
unit_options=("$@")
sim=$build/sim/program/lumora-sim
cli=$build/app/cli/lumora-updater-cli
images=$build/res/images
for f in "$sim" "$cli"; do
  [ -x "$f" ] || { echo "missing $f: build the bench preset first" >&2; exit 2; }
done
units=(1 2 3)

work=$(mktemp -d)
sim_pids=()
stop_sims() {
  local pid
  for pid in "${sim_pids[@]}"; do stop_pid "$pid"; done
  sim_pids=()
}
cleanup() {
  stop_sims
  stop_private_jackd
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_private_jackd updater-bench "$work/jackd.log" || { cat "$work/jackd.log"; exit 1; }

check_flash() { # dump
  python3 tools/check_flash.py --present-only --dump "$1" --images "$images" \
    --placements "$build/res/flash_placements.txt" >/dev/null || { echo "$1: not the images" >&2; return 1; }
}

start_units() {
  local n client
  for n in "${units[@]}"; do
    rm -f "$work/flash-$n.bin"
    "$sim" --unit "$n" --dump "$work/flash-$n.bin" --exit-after-finish "${unit_options[@]}" \
      >"$work/sim-$n.log" 2>&1 &
    sim_pids+=($!)
  done
  for n in "${units[@]}"; do
    client=Lumora
    [ "$n" = 1 ] || client="Lumora ($n)"
    for _ in $(seq 100); do jack_ports 2>/dev/null | grep -qxF "$client:in" && break; sleep 0.05; done
  done
}

finish_units() {
  local pid n
  for pid in "${sim_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  sim_pids=()
  for n in "${units[@]}"; do check_flash "$work/flash-$n.bin"; done
}

# Wall seconds, then user + system CPU seconds, of one updater run.
timed_cli() { # log [cli options]
  local log=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$cli" "$@" >"$log" 2>&1 || { cat "$log"; exit 1; }
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/time"
}

start_units
read -r parallel_wall parallel_cpu < <(timed_cli "$work/all.log" --all)
finish_units

start_units
sequence_wall=0
sequence_cpu=0
for n in "${units[@]}"; do
  read -r wall cpu < <(timed_cli "$work/one-$n.log" --instance "$n")
  sequence_wall=$(python3 -c "print($sequence_wall + $wall)")
  sequence_cpu=$(python3 -c "print($sequence_cpu + $cpu)")
done
finish_units

python3 - "$parallel_wall" "$parallel_cpu" "$sequence_wall" "$sequence_cpu" <<'PY'
import sys
pw, pc, sw, sc = map(float, sys.argv[1:])
print(f"three units, one --all run     {pw:6.2f} s wall, updater CPU {pc / 3 * 1000:6.0f} ms a unit")
print(f"three units, one after another {sw:6.2f} s wall, updater CPU {sc / 3 * 1000:6.0f} ms a unit")
print(f"wall-time ratio parallel / sequence {pw / sw:.2f}")
PY
