#!/usr/bin/env bash
# Runs a command with a private JACK server (dummy driver) and stops it by PID
# afterwards, whatever the command's outcome.
set -uo pipefail

jack_pid=
cleanup() {
  if [ -n "$jack_pid" ] && kill -0 "$jack_pid" 2>/dev/null; then
    kill "$jack_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$jack_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$jack_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT INT TERM

if command -v jackd >/dev/null; then
  export JACK_DEFAULT_SERVER="updater-test-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime --sync --port-max 64 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 64 \
    >"${TMPDIR:-/tmp}/jackd-$$.log" 2>&1 &
  jack_pid=$!
  # jackd's exit code says nothing; wait until a client can see it, bounded.
  for _ in $(seq 100); do
    if command -v jack_lsp >/dev/null && jack_lsp -s "$JACK_DEFAULT_SERVER" >/dev/null 2>&1; then break; fi
    sleep 0.1
  done
fi

"$@"
