#!/usr/bin/env bash
# A whole update over a private jackd (-p 64 at 48 kHz) against lumora-sim, with
# answers taken on arrival, unverified and with the read-back of --verify, once
# against a unit that answers in the JACK cycle that brought the message (the
# fastest peer JACK allows) and once against one that answers in the cycle after
# (--answer-next-cycle: as a unit behind a USB driver or another program does).
# Beside each, the floor no updater goes below: 942 times the median round trip
# of a 4,700-byte message and its 7-byte reply through JACK's own API against an
# echo that answers in the same cycle as that unit, measured in the same run, and
# the 500 ms pause after the mode query. One update on the 50 ms tick (--paced)
# against the first unit ends the run (PACED=0 leaves it out).
#   bash bench/jack/update_speed.sh [BUILD_DIR [OTHER_CLI]]   (default build/bench)
# BUILD_DIR must hold lumora-sim, lumora-updater-cli and winmm_bench
# (cmake --preset bench && cmake --build --preset bench). OTHER_CLI, the terminal
# program of another build (an older commit, say), is timed in the same runs
# against the same units, each of its updates right after this build's, RUNS
# times each (default 5).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/jackd.sh

build=${1:-build/bench}
sim=$build/sim/program/lumora-sim
cli=$build/app/cli/lumora-updater-cli
roundtrip=$build/bench/winmm/winmm_bench
images=$build/res/images
other=${2:-}
runs=${RUNS:-5}
paced_run=${PACED:-1}
for f in "$sim" "$cli" "$roundtrip" ${other:+"$other"}; do
  [ -x "$f" ] || { echo "missing $f: build the bench preset first" >&2; exit 2; }
done
"$sim" --help | grep -q -- '--answer-next-cycle' || { echo "$sim cannot answer in the next cycle" >&2; exit 2; }

# Unverified is the default until verification becomes it; then --no-verify asks
# for it. --verify stays accepted either way. A program whose help names neither
# verifies nothing and is timed unverified alone.
takes() { # program option
  "$1" --help 2>&1 | grep -q -- "$2\\b"
}
unverified_options() { # program
  if takes "$1" --no-verify; then echo --no-verify; fi
}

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

# Median round trips through JACK's API alone, in microseconds: same_cycle and
# next_cycle, on one line each.
"$roundtrip" --benchmark_format=json >"$work/rt.json" 2>/dev/null
python3 - "$work/rt.json" >"$work/rt.txt" <<'PY'
import json, sys
medians = {}
for r in json.load(open(sys.argv[1]))["benchmarks"]:
    for cycle in ("same_cycle", "next_cycle"):
        if f"/{cycle}" in r["name"] and "jack_median_us" in r:
            medians[cycle] = r["jack_median_us"]
if len(medians) != 2:
    sys.exit("no medians in the round-trip benchmark")
for cycle in ("same_cycle", "next_cycle"):
    print(cycle, medians[cycle])
PY

# The dump holds every image where the plan puts it.
check_flash() { # dump
  python3 tools/check_flash.py --present-only --dump "$1" --images "$images" \
    --placements "$build/res/flash_placements.txt" >/dev/null
}

# The updater's records go to the run's folder, not the user's state folder.
export XDG_STATE_HOME=$work/state

# Runs in this shell, not in $(...), so the trap knows the unit's PID. Appends
# "LABEL SECONDS CHECKPOINTS" to $work/times: the time from the program's start
# to its exit, and the checkpoint reads its record holds.
run_update() { # label "sim options" program [cli options]
  local label=$1 sim_options=$2 program=$3
  shift 3
  rm -f "$work/flash.bin" "$work/record.jsonl"
  # shellcheck disable=SC2086 # the options are words
  "$sim" --dump "$work/flash.bin" --exit-after-finish $sim_options >"$work/sim.log" 2>&1 &
  sim_pid=$!
  # The unit's ports must be on the server before the updater looks for them.
  local ready=
  for _ in $(seq 200); do
    kill -0 "$sim_pid" 2>/dev/null || break
    if grep -q 'ready on' "$work/sim.log" && jack_ports 2>/dev/null | grep -qx 'Lumora:in'; then
      ready=1
      break
    fi
    sleep 0.05
  done
  [ -n "$ready" ] || { echo "the unit did not come up:" >&2; cat "$work/sim.log" >&2; exit 1; }
  local start end
  start=$(date +%s.%N)
  "$program" --record "$work/record.jsonl" "$@" >"$work/cli.log" 2>&1 ||
    { echo "the update by $program $* failed:" >&2; cat "$work/cli.log" "$work/sim.log" >&2; exit 1; }
  end=$(date +%s.%N)
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  check_flash "$work/flash.bin"
  python3 - "$label" "$start" "$end" "$work/record.jsonl" >>"$work/times" <<'PY'
import json, sys
label, start, end, record = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
reads = 0
for line in open(record):
    entry = json.loads(line)
    # The read-back's reads ask for whole chunks; a checkpoint for a few bytes.
    if entry.get("dir") == "sent" and entry.get("kind") == "read-request" and entry.get("count", 0) <= 8:
        reads += 1
print(label, f"{end - start:.3f}", reads)
PY
}

this_unverified=$(unverified_options "$cli")
other_unverified=
other_verifies=
if [ -n "$other" ]; then
  other_unverified=$(unverified_options "$other")
  if takes "$other" --verify; then other_verifies=1; fi
fi

: >"$work/times"
for unit in same next; do
  sim_options=
  [ "$unit" = next ] && sim_options=--answer-next-cycle
  for _ in $(seq "$runs"); do
    # shellcheck disable=SC2086 # no option is an empty word
    run_update "$unit-this-unverified" "$sim_options" "$cli" $this_unverified
    if [ -n "$other" ]; then
      # shellcheck disable=SC2086
      run_update "$unit-other-unverified" "$sim_options" "$other" $other_unverified
    fi
    run_update "$unit-this-verified" "$sim_options" "$cli" --verify
    if [ -n "$other_verifies" ]; then
      run_update "$unit-other-verified" "$sim_options" "$other" --verify
    fi
  done
done
if [ "$paced_run" != 0 ]; then
  # shellcheck disable=SC2086
  run_update same-this-paced "" "$cli" --paced $this_unverified
fi

python3 - "$work/rt.txt" "$work/times" <<'PY'
import statistics, sys
medians = dict((cycle, float(us)) for cycle, us in (line.split() for line in open(sys.argv[1])))
times, checkpoints = {}, {}
for line in open(sys.argv[2]):
    label, seconds, reads = line.split()
    times.setdefault(label, []).append(float(seconds))
    checkpoints.setdefault(label, []).append(int(reads))

def spread(label):
    runs = times[label]
    return (f"{statistics.median(runs):.2f} s (min {min(runs):.2f}, max {max(runs):.2f}; "
            f"checkpoint reads {statistics.median(checkpoints[label]):.0f})")

def pairwise(a, b):
    # Run by run, as they ran one after the other.
    return statistics.median(x / y for x, y in zip(times[a], times[b]))

names = {"same": "the unit answering in the cycle that brought the message",
         "next": "the unit answering in the cycle after (--answer-next-cycle)"}
for unit in ("same", "next"):
    median_us = medians[f"{unit}_cycle"]
    transport = 942 * median_us / 1e6
    # No updater goes below the transport's round trips plus the pause the unit
    # is given after the mode query.
    floor = transport + 0.5
    this_u, this_v = f"{unit}-this-unverified", f"{unit}-this-verified"
    print(f"{names[unit]}:")
    print(f"  median raw-JACK round trip, echo as this unit  {median_us / 1000:.3f} ms")
    print(f"  floor: 942 of them and the 500 ms pause        {floor:.2f} s")
    fast = statistics.median(times[this_u])
    print(f"  this build, unverified   {spread(this_u)}; {fast / floor:.2f}x the floor")
    print(f"  this build, verified     {spread(this_v)}; {pairwise(this_v, this_u):.2f}x unverified")
    other_u, other_v = f"{unit}-other-unverified", f"{unit}-other-verified"
    if other_u in times:
        print(f"  other build, unverified  {spread(other_u)}; this build {pairwise(this_u, other_u):.3f}x")
    if other_v in times:
        print(f"  other build, verified    {spread(other_v)}; this build {pairwise(this_v, other_v):.3f}x")
if "same-this-paced" in times:
    paced = times["same-this-paced"][0]
    floor = 942 * medians["same_cycle"] / 1e6 + 0.5
    print(f"paced (50 ms tick), the first unit, this build  {paced:.2f} s ({paced / floor:.2f}x the floor)")
PY
