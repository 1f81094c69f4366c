#!/usr/bin/env bash
# A whole update over a private jackd (-p 64 at 48 kHz) against lumora-sim, with
# answers taken on arrival, on the 50 ms tick and with the read-back of
# --verify, beside the floor the transport
# sets: 942 times the median round trip of a 4,700-byte message and its 7-byte
# reply through JACK's own API, measured in the same run.
#   bash bench/jack/update_speed.sh [BUILD_DIR]   (default build/bench)
# BUILD_DIR must hold lumora-sim, lumora-updater-cli and winmm_bench
# (cmake --preset bench && cmake --build --preset bench).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/jackd.sh

build=${1:-build/bench}
sim=$build/sim/program/lumora-sim
cli=$build/app/cli/lumora-updater-cli
roundtrip=$build/bench/winmm/winmm_bench
images=$build/res/images
for f in "$sim" "$cli" "$roundtrip"; do
  [ -x "$f" ] || { echo "missing $f: build the bench preset first" >&2; exit 2; }
done

work=$(mktemp -d)
sim_pid=
stop_sim() {
  stop_pid "$sim_pid"
  sim_pid=
}
cleanup() {
  stop_sim
  stop_private_jackd
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_private_jackd updater-bench "$work/jackd.log" || { cat "$work/jackd.log"; exit 1; }

# Median round trip through JACK's API alone, in microseconds.
"$roundtrip" --benchmark_format=json >"$work/rt.json" 2>/dev/null
median_us=$(python3 -c '
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
for r in runs:
    if "jack_median_us" in r:
        print(r["jack_median_us"]); break
else:
    sys.exit("no median in the round-trip benchmark")' "$work/rt.json")

# The dump holds every image where the plan puts it.
check_flash() { # dump
  python3 - "$1" "$images" <<'PY'
import sys
dump = open(sys.argv[1], "rb").read()
places = {129: 0x023000, 133: 0x3FC000, 136: 0x0A5000, 139: 0x0A4000, 142: 0x000000}
for image, address in places.items():
    data = open(f"{sys.argv[2]}/{image}.bin", "rb").read()
    if dump[address:address + len(data)] != data:
        sys.exit(f"image {image} is not in the flash")
PY
}

run_update() { # label [cli options]
  local label=$1
  shift
  rm -f "$work/flash.bin"
  "$sim" --dump "$work/flash.bin" --exit-after-finish >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -qx 'Lumora:in' && break; sleep 0.05; done
  local start end
  start=$(date +%s.%N)
  # The caller keeps stdout (the time): a failure goes to stderr, or it is lost.
  "$cli" "$@" >"$work/cli.log" 2>&1 || { echo "the $label update failed:" >&2; cat "$work/cli.log" >&2; exit 1; }
  end=$(date +%s.%N)
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  check_flash "$work/flash.bin"
  python3 -c "print(f'{$end - $start:.2f}')"
}

fast=$(run_update fast)
paced=$(run_update paced --paced)
verify=$(run_update verify --verify)
python3 - "$median_us" "$fast" "$paced" "$verify" <<'PY'
import sys
median_us, fast, paced, verify = (float(a) for a in sys.argv[1:5])
floor = 942 * median_us / 1e6
print(f"median raw-JACK round trip      {median_us / 1000:.3f} ms")
print(f"floor: 942 round trips          {floor:.2f} s")
print(f"whole update, answers on arrival {fast:.2f} s  ({fast / floor:.2f}x the floor)")
print(f"whole update, paced (50 ms tick) {paced:.2f} s  ({paced / floor:.2f}x the floor)")
print(f"whole update with --verify       {verify:.2f} s  ({verify / fast:.2f}x the update on arrival)")
PY
