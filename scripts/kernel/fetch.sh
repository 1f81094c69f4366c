#!/usr/bin/env bash
# Fetches Debian's current amd64 kernel package into a cache folder, unpacks it
# (never installed on this machine) and writes its module dependencies there.
# Prints the unpacked tree's kernel version. Safe to run again: what is there
# is kept.
#   bash scripts/kernel/fetch.sh CACHE_DIR
set -euo pipefail
# depmod lives in sbin, which a user's PATH may leave out.
PATH=$PATH:/usr/sbin:/sbin
cache=$1
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# The package the meta-package points at now, e.g. linux-image-6.1.0-58-amd64.
current() { apt-cache depends linux-image-amd64 2>/dev/null | grep -o 'linux-image-[0-9][^ ]*-amd64' | head -n 1; }
refresh() {
  local sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
}
package=$(current)
if [ -z "$package" ]; then
  # A machine whose package lists were never fetched.
  refresh
  package=$(current)
fi
if [ -z "$package" ]; then
  echo "fetch.sh: no linux-image-amd64 in the package lists (apt-get update?)" >&2
  exit 1
fi
version=${package#linux-image-}
root=$cache/$version
if [ ! -f "$root/boot/vmlinuz-$version" ] || [ ! -f "$root/lib/modules/$version/modules.dep" ]; then
  download() { (cd "$cache" && rm -f "$package"_*.deb && apt-get download "$package" >/dev/null 2>"$cache/download.log"); }
  if ! download; then
    # Lists older than the mirror name a package it no longer has.
    refresh
    package=$(current)
    version=${package#linux-image-}
    root=$cache/$version
    download || {
      cat "$cache/download.log" >&2
      exit 1
    }
  fi
  rm -rf "$root"
  dpkg-deb -x "$cache/$package"_*.deb "$root"
  depmod -b "$root" "$version"
fi
echo "$version"
