# shellcheck shell=bash
# Stopping a process this script started, by its PID. Source this file, then:
#   stop_pid PID [SECONDS]   SIGTERM, up to SECONDS (5) to end, then SIGKILL;
#                            reaps it when it is our child. An empty or ended
#                            PID is no error.

stop_pid() {
  local pid=$1 tenths=$((${2:-5} * 10))
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq "$tenths"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
