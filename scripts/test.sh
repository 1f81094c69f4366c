#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

build() { # preset
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

echo "== normal build and tests"
build release
bash scripts/with-services.sh ctest --preset release -j "$jobs"

echo "== ASan + UBSan build and tests"
build asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  bash scripts/with-services.sh ctest --preset asan -j "$jobs"

echo "== TSan build of the threaded parts and their tests"
# The tests labelled threads, and exactly the executables they need.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target tests_threads
bash scripts/with-services.sh ctest --preset tsan -j "$jobs" -L '^threads$' --no-tests=error

echo "== fuzzing"
# Every registered fuzz target; run-fuzz.sh fails if one was not built or run.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_all
bash scripts/run-fuzz.sh build/fuzz "${FUZZ_SECONDS:-30}"

echo "== Windows build and tests under Wine and Xvfb"
# The window program and every Windows test, console and GUI, in one build.
build mingw-gui
bash scripts/wine/run-tests.sh build/mingw-gui 900

echo "All test stages passed."
