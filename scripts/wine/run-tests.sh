#!/usr/bin/env bash
# Runs the Windows test executables of a mingw build under Wine, each once, in a
# fresh Wine prefix made for this run, and stops everything it started.
#
#   scripts/wine/run-tests.sh [--xvfb] <build-dir> [seconds-per-executable]
#
# Runs every <build-dir>/tests/**/*_tests.exe. An X server (Xvfb) is started
# when asked with --xvfb or when an executable's name holds "gui"; console
# tests need none. Logs stay in <build-dir>/wine-logs.
# shellcheck source-path=SCRIPTDIR
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/prefix.sh"
. "$here/xvfb.sh"

want_xvfb=0
if [ "${1:-}" = "--xvfb" ]; then
  want_xvfb=1
  shift
fi
if [ $# -lt 1 ]; then
  echo "usage: $0 [--xvfb] <build-dir> [seconds-per-executable]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=${2:-300}

mapfile -t exes < <(find "$build/tests" -type f -name '*_tests.exe' 2>/dev/null | sort)
if [ ${#exes[@]} -eq 0 ]; then
  echo "no *_tests.exe under $build/tests: build the mingw-gui preset first" >&2
  exit 1
fi
for exe in "${exes[@]}"; do
  case $(basename "$exe") in *gui*) want_xvfb=1 ;; esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-wine.XXXXXX")
# shellcheck disable=SC2317 # called from the trap
cleanup() {
  # Wine's processes go first: they must not lose their display while running.
  wine_prefix_stop
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

logs=$build/wine-logs
rm -rf "$logs"
mkdir -p "$logs"

if [ "$want_xvfb" = 1 ]; then
  xvfb_start || exit 1
else
  # Never the user's own screen: console tests need none.
  unset DISPLAY
fi

started=$(date +%s)
echo "-- setting up a Wine prefix"
wine_prefix_start "$work/prefix" || exit 1
echo "   ready after $(($(date +%s) - started))s"

# GoogleTest's closing lines: "[==========] N tests from M test suites ran." and
# "[  PASSED  ] N tests." or "[  FAILED  ] K tests, listed below:".
summary() { # log
  local ran passed failed
  ran=$(grep -E '^\[==========\] [0-9]+ tests? from' "$1" | tail -n 1 | sed -E 's/^\[==========\] ([0-9]+) .*/\1/')
  passed=$(grep -E '^\[  PASSED  \] [0-9]+ tests?\.' "$1" | tail -n 1 | sed -E 's/^\[  PASSED  \] ([0-9]+) .*/\1/')
  failed=$(grep -E '^\[  FAILED  \] [0-9]+ tests?, listed below' "$1" | tail -n 1 |
    sed -E 's/^\[  FAILED  \] ([0-9]+) .*/\1/')
  echo "${ran:-?} ${passed:-0} ${failed:-0}"
}

status=0
for exe in "${exes[@]}"; do
  name=$(basename "$exe" .exe)
  log=$logs/$name.log
  begin=$(date +%s)
  # Started from its own folder, so that anything placed beside it is found.
  (cd "$(dirname "$exe")" && wine_run "$seconds" "$exe" --gtest_color=no) >"$log.raw" 2>&1
  rc=$?
  # The Windows C runtime writes CRLF.
  tr -d '\r' <"$log.raw" >"$log"
  rm -f "$log.raw"
  took=$(($(date +%s) - begin))
  read -r ran passed failed < <(summary "$log")

  if [ "$rc" = 0 ] && [ "$ran" != "?" ] && [ "$ran" -gt 0 ] && [ "$passed" = "$ran" ]; then
    echo "PASS $name: $passed tests (${took}s)"
    continue
  fi
  status=1
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    echo "FAIL $name: timed out after ${seconds}s"
  elif [ "$ran" = "?" ]; then
    echo "FAIL $name: exit code $rc, no GoogleTest summary (crashed or did not start)"
  elif [ "$ran" = 0 ]; then
    echo "FAIL $name: exit code $rc, ran no tests"
  else
    echo "FAIL $name: exit code $rc, $failed of $ran tests failed (${took}s)"
  fi
  grep -E '^\[  FAILED  \] [A-Za-z_]' "$log" | grep -v ' ms)$' | sort -u | sed 's/^/     /'
  grep -m 1 -E '^wine: Unhandled' "$log" | sed 's/^/     /'
  echo "     last lines of $log:"
  tail -n 25 "$log" | sed 's/^/     | /'
done

echo "-- Wine stage took $(($(date +%s) - started))s"
exit "$status"
