#!/usr/bin/env bash
# Runs a command with a private JACK server (dummy driver) and stops it by PID
# afterwards, whatever the command's outcome.
set -uo pipefail
source "$(dirname "$0")/jackd.sh"

jack_log=
cleanup() {
  stop_private_jackd
  [ -z "$jack_log" ] || rm -f "$jack_log"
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

"$@"
