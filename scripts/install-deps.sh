#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the run need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3 ccache
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  jackd2 libjack-jackd2-dev libasound2-dev
  pipewire pipewire-bin pipewire-jack
  qt6-base-dev xvfb xdotool imagemagick
  mingw-w64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev googletest
  wine wine64 fonts-wine
  dpkg-dev lintian desktop-file-utils appstream msitools wixl
  clang-format shellcheck
  emscripten nodejs chromium
  qemu-system-x86 busybox-static kmod cpio
)
# npm: a Node.js from another source carries its own, which Debian's npm
# package would conflict with; Debian's own nodejs needs it.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
# jackd2 asks about real-time priority; the default (no) is what we want.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
