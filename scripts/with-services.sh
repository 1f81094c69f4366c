#!/usr/bin/env bash
# Runs a command with a private JACK server (dummy driver) and, when PipeWire's
# JACK is installed, a private PipeWire daemon beside it; stops both by PID
# afterwards, whatever the command's outcome.
set -uo pipefail
# shellcheck source=scripts/jackd.sh
source "$(dirname "$0")/jackd.sh"
# shellcheck source=scripts/pipewire.sh
source "$(dirname "$0")/pipewire.sh"

jack_log=
pipewire_log=
cleanup() {
  stop_private_jackd
  stop_private_pipewire
  [ -z "$jack_log" ] || rm -f "$jack_log"
  [ -z "$pipewire_log" ] || rm -f "$pipewire_log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if command -v jackd >/dev/null; then
  jack_log=$(mktemp)
  if ! start_private_jackd updater-test "$jack_log"; then
    cat "$jack_log" >&2
    echo "jackd did not start" >&2
    exit 1
  fi
fi

# The PipeWire end-to-end tests run when PIPEWIRE_RUNTIME_DIR is set.
if command -v pipewire >/dev/null && command -v pw-jack >/dev/null; then
  pipewire_log=$(mktemp)
  if ! start_private_pipewire "$pipewire_log"; then
    cat "$pipewire_log" >&2
    echo "pipewire did not start" >&2
    exit 1
  fi
fi

"$@"
