#!/usr/bin/env bash
# Tests the two Debian packages of a build as installed: their names and
# descriptions (a build with the stand-in images says so), their file lists
# against the expected ones, lintian, the desktop entry and metainfo, then
# the programs unpacked into a temporary root: --version, --help, --list, the
# refusal of a unit that answers like a real one (stand-in images only), and
# one whole update against the packaged simulated unit on a private JACK
# server, its flash dump checked against the images. Everything started here
# is stopped by PID, also when a check fails.
#   scripts/packages/test-deb.sh <build-dir>
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$root_dir/scripts/jackd.sh"
source "$root_dir/scripts/packages/version.sh"

[ $# -eq 1 ] || { echo "usage: $0 <build-dir>" >&2; exit 2; }
build=$(cd "$1" && pwd)
version=$(resource_version "$root_dir")
[ -n "$version" ] || { echo "no version in res/updater.rc" >&2; exit 1; }
arch=$(dpkg --print-architecture)
# The build's images: the maker's folder, or none for the stand-ins.
images=$(sed -n 's/^UPDATER_IMAGES_DIR:PATH=//p' "$build/CMakeCache.txt")
if [ -z "$images" ]; then
  package_version=$version~standin
  version_note=" (stand-in firmware images: updates the simulated unit only)"
  title_suffix=" — stand-in images"
else
  package_version=$version
  version_note=
  title_suffix=
fi
updater_deb=$build/packages/lumora-updater_${package_version}_$arch.deb
sim_deb=$build/packages/lumora-updater-sim_${package_version}_$arch.deb

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-deb.XXXXXX")
sim_pid=
window_pid=
# shellcheck disable=SC2317 # called from the trap
cleanup() {
  stop_pid "$window_pid"
  stop_pid "$sim_pid"
  stop_private_jackd
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok   $*"; }

for deb in "$updater_deb" "$sim_deb"; do
  [ -f "$deb" ] || fail "no package $deb (build the package target first)"
done

# -- what each package holds, and what it says about itself
for deb in "$updater_deb" "$sim_deb"; do
  name=$(dpkg-deb -f "$deb" Package)
  [ "$(dpkg-deb -f "$deb" Version)" = "$package_version" ] ||
    fail "$name: version $(dpkg-deb -f "$deb" Version), not $package_version"
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sort >"$work/$name.list"
  diff -u "$root_dir/packaging/expected/$name.list" "$work/$name.list" ||
    fail "$name: files differ from packaging/expected/$name.list"
  pass "$name $package_version holds exactly the expected files"
done

# A package with the stand-in images says so in its description; one with the maker's images never does.
description=$(dpkg-deb -f "$updater_deb" Description)
if [ -z "$images" ]; then
  grep -q 'stand-in images' <<<"$description" || fail "the description does not say it carries stand-in images"
else
  grep -qi 'stand-in' <<<"$description" && fail "a package with the maker's images speaks of stand-in images"
fi
pass "name and description say which images it carries ($(head -n 1 <<<"$description"))"

# The dependencies come from the binaries; a hand list would miss these.
depends=$(dpkg-deb -f "$updater_deb" Depends)
for lib in libqt6widgets6 libqt6gui6 libjack libasound2 libstdc++6; do
  [[ $depends == *"$lib"* ]] || fail "lumora-updater does not depend on $lib: $depends"
done
[[ $(dpkg-deb -f "$sim_deb" Depends) == *libjack* ]] || fail "lumora-updater-sim does not depend on libjack"
pass "dependencies from shlibdeps: $depends"

# -- lintian: no error; every warning left is one packaging/README.md explains
for deb in "$updater_deb" "$sim_deb"; do
  lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 ||
    { cat "$work/lintian.txt"; fail "lintian reports errors for $(basename "$deb")"; }
  while read -r tag; do
    grep -q -- "\`$tag\`" "$root_dir/packaging/README.md" ||
      { cat "$work/lintian.txt"; fail "lintian warning $tag is not explained in packaging/README.md"; }
  done < <(sed -n 's/^W: [^ ]*: \([^ ]*\).*/\1/p' "$work/lintian.txt" | sort -u)
  pass "lintian $(basename "$deb"): $(grep -c '^W:' "$work/lintian.txt" || true) warnings, each explained"
done

# -- unpacked as dpkg would, into a root of our own
root=$work/root
dpkg-deb -x "$updater_deb" "$root"
dpkg-deb -x "$sim_deb" "$root"
for program in lumora-updater lumora-updater-cli lumora-sim; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is missing or not executable"
  if ldd "$root/usr/bin/$program" | grep -q 'not found'; then
    ldd "$root/usr/bin/$program"
    fail "$program misses a library"
  fi
done
pass "the three programs find their libraries"

desktop=$root/usr/share/applications/com.dravo.LumoraUpdater.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.dravo.LumoraUpdater.metainfo.xml" >"$work/as.txt" 2>&1 ||
  { cat "$work/as.txt"; fail "appstreamcli validate"; }
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
exec_program=${exec_line%% *}
[ -x "$root/usr/bin/$exec_program" ] || fail "the desktop entry runs $exec_program, which the package lacks"
icons=("$root"/usr/share/icons/hicolor/*/apps/"$icon".png)
[ -f "${icons[0]}" ] || fail "the desktop entry's icon $icon is not in the package"
for png in "${icons[@]}"; do
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
done
pass "desktop entry and metainfo valid; Exec $exec_program and icon $icon (${#icons[@]} sizes) are in the package"

# -- the terminal front end as installed
cli=$root/usr/bin/lumora-updater-cli
got=$("$cli" --version) || fail "--version exited non-zero"
[ "$got" = "lumora-updater-cli $version$version_note" ] ||
  fail "--version printed \"$got\", not \"lumora-updater-cli $version$version_note\""
window_version=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/lumora-updater" --version) ||
  fail "lumora-updater --version exited non-zero"
[ "$window_version" = "lumora-updater $version$version_note" ] ||
  fail "lumora-updater --version printed \"$window_version\""
"$cli" --help >"$work/help.txt" || fail "--help exited non-zero"
head -n 1 "$work/help.txt" | grep -q '^usage: lumora-updater-cli' || fail "--help printed no usage"
grep -q -- '--version' "$work/help.txt" || fail "--help does not mention --version"
pass "--version ($got) and --help"

jack_log=$work/jackd.log
start_private_jackd updater-test "$jack_log" || { cat "$jack_log"; fail "jackd did not start"; }
# JACK only: a MIDI device of this machine must not be taken for the unit.
export UPDATER_MIDI_BACKENDS=jack

# The window program as installed, on Qt's offscreen platform: its probe lines
# say when the main window is painted and what it is titled.
title=$(sed -n 's/.*PRODUCT_TITLE\[\] = "\(.*\)";.*/\1/p' "$root_dir/app/product/product_names.h")
[ -n "$title" ] || fail "no PRODUCT_TITLE in app/product/product_names.h"
LUMORA_UPDATER_PROBE=1 QT_QPA_PLATFORM=offscreen "$root/usr/bin/lumora-updater" >"$work/window.log" 2>&1 &
window_pid=$!
for _ in $(seq 300); do
  grep -qx shown "$work/window.log" && break
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.1
done
grep -qx shown "$work/window.log" || { cat "$work/window.log"; fail "the window program did not show its window"; }
grep -qxF "title $title$title_suffix" "$work/window.log" ||
  { cat "$work/window.log"; fail "the window is not titled \"$title$title_suffix\""; }
stop_pid "$window_pid"
window_pid=
pass "the window program starts and shows \"$title$title_suffix\""

# Starts the packaged simulated unit with these options and waits for its ports.
start_sim() { # options...
  "$root/usr/bin/lumora-sim" "$@" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    jack_ports 2>/dev/null | grep -qx 'Lumora:in' && return 0
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log"; fail "lumora-sim ended at start"; }
    sleep 0.1
  done
  fail "the simulated unit's ports did not appear"
}

# -- a unit that answers like a real one: a build with the stand-in images
# refuses it before anything is erased, --check says so, and its flash stays erased.
if [ -z "$images" ]; then
  real_dump=$work/real-flash.bin
  start_sim --like-real-unit --dump "$real_dump"
  status=0
  "$cli" --in Lumora --out Lumora --check >"$work/check-real.log" 2>&1 || status=$?
  [ "$status" = 2 ] || { cat "$work/check-real.log"; fail "--check of a real-like unit exited $status, not 2"; }
  grep -q '^this build may update: no' "$work/check-real.log" ||
    { cat "$work/check-real.log"; fail "--check does not say this build may not update a real-like unit"; }
  status=0
  timeout -k 10 120 "$cli" --in Lumora --out Lumora >"$work/refused.log" 2>&1 || status=$?
  [ "$status" = 2 ] || { cat "$work/refused.log"; fail "the update of a real-like unit exited $status, not 2"; }
  grep -q 'stand-in firmware images' "$work/refused.log" ||
    { cat "$work/refused.log"; fail "the refusal does not say why"; }
  stop_pid "$sim_pid"
  sim_pid=
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); sys.exit(0 if len(d) == 4194304 and d.count(0xFF) == len(d) else 1)' \
    "$real_dump" || fail "the real-like unit's flash changed"
  pass "a real-like unit: --check and the update exit 2 and say why; its flash is untouched"
fi

dump=$work/flash.bin
start_sim --dump "$dump" --exit-after-finish

"$cli" --list >"$work/list.txt" || fail "--list exited non-zero"
for direction in "MIDI IN" "MIDI OUT"; do
  sed -n "/^$direction\$/,/^MIDI/p" "$work/list.txt" | grep -qE '^  [0-9]+  Lumora  \[unit 1\]$' ||
    { cat "$work/list.txt"; fail "--list shows no $direction port Lumora"; }
done
pass "--list shows the unit's ports as unit 1"

"$cli" --in Lumora --out Lumora --check >"$work/check.log" 2>&1 ||
  { cat "$work/check.log"; fail "--check of the simulated unit exited $?"; }
grep -qx 'An update would start.' "$work/check.log" || { cat "$work/check.log"; fail "--check: no update would start"; }
pass "--check of the simulated unit: an update would start"

begin=$(date +%s)
status=0
timeout -k 10 600 "$cli" --in Lumora --out Lumora >"$work/update.log" 2>&1 || status=$?
if [ "$status" != 0 ] || ! grep -q 'Version update completed\.' "$work/update.log"; then
  tail -n 20 "$work/update.log"
  fail "the update ended with status $status"
fi
# The unit ends by itself after the finish message and writes its flash then.
for _ in $(seq 300); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$sim_pid" 2>/dev/null && fail "lumora-sim did not end after the finish message"
wait "$sim_pid" || fail "lumora-sim exited with status $?"
sim_pid=
python3 "$root_dir/tools/check_flash.py" --dump "$dump" --images "${images:-$build/res/images}" \
  --placements "$build/res/flash_placements.txt" ||
  fail "the unit's flash after the update"
pass "whole update with the packaged programs in $(($(date +%s) - begin))s; the unit's flash equals the images"
