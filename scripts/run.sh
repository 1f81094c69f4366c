#!/usr/bin/env bash
# Runs an update against the simulated unit: installs what is missing, builds
# the release preset's three programs (no tests), starts a JACK server (unless
# one runs already) and the unit (lumora-sim), then the updater: the window
# when there is a display, the terminal front end otherwise. What this script
# starts it stops again by PID, also when something fails.
#   BUILD_DIR    build folder (default build/release)
#   UPDATER_UI   window or terminal (default: the window when there is a display)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/jackd.sh

build_dir=${BUILD_DIR:-build/release}
sim_pid=
ui_pid=
jack_log=

# shellcheck disable=SC2317 # called from the trap
cleanup() {
  stop_pid "$ui_pid"
  stop_pid "$sim_pid"
  stop_private_jackd
  [ -z "$jack_log" ] || rm -f "$jack_log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bash scripts/install-deps.sh

echo "== building ($build_dir)"
cmake --preset release -B "$build_dir" >/dev/null
# Only the three programs this run starts, not the tests.
cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" --target lumora-updater lumora-updater-cli lumora-sim

sim=$build_dir/sim/program/lumora-sim
cli=$build_dir/app/cli/lumora-updater-cli
window=$build_dir/app/main/lumora-updater

# A running server is used as it is; otherwise a private one of our own.
if jack_ports >/dev/null 2>&1; then
  echo "== using the running JACK server"
else
  jack_log=$(mktemp)
  echo "== starting jackd (log in $jack_log)"
  start_private_jackd lumora-run "$jack_log" || { cat "$jack_log"; echo "jackd did not start" >&2; exit 1; }
  echo "== jackd runs as $JACK_DEFAULT_SERVER"
fi

# The unit is found by its name: never run the demo against a device that has it already.
if jack_ports 2>/dev/null | grep -qx 'Lumora:in'; then
  echo "a client named Lumora runs on this JACK server already; not starting the simulated unit" >&2
  exit 1
fi
echo "== starting the simulated unit"
"$sim" &
sim_pid=$!
for _ in $(seq 100); do
  jack_ports 2>/dev/null | grep -qx 'Lumora:in' && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "lumora-sim did not start" >&2; exit 1; }
  sleep 0.1
done
jack_ports 2>/dev/null | grep -qx 'Lumora:in' || { echo "the unit's ports did not appear" >&2; exit 1; }

ui=${UPDATER_UI:-}
if [ -z "$ui" ]; then
  if [ -x "$window" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    ui=window
  else
    ui=terminal
  fi
fi

# In the background, so a signal to this script is handled at once (a
# foreground child would hold the trap back until it ends).
if [ "$ui" = window ]; then
  echo "== the window: the unit's ports are pre-selected; press Execute"
  "$window" &
else
  echo "== the terminal front end"
  "$cli" &
fi
ui_pid=$!
status=0
wait "$ui_pid" || status=$?
ui_pid=
exit "$status"
