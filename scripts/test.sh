#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every update the tests run keeps a record in the state folder: a folder of
# the run's own, not the user's.
XDG_STATE_HOME=$(mktemp -d)
export XDG_STATE_HOME
trap 'rm -rf "$XDG_STATE_HOME"' EXIT

jobs=$(nproc 2>/dev/null || echo 2)
# The end-to-end tests mostly wait on real time (the unit, the audio servers'
# cycles), so two more tests than cores run at once in the stages that have them.
test_jobs=$((jobs + 2))

# Each stage says how long it took, so a slow one is easy to find.
stage_start=$SECONDS
stage_name=
stage() { # title
  [ -n "$stage_name" ] && echo "-- $stage_name: $((SECONDS - stage_start)) s"
  stage_name=$1
  stage_start=$SECONDS
  [ -n "$1" ] && echo "== $1"
  return 0
}

build() { # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

stage "installing what is missing"
bash scripts/install-deps.sh

stage "style: clang-format and shellcheck"
# Every tracked shell script, following what it sources (the directives' paths
# are from the root).
git ls-files -z '*.sh' | xargs -0 shellcheck -x
# The C and C++ files as .clang-format writes them.
bash scripts/check-format.sh

stage "normal build and tests"
build release
bash scripts/with-services.sh ctest --preset release -j "$test_jobs"

stage "USB-MIDI gadget on Debian's kernel in qemu"
# The release build's programs against the kernel's own USB-MIDI driver; the
# kernel package is fetched into build/kernel-cache once.
bash scripts/kernel/stage.sh build/release

stage "ASan + UBSan build and tests"
build asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  bash scripts/with-services.sh ctest --preset asan -j "$test_jobs"

stage "TSan build of the threaded parts and their tests"
# The tests labelled threads, and exactly the executables they need.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target tests_threads
bash scripts/with-services.sh ctest --preset tsan -j "$jobs" -L '^threads$' --no-tests=error

stage "fuzzing"
# Every registered fuzz target; run-fuzz.sh fails if one was not built or run.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_all
bash scripts/run-fuzz.sh build/fuzz "${FUZZ_SECONDS:-30}"

stage "Windows build and tests under Wine and Xvfb"
# The window program and every Windows test, console and GUI, in one build.
build mingw-gui
bash scripts/wine/run-tests.sh build/mingw-gui 900

stage "web page: the core in WebAssembly, in node and in headless Chromium"
# playwright-core from the lock file, with no browser of its own: the tests
# drive Debian's chromium.
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts)
build web
ctest --preset web --no-tests=error

stage "packages: the Debian packages and the Windows installer, each tested as installed"
bash scripts/test-packages.sh

stage ""
echo "All test stages passed in $SECONDS s."
