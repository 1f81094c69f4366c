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

echo "== fuzzing"
build fuzz
bash scripts/run-fuzz.sh build/fuzz "${FUZZ_SECONDS:-30}"

echo "== Windows build and tests under Wine"
build mingw
bash scripts/wine/run-tests.sh build/mingw

echo "All test stages passed."
