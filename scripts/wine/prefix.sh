# shellcheck shell=bash
# A private Wine prefix for one run. Source this file, then:
#   wine_prefix_start <dir>   creates the prefix in <dir> (which must not exist yet),
#                             starts its wineserver and sets it up; exports WINEPREFIX etc.
#   wine_run <timeout-seconds> <program> [args...]
#                             runs a Windows program in it, killed after the time-out
#   wine_prefix_stop          ends every Wine process of the prefix and removes it
# Every wait is bounded; the wineserver is started here and stopped by its PID.
# WINE64 and WINESERVER64 may name other binaries than Debian's.

: "${WINE64:=$(command -v wine64 || echo /usr/lib/wine/wine64)}"
: "${WINESERVER64:=$(command -v wineserver64 || echo /usr/lib/wine/wineserver64)}"

wine_prefix_dir=
wine_server_pid=
_wine_server_key=

_wine_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/stop_pid.sh
source "$_wine_here/../stop_pid.sh"

# Seconds to wait for the prefix's first boot; a cold start on a busy 2-core box takes 10 to 40.
: "${WINE_BOOT_SECONDS:=180}"

wine_prefix_start() { # dir
  local dir=$1
  if [ ! -x "$WINE64" ] || [ ! -x "$WINESERVER64" ]; then
    echo "wine64 or wineserver64 not found (Debian: wine64; scripts/install-deps.sh installs it)" >&2
    return 1
  fi
  if [ -e "$dir" ]; then
    echo "wine prefix $dir exists already; a run gets a fresh one" >&2
    return 1
  fi
  mkdir -p "$dir"
  wine_prefix_dir=$dir
  # The server's socket folder is named after the prefix's device and inode.
  _wine_server_key=$(printf 'server-%x-%x' "$(stat -c %d "$dir")" "$(stat -c %i "$dir")")

  export WINEPREFIX=$dir
  export WINEARCH=win64
  export WINEDEBUG=-all
  # No Mono or Gecko: their installers would ask to download, and CI is offline.
  # No menu builder: it writes desktop menu entries into the user's home.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

  # Our own server, in the foreground of a background job, so that its PID is ours to stop.
  # It needs the prefix folder to exist before it starts.
  "$WINESERVER64" --foreground --persistent >"$dir.wineserver.log" 2>&1 &
  wine_server_pid=$!

  if ! timeout -k 10 "$WINE_BOOT_SECONDS" "$WINE64" wineboot --init >"$dir.boot.log" 2>&1; then
    echo "wineboot did not finish within ${WINE_BOOT_SECONDS}s:" >&2
    tail -n 20 "$dir.boot.log" >&2
    return 1
  fi

  # Audio off, a virtual desktop of a fixed size (so that windows never depend on a real screen).
  local reg=$_wine_here/settings.reg
  reg="Z:${reg//\//\\}"
  if ! timeout -k 10 60 "$WINE64" regedit /S "$reg" >>"$dir.boot.log" 2>&1; then
    echo "could not import the Wine settings" >&2
    return 1
  fi

  # Wine's own fonts, so that dialogs measure their text the same way on every machine.
  local fonts=${WINE_FONTS_DIR:-/usr/share/wine/fonts}
  if [ -d "$fonts" ]; then
    mkdir -p "$dir/drive_c/windows/Fonts"
    cp "$fonts"/* "$dir/drive_c/windows/Fonts/"
  fi
}

wine_run() { # timeout-seconds program [args...]
  local seconds=$1
  shift
  timeout -k 10 "$seconds" "$WINE64" "$@"
}

wine_prefix_stop() {
  [ -n "$wine_prefix_dir" ] || return 0
  # Ends every process of this prefix (services, explorer, tests left behind) and then the server.
  timeout -k 5 30 "$WINESERVER64" -k >/dev/null 2>&1 || true
  if [ -n "$wine_server_pid" ]; then
    stop_pid "$wine_server_pid" 10
    wine_server_pid=
  fi
  rm -rf "$wine_prefix_dir" "$wine_prefix_dir.wineserver.log" "$wine_prefix_dir.boot.log"
  # The server leaves that folder behind, inside a folder of its own under /tmp.
  local socket_dir
  if [ -n "$_wine_server_key" ]; then
    for socket_dir in /tmp/wine-*/"$_wine_server_key" "/tmp/.wine-$(id -u)/$_wine_server_key"; do
      [ -d "$socket_dir" ] || continue
      rm -rf "$socket_dir"
      rmdir "$(dirname "$socket_dir")" 2>/dev/null || true
    done
  fi
  wine_prefix_dir=
}
