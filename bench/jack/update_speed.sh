#!/usr/bin/env bash
# A whole update over a private jackd (-p 64 at 48 kHz) against lumora-sim, with
# answers taken on arrival, on the 50 ms tick and with the read-back of
# --verify, beside the floor no updater goes below: 942 times the median round
# trip of a 4,700-byte message and its 7-byte reply through JACK's own API,
# measured in the same run, and the 500 ms pause after the mode query. The
# simulated unit answers in the cycle that brought the message, as the
# round trip's peer does.
#   bash bench/jack/update_speed.sh [BUILD_DIR [OTHER_CLI]]   (default build/bench)
# BUILD_DIR must hold lumora-sim, lumora-updater-cli and winmm_bench
# (cmake --preset bench && cmake --build --preset bench). OTHER_CLI, the terminal
# program of another build (an older commit, say), is timed in the same run
# against the same unit, alternating with this build's, RUNS times each.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/jackd.sh

build=${1:-build/bench}
sim=$build/sim/program/lumora-sim
cli=$build/app/cli/lumora-updater-cli
roundtrip=$build/bench/winmm/winmm_bench
images=$build/res/images
other=${2:-}
runs=${RUNS:-3}
for f in "$sim" "$cli" "$roundtrip" ${other:+"$other"}; do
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
  python3 tools/check_flash.py --present-only --dump "$1" --images "$images" \
    --placements "$build/res/flash_placements.txt" >/dev/null
}

# The updater's records go to the run's folder, not the user's state folder.
export XDG_STATE_HOME=$work/state

# Runs in this shell, not in $(...), so the trap knows the unit's PID; the
# time goes to $seconds.
seconds=
run_update() { # program [cli options]
  local program=$1
  shift
  rm -f "$work/flash.bin"
  "$sim" --dump "$work/flash.bin" --exit-after-finish >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do jack_ports 2>/dev/null | grep -qx 'Lumora:in' && break; sleep 0.05; done
  local start end
  start=$(date +%s.%N)
  "$program" "$@" >"$work/cli.log" 2>&1 || { echo "the update by $program $* failed:" >&2; cat "$work/cli.log" >&2; exit 1; }
  end=$(date +%s.%N)
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  check_flash "$work/flash.bin"
  seconds=$(python3 -c "print(f'{$end - $start:.2f}')")
}

# The median of RUNS updates on arrival, alternating with the other build's.
fast_runs=()
other_runs=()
for _ in $(seq "$runs"); do
  run_update "$cli"
  fast_runs+=("$seconds")
  if [ -n "$other" ]; then
    run_update "$other"
    other_runs+=("$seconds")
  fi
done
run_update "$cli" --paced
paced=$seconds
run_update "$cli" --verify
verify=$seconds
python3 - "$median_us" "$paced" "$verify" "${fast_runs[*]}" "${other_runs[*]}" <<'PY'
import statistics, sys
median_us, paced, verify = (float(a) for a in sys.argv[1:4])
fast_runs = [float(a) for a in sys.argv[4].split()]
other_runs = [float(a) for a in sys.argv[5].split()]
fast = statistics.median(fast_runs)
transport = 942 * median_us / 1e6
# No updater goes below the transport's round trips plus the pause the unit
# is given after the mode query.
floor = transport + 0.5
print(f"median raw-JACK round trip      {median_us / 1000:.3f} ms")
print(f"942 round trips                 {transport:.2f} s")
print(f"floor: those and the 500 ms pause {floor:.2f} s")
print(f"whole update, answers on arrival {fast:.2f} s  ({fast / floor:.2f}x the floor, {fast / transport:.2f}x the round trips; runs {' '.join(f'{r:.2f}' for r in fast_runs)})")
if other_runs:
    other = statistics.median(other_runs)
    print(f"the other build, the same update {other:.2f} s  (this build {100 * (fast / other - 1):+.1f}%; runs {' '.join(f'{r:.2f}' for r in other_runs)})")
print(f"whole update, paced (50 ms tick) {paced:.2f} s  ({paced / floor:.2f}x the floor)")
print(f"whole update with --verify       {verify:.2f} s  ({verify / fast:.2f}x the update on arrival)")
PY
