#!/usr/bin/env bash
# A whole update through the window program (the Qt build, on a private Xvfb)
# over a private jackd (-p 64 at 48 kHz) against lumora-sim, pressed as a user
# would: the window is started, its ports pre-selected, and Execute clicked with
# xdotool. Timed from the click until lumora-sim ends after the finish, with
# answers taken on arrival and with --paced (the 50 ms tick), beside the
# terminal front end's update in the same run (timed as update_speed.sh does,
# from its start to its exit, and also until the unit ends). Each update must
# leave the unit's flash equal to the images and a record that ends
# "completed"; the window is then closed with its Exit button and must end
# with status 0.
#   bash bench/jack/window_speed.sh [--keep] [BUILD_DIR]   (default build/bench)
# BUILD_DIR must hold lumora-sim, lumora-updater-cli and lumora-updater
# (cmake --preset bench && cmake --build --preset bench; the release build has
# them too). --keep leaves the run's folder (logs, records, screenshots of the
# window before the click and after each update) and prints its name.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/jackd.sh
source scripts/wine/xvfb.sh

keep=
if [ "${1:-}" = --keep ]; then
  keep=1
  shift
fi
build=${1:-build/bench}
sim=$build/sim/program/lumora-sim
cli=$build/app/cli/lumora-updater-cli
window=$build/app/main/lumora-updater
images=$build/res/images
for f in "$sim" "$cli" "$window"; do
  [ -x "$f" ] || { echo "missing $f: build the bench preset first" >&2; exit 2; }
done
for tool in xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool not found (Debian: xdotool, imagemagick)" >&2; exit 2; }
done

work=$(mktemp -d)
sim_pid=
app_pid=
stop_sim() {
  stop_pid "$sim_pid"
  sim_pid=
}
stop_app() {
  stop_pid "$app_pid"
  app_pid=
}
cleanup() {
  stop_app
  stop_sim
  stop_private_jackd
  xvfb_stop
  if [ -n "$keep" ]; then
    echo "run folder kept: $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { # message [log files]
  echo "$1" >&2
  shift
  local log
  for log in "$@"; do
    case $log in
    *.jsonl) [ -s "$log" ] && tail -n 1 "$log" >&2 ;;
    *) [ -s "$log" ] && { echo "--- $log" >&2; tail -n 30 "$log" >&2; } ;;
    esac
  done
  exit 1
}

start_private_jackd updater-bench "$work/jackd.log" || { cat "$work/jackd.log"; exit 1; }
xvfb_start || exit 1
# Qt wants a runtime folder of the user's own; the records go to the run's folder.
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime

# The dump holds every image where the plan puts it, and nothing else.
check_flash() { # dump
  python3 tools/check_flash.py --dump "$1" --images "$images" --placements "$build/res/flash_placements.txt" >/dev/null
}

# The one record in a state folder: "OUTCOME FIRST_MS LAST_MS" (the times of the
# first and the last message), or nothing while it has no outcome line yet.
record_summary() { # state folder
  python3 - "$1" <<'PY'
import glob, json, sys
files = sorted(glob.glob(f"{sys.argv[1]}/lumora-updater/update-*.jsonl"))
if len(files) != 1:
    sys.exit(0)
lines = [json.loads(l) for l in open(files[0]) if l.strip()]
if not lines or "outcome" not in lines[-1]:
    sys.exit(0)
messages = [l["ms"] for l in lines[:-1]]
print(lines[-1]["outcome"], messages[0] if messages else 0, messages[-1] if messages else 0)
PY
}

start_sim() {
  rm -f "$work/flash.bin"
  "$sim" --dump "$work/flash.bin" --exit-after-finish >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do jack_ports 2>/dev/null | grep -qx 'Lumora:in' && break; sleep 0.05; done
  jack_ports 2>/dev/null | grep -qx 'Lumora:in' || fail "lumora-sim's ports did not appear" "$work/sim.log"
}

# True while PID runs (a child that ended but is not reaped yet counts as ended).
running() { # pid
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Waits up to SECONDS for PID to end, looking every 10 ms; false when it still runs.
wait_end() { # pid seconds
  local limit=$((${EPOCHREALTIME/./} + $2 * 1000000))
  while running "$1"; do
    [ "${EPOCHREALTIME/./}" -lt "$limit" ] || return 1
    sleep 0.01
  done
}

# The centre of a control of the main dialog (IDD_DRAVOUPDATOR_DIALOG in
# res/updater.rc), in pixels of a window WIDTH x HEIGHT that shows the template's
# client area: dialog units scaled by the window's size over the template's.
control_centre() { # control id (IDOK, IDCANCEL) width height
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

# Puts the pointer on a control of the window, ready for `xdotool click 1`.
point_at() { # window id, control id
  local width height cx cy
  read -r width height < <(xdotool getwindowgeometry "$1" | sed -n 's/^ *Geometry: \([0-9]*\)x\([0-9]*\)$/\1 \2/p')
  read -r cx cy < <(control_centre "$2" "$width" "$height")
  xdotool mousemove --sync --window "$1" "$cx" "$cy"
}

# Each run sets seconds (wall) and span_ms (the record's first to last message).
# They run in this shell, not in $(...), so that the trap knows every PID.
seconds=
span_ms=
set_result() { # start end summary
  local first last
  read -r _ first last <<<"$3"
  seconds=$(python3 -c "print(f'{$2 - $1:.2f}')")
  span_ms=$((last - first))
}

# The terminal front end's run also sets until_unit_end: from its start until
# lumora-sim ended, as the window's is timed.
until_unit_end=
run_cli() { # timed from its start to its exit
  local state=$work/state-cli start end unit_end summary
  mkdir -p "$state"
  start_sim
  start=$(date +%s.%N)
  XDG_STATE_HOME=$state "$cli" >"$work/cli.log" 2>&1 || fail "lumora-updater-cli failed" "$work/cli.log"
  end=$(date +%s.%N)
  wait_end "$sim_pid" 10 || fail "lumora-sim did not end after the finish" "$work/sim.log"
  unit_end=$(date +%s.%N)
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  check_flash "$work/flash.bin" || fail "terminal front end: the flash is not the images"
  summary=$(record_summary "$state")
  [ "${summary%% *}" = completed ] || fail "terminal front end: the record says '$summary'"
  set_result "$start" "$end" "$summary"
  until_unit_end=$(python3 -c "print(f'{$unit_end - $start:.2f}')")
}

run_window() { # label limit [window options]: timed from the click until the unit ends
  local label=$1 limit=$2
  shift 2
  local state=$work/state-$label probe=$work/window-$label.out log=$work/window-$label.err
  local win='' start end summary status
  mkdir -p "$state"
  start_sim
  # The unit's ports are there before the window starts: OnInitDialog fills the
  # lists and pre-selects them before the window is first shown ("shown").
  XDG_STATE_HOME=$state LUMORA_UPDATER_PROBE=1 QT_QPA_PLATFORM=xcb \
    "$window" "$@" >"$probe" 2>"$log" &
  app_pid=$!
  for _ in $(seq 200); do
    grep -qx shown "$probe" 2>/dev/null && break
    running "$app_pid" || fail "window ($label) ended before it was shown" "$log" "$probe"
    sleep 0.05
  done
  grep -qx shown "$probe" || fail "window ($label) not shown within 10 s" "$log" "$probe"
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --pid "$app_pid" --name 'Updater' 2>/dev/null | head -n 1) || true
    [ -n "$win" ] && break
    sleep 0.05
  done
  [ -n "$win" ] || fail "window ($label) not mapped" "$log"
  import -window root "$work/window-$label-idle.png"

  # The pointer is on Execute before the clock starts: python3 alone takes a
  # good part of a second to start on a busy machine.
  point_at "$win" IDOK
  start=$(date +%s.%N)
  xdotool click 1
  if ! wait_end "$sim_pid" "$limit"; then
    import -window root "$work/window-$label-failed.png"
    fail "window ($label): lumora-sim still runs ${limit} s after the click; the record's last line:" \
      "$state"/lumora-updater/*.jsonl "$work/sim.log" "$log"
  fi
  end=$(date +%s.%N)
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=

  # The window ends the record when it has shown the update's end.
  summary=
  for _ in $(seq 100); do
    summary=$(record_summary "$state")
    [ -n "$summary" ] && break
    sleep 0.1
  done
  [ "${summary%% *}" = completed ] || fail "window ($label): the record says '${summary:-nothing}'" "$log"
  sleep 0.2 # the last repaint
  import -window root "$work/window-$label-completed.png"
  check_flash "$work/flash.bin" || fail "window ($label): the flash is not the images"

  point_at "$win" IDCANCEL
  xdotool click 1
  wait_end "$app_pid" 10 || fail "window ($label) did not close after Exit" "$log"
  status=0
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" = 0 ] || fail "window ($label) ended with status $status" "$log"
  set_result "$start" "$end" "$summary"
}

run_cli
cli_s=$seconds cli_ms=$span_ms cli_unit_s=$until_unit_end
run_window fast 60
fast_s=$seconds fast_ms=$span_ms
run_window paced 180 --paced
paced_s=$seconds paced_ms=$span_ms
python3 - "$cli_s" "$cli_unit_s" "$cli_ms" "$fast_s" "$fast_ms" "$paced_s" "$paced_ms" <<'PY'
import sys
cli_s, cli_unit_s, cli_ms, fast_s, fast_ms, paced_s, paced_ms = (float(a) for a in sys.argv[1:8])
print("                                      wall      record: first to last message")
print(f"terminal front end, start to exit     {cli_s:6.2f} s  {cli_ms / 1000:6.2f} s")
print(f"terminal front end, to the unit's end {cli_unit_s:6.2f} s")
print(f"window, answers on arrival            {fast_s:6.2f} s  {fast_ms / 1000:6.2f} s"
      f"  ({fast_s / cli_unit_s:.2f}x the terminal to the unit's end)")
print(f"window, --paced (50 ms tick)          {paced_s:6.2f} s  {paced_ms / 1000:6.2f} s"
      f"  ({paced_s / cli_unit_s:.2f}x)")
print("The window is timed from the click on Execute until lumora-sim ended after the finish.")
print('Every update: the flash equal to the images, the record ending "completed";')
print("the window closed by its Exit button with status 0.")
PY
