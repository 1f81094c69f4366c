#!/usr/bin/env bash
# Tests the Windows packages of a build (target windows_packages): their file
# lists, then the MSI under Wine in a fresh prefix with its own Xvfb: an older
# version installs, this one upgrades over it, the installed exe starts with
# the title of copy 1, a downgrade is refused, and msiexec /x leaves nothing
# under Program Files, in the Start menu or in the uninstall list. Everything
# started here is stopped by PID.
#   scripts/wine/test-installer.sh <build-dir>
# shellcheck source-path=SCRIPTDIR
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root_dir=$(cd "$here/../.." && pwd)
. "$here/prefix.sh"
. "$here/xvfb.sh"
. "$root_dir/scripts/packages/version.sh"

[ $# -eq 1 ] || { echo "usage: $0 <build-dir>" >&2; exit 2; }
build=$(cd "$1" && pwd) || exit 2
version=$(resource_version "$root_dir")
older=0.9.0.0
# A build with the stand-in images says so in the file names and the product's name.
if [ -z "$(sed -n 's/^UPDATER_IMAGES_DIR:PATH=//p' "$build/CMakeCache.txt")" ]; then
  file_version=$version-standin
  name_suffix=" (stand-in images)"
else
  file_version=$version
  name_suffix=
fi
msi=$build/packages/lumora-updater-$file_version-x64.msi
zip=$build/packages/lumora-updater-$file_version-windows-portable.zip
exe=$build/installer/portable/lumora-updater.exe
probe=$build/tests/wine/installed/installed_app_probe.exe

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-msi.XXXXXX")
# shellcheck disable=SC2317 # called from the trap
cleanup() {
  wine_prefix_stop
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok   $*"; }
windows_path() { local p=$1; echo "Z:${p//\//\\}"; }

for f in "$msi" "$zip" "$exe" "$probe"; do
  [ -f "$f" ] || fail "$f is missing (build the package-windows preset first)"
done

# -- the packages' contents, without Wine
# msiinfo writes CRLF.
msiinfo export "$msi" File | tr -d '\r' | tail -n +4 | cut -f3 | sort >"$work/msi.list"
diff -u "$root_dir/packaging/expected/msi.list" "$work/msi.list" || fail "the MSI's files differ from packaging/expected/msi.list"
properties=$(msiinfo export "$msi" Property | tr -d '\r')
grep -qx "ProductVersion	$version" <<<"$properties" || fail "the MSI's ProductVersion is not $version"
grep -qx "ALLUSERS	1" <<<"$properties" || fail "the MSI is not per-machine"
grep -qxF "ProductName	Lumora Updater$name_suffix" <<<"$properties" ||
  fail "the MSI's ProductName is not \"Lumora Updater$name_suffix\""
msiinfo suminfo "$msi" | tr -d '\r' | grep -qx 'Template: x64;1033' || fail "the MSI is not for x64"
# The Start-menu shortcut shows the program's own icon.
shortcut_icon=$(msiinfo export "$msi" Shortcut | tr -d '\r' | tail -n +4 | cut -f9)
[ "$shortcut_icon" = UpdaterIcon.ico ] || fail "the shortcut's icon is \"$shortcut_icon\""
msiinfo extract "$msi" Icon.UpdaterIcon.ico >"$work/icon.ico" || fail "the MSI holds no icon"
cmp -s "$work/icon.ico" "$build/res/generated/updater.ico" || fail "the MSI's icon is not the program's"
python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip" >"$work/zip.list"
diff -u "$root_dir/packaging/expected/portable-zip.list" "$work/zip.list" || fail "the zip's files differ from packaging/expected/portable-zip.list"
python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("lumora-updater.exe"))' "$zip" >"$work/zip.exe"
cmp -s "$work/zip.exe" "$exe" || fail "the zip's exe is not the built one"
if [ -n "$name_suffix" ]; then
  python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("README.txt"))' "$zip" |
    grep -q 'stand-in firmware images' || fail "the zip's README.txt does not say it carries stand-in images"
fi
pass "MSI $file_version (per-machine, x64, shortcut with the program's icon) and portable zip hold exactly the expected files"

# The same installer at an older version, to upgrade from.
mkdir -p "$work/older/portable"
cp "$exe" "$work/older/portable/"
cp "$build/installer/updater.ico" "$work/older/"
(cd "$work/older" && wixl -a x64 -D Version=$older -D "NameSuffix=$name_suffix" -D ExePath=portable/lumora-updater.exe -D IconPath=updater.ico \
  -o older.msi "$root_dir/packaging/windows/lumora-updater.wxs") || fail "wixl could not build the older MSI"

# -- under Wine
xvfb_start || exit 1
started=$(date +%s)
wine_prefix_start "$work/prefix" || exit 1
echo "   Wine prefix ready after $(($(date +%s) - started))s"

drive_c=$WINEPREFIX/drive_c
install_dir="$drive_c/Program Files/Lumora Updater"
installed_exe='C:\Program Files\Lumora Updater\lumora-updater.exe'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# DisplayVersion of every installed product named Lumora Updater (with the
# stand-in suffix where the build has it), one a line.
installed_versions() {
  wine_run 60 reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | awk -v product="Lumora Updater$name_suffix" '
    /^HKEY_/ { if (name == product) print ver; name = ""; ver = "" }
    $1 == "DisplayName" { $1 = ""; $2 = ""; sub(/^ +/, ""); name = $0 }
    $1 == "DisplayVersion" { ver = $3 }
    END { if (name == product) print ver }'
}
shortcuts() { find "$drive_c" -name 'Lumora Updater.lnk' 2>/dev/null; }
msiexec() { # args...: msiexec's exit code
  wine_run 300 msiexec "$@" >>"$work/msiexec.log" 2>&1
}

msiexec /i "$(windows_path "$work/older/older.msi")" /qn || fail "installing $older: msiexec exit code $?"
[ "$(installed_versions)" = "$older" ] || fail "after installing $older the uninstall list shows: $(installed_versions)"
pass "version $older installed"

msiexec /i "$(windows_path "$msi")" /qn || fail "upgrading to $version: msiexec exit code $?"
[ "$(installed_versions)" = "$version" ] ||
  fail "after the upgrade the uninstall list shows \"$(installed_versions | tr '\n' ' ')\", not $version alone"
cmp -s "$install_dir/lumora-updater.exe" "$exe" || fail "the installed exe is not the one built"
[ "$(find "$install_dir" -type f | wc -l)" = 1 ] || fail "Program Files holds: $(find "$install_dir" -type f)"
[ "$(shortcuts | wc -l)" = 1 ] || fail "Start-menu shortcuts after the upgrade: $(shortcuts)"
pass "upgraded to $version: one product, the built exe under Program Files, one Start-menu shortcut"

wine_run 180 "$probe" "$installed_exe" >"$work/probe.log" 2>&1
probe_status=$?
tr -d '\r' <"$work/probe.log"
[ "$probe_status" = 0 ] || fail "the installed program did not show the title of copy 1 (probe exit $probe_status)"
pass "the installed program starts with the title of copy 1"

if msiexec /i "$(windows_path "$work/older/older.msi")" /qn; then
  fail "installing $older over $version was not refused"
fi
[ "$(installed_versions)" = "$version" ] || fail "a refused downgrade changed the installed version"
pass "a downgrade to $older is refused"

msiexec /x "$(windows_path "$msi")" /qn || fail "uninstalling: msiexec exit code $?"
[ -z "$(installed_versions)" ] || fail "still in the uninstall list: $(installed_versions)"
[ ! -e "$install_dir" ] || fail "left under Program Files: $(find "$install_dir")"
[ -z "$(shortcuts)" ] || fail "Start-menu shortcut left: $(shortcuts)"
left=$(find "$drive_c/Program Files" "$drive_c/Program Files (x86)" -iname '*lumora*' 2>/dev/null)
[ -z "$left" ] || fail "left under Program Files: $left"
pass "msiexec /x removed the program, its folder, the shortcut and the uninstall entry"
echo "-- installer test under Wine took $(($(date +%s) - started))s"
