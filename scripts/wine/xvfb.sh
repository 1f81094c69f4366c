# shellcheck shell=bash
# A private X server for Wine's windows. Source this file, then:
#   xvfb_start   starts Xvfb on a display number that is free and exports DISPLAY
#   xvfb_stop    stops it by its PID (call wine_prefix_stop first: Wine must
#                not lose its display while its processes still run)

# shellcheck source=scripts/stop_pid.sh
source "$(dirname "${BASH_SOURCE[0]}")/../stop_pid.sh"

xvfb_pid=
_xvfb_fd_file=

xvfb_start() {
  if ! command -v Xvfb >/dev/null; then
    echo "Xvfb not found (Debian: xvfb; scripts/install-deps.sh installs it)" >&2
    return 1
  fi
  _xvfb_fd_file=$(mktemp)
  # -displayfd: the server picks a free number itself and writes it once it accepts
  # clients, so there is no race with other servers and no guessing when it is ready.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$_xvfb_fd_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  local display=
  for _ in $(seq 100); do
    display=$(tr -dc '0-9' <"$_xvfb_fd_file")
    [ -n "$display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$display" ]; then
    echo "Xvfb did not come up within 10s" >&2
    xvfb_stop
    return 1
  fi
  export DISPLAY=":$display"
}

xvfb_stop() {
  if [ -n "$xvfb_pid" ]; then
    stop_pid "$xvfb_pid"
    xvfb_pid=
  fi
  [ -n "$_xvfb_fd_file" ] && rm -f "$_xvfb_fd_file"
  _xvfb_fd_file=
  return 0
}
