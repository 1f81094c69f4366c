# shellcheck shell=bash
# A private JACK server (dummy driver). Source this file, then:
#   start_private_jackd STEM LOG   sets jack_pid and exports JACK_DEFAULT_SERVER
#   stop_private_jackd             stops it by PID (stop_pid.sh)
#   jack_ports [jack_lsp options]  jack_lsp, given at most 5 s: a libjack client
#                                  can hang in its open after another client was
#                                  stopped, and the callers look again
#
# libjack keeps eight server slots per machine, and a slot whose server ended
# without unregistering (killed, or dead of SIGPIPE when a client left during its
# shutdown) is given back only to a server of the same name. So the names come
# from a fixed set, STEM-0 .. STEM-7, tried in order: a later run reclaims such a
# slot instead of the registry filling up for good.

# shellcheck source=scripts/stop_pid.sh
source "$(dirname "${BASH_SOURCE[0]}")/stop_pid.sh"

jack_pid=

start_private_jackd() { # stem log
  local stem=$1 log=$2 index name
  export JACK_NO_AUDIO_RESERVATION=1
  for index in 0 1 2 3 4 5 6 7; do
    name=$stem-$index
    # A live server of this name would answer the probe below in ours' stead.
    jack_ports -s "$name" >/dev/null 2>&1 && continue
    jackd --no-realtime --sync --port-max 64 -n "$name" -d dummy -r 48000 -p 64 >"$log" 2>&1 &
    jack_pid=$!
    # jackd's exit code says nothing; a client getting in does (bounded). A jackd
    # that ends found the name held by a server just started, or by a live process
    # with a stale slot's PID, or no free slot.
    for _ in $(seq 100); do
      kill -0 "$jack_pid" 2>/dev/null || break
      if jack_ports -s "$name" >/dev/null 2>&1 && kill -0 "$jack_pid" 2>/dev/null; then
        export JACK_DEFAULT_SERVER=$name
        return 0
      fi
      sleep 0.1
    done
    if kill -0 "$jack_pid" 2>/dev/null; then
      stop_private_jackd # up but unreachable: another name would not help
      return 1
    fi
    wait "$jack_pid" 2>/dev/null || true
    jack_pid=
  done
  return 1
}

stop_private_jackd() {
  stop_pid "$jack_pid"
  jack_pid=
}

jack_ports() { # [jack_lsp options]
  timeout -k 1 5 jack_lsp "$@"
}
