#!/usr/bin/env bash
# The cases the kernel stage runs inside the guest, as root: USB MIDI gadgets
# on the dummy controller, enumerated by the kernel's own USB-MIDI driver,
# lumora-sim on each gadget's own side (--alsa) and the updater's programs on
# the unit's card. Every whole update is judged by the unit's flash; every
# output the user would see is searched for lines of a library.
#   bash scripts/kernel/guest-tests.sh OUT_DIR   (OUT_DIR/guest.conf sets build=)
set -uo pipefail
out=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo" || exit 1
# shellcheck source=/dev/null
source "$out/guest.conf"
: "${build:?guest.conf sets build}"
# shellcheck source=scripts/stop_pid.sh
source scripts/stop_pid.sh
# shellcheck source=scripts/kernel/gadget.sh
source scripts/kernel/gadget.sh
# shellcheck source=scripts/wine/xvfb.sh
source scripts/wine/xvfb.sh

sim=$build/sim/program/lumora-sim
cli=$build/app/cli/lumora-updater-cli
window=$build/app/main/lumora-updater
images=$build/res/images
# The runs' records stay in the guest (the window's in a folder of its own).
XDG_STATE_HOME=$(mktemp -d)
export XDG_STATE_HOME
export UPDATER_MIDI_BACKENDS=alsa
# What a library prints on its own: alsa-lib's and libjack's messages, Qt's and GLib's warnings.
LIBRARY_LINE='ALSA lib|alsa-lib|snd_[a-z_]+\(|^jack|^Jack|Cannot connect to server|^Qt[A-Z ]|^qt\.|QStandardPaths|GLib|Gtk-|dbus'
DISCONNECTED='Device disconnected or not answering.'

passed=0
failed=0
sims=()

result() { # name status [reason]
  if [ "$2" = 0 ]; then
    passed=$((passed + 1))
    echo "PASS $1" | tee -a "$out/results.txt"
  else
    failed=$((failed + 1))
    echo "FAIL $1${3:+: $3}" | tee -a "$out/results.txt"
  fi
}

stop_sims() {
  local pid
  for pid in "${sims[@]}"; do stop_pid "$pid"; done
  sims=()
}
window_pid=
cleanup() {
  stop_pid "$window_pid"
  stop_sims
  xvfb_stop
  local g
  for g in "$GADGETS"/*/; do [ -d "$g" ] && gadget_remove "$(basename "$g")"; done
}
trap cleanup EXIT

start_sim() { # case device [options...]: the unit on the gadget's side DEVICE
  local name=$1 device=$2
  shift 2
  rm -f "$out/$name.flash"
  "$sim" --alsa "$device" --dump "$out/$name.flash" "$@" >>"$out/$name.sim.log" 2>&1 &
  sims+=($!)
  local deadline=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$deadline" ]; do
    grep -q '^lumora-sim: ready' "$out/$name.sim.log" 2>/dev/null && return 0
    kill -0 "${sims[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

plug() { # gadget pid product-or-none udc card
  if [ "$3" = none ]; then gadget_make "$1" "$2"; else gadget_make "$1" "$2" "$3"; fi
  gadget_bind "$1" "$4"
  wait_card "$5" 20
}

# The dump a whole update left must hold the five images and nothing else.
flash_is_images() { # dump
  [ -f "$1" ] && python3 tools/check_flash.py --dump "$1" --images "$images" --placements "$build/res/flash_placements.txt" >/dev/null 2>&1
}

# The dump of a unit nothing was written to: 4 MiB erased.
flash_is_erased() { # dump
  [ -f "$1" ] && python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); sys.exit(0 if len(d)==0x400000 and d.count(255)==len(d) else 1)' "$1"
}

no_library_lines() { # case log
  if grep -Eq "$LIBRARY_LINE" "$2"; then
    result "$1: no library line in the output" 1 "$(grep -Em1 "$LIBRARY_LINE" "$2")"
  else
    result "$1: no library line in the output" 0
  fi
}

# Ends the sims the case started, so the dumps are written.
finish_sims() {
  local pid deadline
  for pid in "${sims[@]}"; do
    deadline=$((SECONDS + 5))
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  done
  stop_sims
}

run_cli() { # case [options...]: the terminal front end, its output in OUT/case.log
  local name=$1
  shift
  timeout -k 5 300 "$cli" "$@" >"$out/$name.log" 2>&1
}

# --- the terminal front end: whole updates and --check ---------------------
# case | options | what must hold
update_cases=(
  "update||images"
  "update-verify|--verify|images"
  "check|--check|erased"
)
plug lumora 0x4c01 Lumora dummy_udc.0 Lumora || result "gadget Lumora enumerated" 1 "no card Lumora"
for row in "${update_cases[@]}"; do
  IFS='|' read -r name options expect <<<"$row"
  if ! start_sim "$name" f_midi --exit-after-finish; then
    result "$name: lumora-sim on the gadget" 1 "$(tail -n 1 "$out/$name.sim.log")"
    continue
  fi
  # shellcheck disable=SC2086
  run_cli "$name" $options
  status=$?
  [ "$expect" = erased ] && stop_sims
  finish_sims
  case $expect in
    images)
      if [ "$status" = 0 ] && grep -q 'Version update completed.' "$out/$name.log" && flash_is_images "$out/$name.flash"; then
        result "$name: completed, the flash equal to the images" 0
      else
        result "$name: completed, the flash equal to the images" 1 "status $status, $(tail -n 1 "$out/$name.log")"
      fi ;;
    erased)
      if [ "$status" = 0 ] && flash_is_erased "$out/$name.flash"; then
        result "$name: reported, nothing written" 0
      else
        result "$name: reported, nothing written" 1 "status $status, $(tail -n 1 "$out/$name.log")"
      fi ;;
  esac
  no_library_lines "$name" "$out/$name.log"
done
gadget_remove lumora

# --- pre-selection by the name each kind of unit gets ----------------------
# case | product id | product string (none: no string) | the card's name on Linux
preselect_cases=(
  "preselect-lumora|0x4c03|Lumora|Lumora"
  "preselect-no-product-string|0x4c04|none|USB Device 0x1209:0x4c04"
  "preselect-usb-audio-device|0x4c05|USB Audio Device|USB Audio Device"
)
for row in "${preselect_cases[@]}"; do
  IFS='|' read -r name pid product card <<<"$row"
  gadget=${name#preselect-}
  if ! plug "$gadget" "$pid" "$product" dummy_udc.0 "$card"; then
    result "$name: enumerated as $card" 1 "$(grep -c . /proc/asound/cards) lines in the card list"
    gadget_remove "$gadget"
    continue
  fi
  start_sim "$name" f_midi
  # No --in or --out: the ports are the pre-selected ones, or none.
  run_cli "$name" --check
  status=$?
  stop_sims
  if [ "$status" = 0 ] && flash_is_erased "$out/$name.flash"; then
    result "$name: pre-selected and answered" 0
  else
    result "$name: pre-selected and answered" 1 "status $status, $(tail -n 1 "$out/$name.log")"
  fi
  no_library_lines "$name" "$out/$name.log"
  gadget_remove "$gadget"
done

# --- two units, --all -------------------------------------------------------
name=all
if plug lumora 0x4c01 Lumora dummy_udc.0 Lumora && plug lumora2 0x4c02 Lumora dummy_udc.1 Lumora \
  && start_sim all-1 f_midi --exit-after-finish && start_sim all-2 "f_midi (2)" --exit-after-finish; then
  run_cli all --all
  status=$?
  finish_sims
  if [ "$status" = 0 ] && flash_is_images "$out/all-1.flash" && flash_is_images "$out/all-2.flash"; then
    result "all: both units completed, each flash equal to the images" 0
  else
    result "all: both units completed, each flash equal to the images" 1 "status $status, $(tail -n 1 "$out/all.log")"
  fi
  no_library_lines all "$out/all.log"
else
  result "all: two gadgets and their units" 1 "$(tail -n 1 "$out/all-2.sim.log" 2>/dev/null)"
fi
stop_sims
gadget_remove lumora2
gadget_remove lumora

# --- the unit going away mid-update ----------------------------------------
# Milliseconds since boot, from the kernel's clock.
now_ms() {
  local up
  read -r up _ </proc/uptime
  echo $((${up/./} * 10))
}

# case | how the unit goes
gone_cases=(
  "cable-pulled|pull"
  "gadget-unbound|unbind"
)
for row in "${gone_cases[@]}"; do
  IFS='|' read -r name how <<<"$row"
  if ! plug lumora 0x4c01 Lumora dummy_udc.0 Lumora || ! start_sim "$name" f_midi; then
    result "$name: a unit to pull" 1 "no gadget or no lumora-sim"
    gadget_remove lumora
    continue
  fi
  run_cli "$name" &
  cli_pid=$!
  # Well into the data: the erase is over and chunks are going out.
  deadline=$((SECONDS + 60))
  until grep -aq 'Data transmit  [1-9]' "$out/$name.log" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
  sleep 1
  gone_at=$(now_ms)
  case $how in
    pull) udc_pull dummy_udc.0 ;;
    unbind) gadget_unbind lumora ;;
  esac
  reported_at=
  ended_at=
  deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -z "$reported_at" ] && grep -aqF "$DISCONNECTED" "$out/$name.log" && reported_at=$(now_ms)
    if [ -z "$ended_at" ] && ! kill -0 "$cli_pid" 2>/dev/null; then
      ended_at=$(now_ms)
      [ -z "$reported_at" ] && grep -aqF "$DISCONNECTED" "$out/$name.log" && reported_at=$ended_at
      break
    fi
    sleep 0.05
  done
  if [ -z "$ended_at" ]; then
    stop_pid "$cli_pid"
    result "$name: reported within 2 s, no hang" 1 "still running 30 s later"
  else
    wait "$cli_pid"
    status=$?
    took=$(( ${reported_at:-$ended_at} - gone_at ))
    echo "$name: reported $took ms after the unit went, ended $((ended_at - gone_at)) ms after" >>"$out/timings.txt"
    if [ -n "$reported_at" ] && [ "$took" -le 2000 ] && [ "$status" = 1 ]; then
      result "$name: reported within 2 s, no hang" 0
    else
      result "$name: reported within 2 s, no hang" 1 "status $status after $took ms, $(tail -n 1 "$out/$name.log")"
    fi
  fi
  no_library_lines "$name" "$out/$name.log"
  stop_sims
  # Back again: after a pull the controller takes a new bind, not a plug alone.
  [ "$how" = pull ] && udc_plug dummy_udc.0
  gadget_unbind lumora
  sleep 0.5
  gadget_bind lumora dummy_udc.0
  again=$name-again
  if wait_card Lumora 20 && start_sim "$again" f_midi --exit-after-finish; then
    run_cli "$again"
    status=$?
    finish_sims
    if [ "$status" = 0 ] && flash_is_images "$out/$again.flash"; then
      result "$name: the port usable again, a whole update completed" 0
    else
      result "$name: the port usable again, a whole update completed" 1 "status $status, $(tail -n 1 "$out/$again.log")"
    fi
  else
    result "$name: the port usable again, a whole update completed" 1 "no card or no lumora-sim after binding again"
  fi
  stop_sims
  gadget_remove lumora
done

# --- the window under Xvfb, Execute clicked -------------------------------
# Where a push button of the main dialog is, in pixels of a window this size.
control_centre() { # control width height
  python3 - res/updater.rc "$1" "$2" "$3" <<'PY'
import re, sys
rc, control, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
text = open(rc, encoding="utf-8", errors="replace").read()
dialog = re.search(r"^IDD_DRAVOUPDATOR_DIALOG\s+DIALOGEX\s+\d+,\s*\d+,\s*(\d+),\s*(\d+)(.*?)^END", text, re.M | re.S)
cx, cy = int(dialog.group(1)), int(dialog.group(2))
item = re.search(r'PUSHBUTTON\s+"[^"]*",\s*' + control + r',\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)', dialog.group(3))
x, y, w, h = (int(v) for v in item.groups())
print(round((x + w / 2) * width / cx), round((y + h / 2) * height / cy))
PY
}

# The outcome the window wrote at the end of its record, or nothing.
record_outcome() { # state folder
  python3 - "$1" <<'PY'
import glob, json, sys
for path in sorted(glob.glob(sys.argv[1] + "/lumora-updater/update-*.jsonl")):
    lines = [json.loads(l) for l in open(path) if l.strip()]
    if lines and "outcome" in lines[-1]:
        print(lines[-1]["outcome"])
PY
}

window_case() {
  local name=window state runtime win='' width height cx cy outcome=''
  state=$(mktemp -d)
  runtime=$(mktemp -d) # mode 0700, as Qt wants its runtime folder
  xvfb_start || { result "$name: Xvfb" 1 "did not start"; return; }
  if ! plug lumora 0x4c01 Lumora dummy_udc.0 Lumora || ! start_sim "$name" f_midi --exit-after-finish; then
    result "$name: a unit for the window" 1 "no gadget or no lumora-sim"
    return
  fi
  XDG_STATE_HOME=$state XDG_RUNTIME_DIR=$runtime LUMORA_UPDATER_PROBE=1 QT_QPA_PLATFORM=xcb \
    "$window" >"$out/$name.probe" 2>"$out/$name.log" &
  window_pid=$!
  for _ in $(seq 600); do
    grep -qx shown "$out/$name.probe" 2>/dev/null && break
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
  done
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --pid "$window_pid" --name 'Updater' 2>/dev/null | head -n 1) || true
    [ -n "$win" ] && break
    sleep 0.1
  done
  if [ -z "$win" ]; then
    result "$name: Execute clicked, completed, the flash equal to the images" 1 "the window was not shown"
  else
    read -r width height < <(xdotool getwindowgeometry "$win" | sed -n 's/^ *Geometry: \([0-9]*\)x\([0-9]*\)$/\1 \2/p')
    read -r cx cy < <(control_centre IDOK "$width" "$height")
    xdotool mousemove --sync --window "$win" "$cx" "$cy" click 1
    # The unit ends once the finish is answered; the window then writes its record's end.
    for _ in $(seq 1800); do kill -0 "${sims[-1]}" 2>/dev/null || break; sleep 0.1; done
    for _ in $(seq 100); do
      outcome=$(record_outcome "$state")
      [ -n "$outcome" ] && break
      sleep 0.1
    done
    finish_sims
    if [ "$outcome" = completed ] && flash_is_images "$out/$name.flash"; then
      result "$name: Execute clicked, completed, the flash equal to the images" 0
    else
      result "$name: Execute clicked, completed, the flash equal to the images" 1 "the record says '${outcome:-nothing}'"
    fi
    # Closed as a user closes it, so what it prints on closing its ports is seen too.
    read -r cx cy < <(control_centre IDCANCEL "$width" "$height")
    xdotool mousemove --sync --window "$win" "$cx" "$cy" click 1
    for _ in $(seq 100); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$window_pid" 2>/dev/null; then
      result "$name: closed with Exit" 1 "still running 10 s after the click"
    else
      wait "$window_pid"
      status=$?
      result "$name: closed with Exit" "$status" "status $status"
    fi
  fi
  stop_pid "$window_pid"
  window_pid=
  no_library_lines "$name" "$out/$name.log"
  stop_sims
  gadget_remove lumora
  xvfb_stop
}
window_case

echo "$passed passed, $failed failed" | tee -a "$out/results.txt"
[ "$failed" = 0 ]
