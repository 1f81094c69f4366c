# shellcheck shell=bash
# A private PipeWire daemon that serves the JACK API (scripts/pipewire-test.conf:
# no D-Bus, no session manager, a dummy driver). Source this file, then:
#   start_private_pipewire LOG   sets pipewire_pid and pipewire_dir, exports
#                                PIPEWIRE_RUNTIME_DIR for the clients
#   stop_private_pipewire        stops it by PID (stop_pid.sh)
# Programs reach it through `pw-jack -p QUANTUM program ...` with
# JACK_DEFAULT_SERVER=pipewire-0 (PipeWire's JACK takes the server name as the
# name of the socket to connect to).

# shellcheck source=scripts/stop_pid.sh
source "$(dirname "${BASH_SOURCE[0]}")/stop_pid.sh"

pipewire_pid=
pipewire_dir=

start_private_pipewire() { # log
  local log=$1 here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  pipewire_dir=$(mktemp -d "${TMPDIR:-/tmp}/lumora-pipewire.XXXXXX") || return 1
  chmod 700 "$pipewire_dir"
  # Its own runtime folder: the socket, its lock and nothing of a desktop session.
  env -u PIPEWIRE_REMOTE XDG_RUNTIME_DIR="$pipewire_dir" PIPEWIRE_RUNTIME_DIR="$pipewire_dir" \
    PIPEWIRE_CONFIG_DIR="$here" PIPEWIRE_CONFIG_NAME=pipewire-test.conf \
    pipewire >"$log" 2>&1 &
  pipewire_pid=$!
  # The socket appears within about 60 ms; give a loaded machine 10 s.
  for _ in $(seq 200); do
    kill -0 "$pipewire_pid" 2>/dev/null || break
    if [ -S "$pipewire_dir/pipewire-0" ]; then
      export PIPEWIRE_RUNTIME_DIR=$pipewire_dir
      return 0
    fi
    sleep 0.05
  done
  stop_private_pipewire
  return 1
}

stop_private_pipewire() {
  stop_pid "$pipewire_pid"
  pipewire_pid=
  if [ -n "$pipewire_dir" ]; then
    rm -rf "$pipewire_dir"
    pipewire_dir=
  fi
  unset PIPEWIRE_RUNTIME_DIR
}
