#!/usr/bin/env bash
# In the guest (bench/kernel/run.sh boots it): the raw round trip and the whole
# update over the kernel's USB-MIDI driver, then the same over a jackd in the
# same guest, each update checked against the images.
#   bash bench/kernel/guest-bench.sh OUT_DIR   (OUT_DIR/guest.conf sets build= and count=)
set -uo pipefail
out=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo" || exit 1
# shellcheck source=/dev/null
source "$out/guest.conf"
: "${build:?guest.conf sets build}"
count=${count:-300}
# shellcheck source=scripts/jackd.sh
source scripts/jackd.sh
# shellcheck source=scripts/kernel/gadget.sh
source scripts/kernel/gadget.sh

probe=$build/bench/kernel/gadget_roundtrip
sim=$build/sim/program/lumora-sim
cli=$build/app/cli/lumora-updater-cli
# The runs' records stay in the guest.
XDG_STATE_HOME=$(mktemp -d)
export XDG_STATE_HOME
status=0
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do stop_pid "$pid"; done
  stop_private_jackd
  gadget_remove lumora
}
trap cleanup EXIT

wait_ready() { # log
  for _ in $(seq 100); do grep -q 'ready' "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

# Milliseconds since boot.
now_ms() {
  local up
  read -r up _ </proc/uptime
  echo $((${up/./} * 10))
}

update() { # label backends sim-options...: a whole update, timed, then the flash checked
  local label=$1 backends=$2
  shift 2
  rm -f "$out/$label.flash"
  "$sim" "$@" --dump "$out/$label.flash" --exit-after-finish >"$out/$label.sim.log" 2>&1 &
  local sim_pid=$!
  pids+=("$sim_pid")
  wait_ready "$out/$label.sim.log" || { echo "$label: lumora-sim not ready"; return 1; }
  local start end
  start=$(now_ms)
  UPDATER_MIDI_BACKENDS=$backends "$cli" >"$out/$label.log" 2>&1
  local rc=$?
  end=$(now_ms)
  for _ in $(seq 50); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
  stop_pid "$sim_pid"
  if [ "$rc" = 0 ] && python3 tools/check_flash.py --dump "$out/$label.flash" --images "$build/res/images" --placements "$build/res/flash_placements.txt" >/dev/null; then
    echo "$label: whole update $((end - start)) ms, the flash equal to the images"
  else
    echo "$label: whole update FAILED (status $rc)"
    return 1
  fi
}

exec > >(tee "$out/bench.txt") 2>&1
echo "guest: $(nproc) vCPUs, $(uname -r)"
gadget_make lumora 0x4c01 Lumora
gadget_bind lumora dummy_udc.0
wait_card Lumora 20 || { echo "no card Lumora"; exit 1; }

"$probe" --echo f_midi >"$out/echo-gadget.log" 2>&1 &
pids+=($!)
wait_ready "$out/echo-gadget.log" && UPDATER_MIDI_BACKENDS=alsa "$probe" --send Lumora "$count" || status=1
stop_pid "${pids[-1]}"

start_private_jackd updater-bench "$out/jackd.log" || { echo "no jackd"; exit 1; }
"$probe" --jack-echo Echo >"$out/echo-jack.log" 2>&1 &
pids+=($!)
wait_ready "$out/echo-jack.log" && UPDATER_MIDI_BACKENDS=jack "$probe" --send Echo "$count" || status=1
stop_pid "${pids[-1]}"

update gadget alsa --alsa f_midi || status=1
update jack jack || status=1
[ "$status" = 0 ]
