#!/usr/bin/env bash
# Builds every package from a build folder made anew and tests each as
# installed: the Debian packages unpacked into a temporary root and run
# against the packaged simulated unit, the MSI installed, started,
# downgraded, and removed under Wine.
#   PACKAGE_JOBS  parallel build jobs (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${PACKAGE_JOBS:-$(nproc 2>/dev/null || echo 2)}
started=$(date +%s)

fresh_build() { # preset: removes its folder first, so nothing of an earlier build gets in
  rm -rf "build/$1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

echo "-- the Debian packages"
# The updater's package carries the web page, built first.
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
fresh_build package
bash scripts/packages/test-deb.sh build/package

echo "-- the Windows installer and the portable zip"
fresh_build package-windows
bash scripts/wine/test-installer.sh build/package-windows

echo "-- packages stage took $(($(date +%s) - started))s"
