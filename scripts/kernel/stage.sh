#!/usr/bin/env bash
# The kernel stage: boots Debian's kernel in qemu and runs guest-tests.sh there
# against BUILD_DIR's programs. Logs, flash dumps and the guest's console stay
# in OUT_DIR (default build/kernel-stage); the closing line is "N passed, N failed".
#   bash scripts/kernel/stage.sh BUILD_DIR [OUT_DIR]
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
out=${2:-$repo/build/kernel-stage}
for f in sim/program/lumora-sim app/cli/lumora-updater-cli res/images/142.bin; do
  [ -e "$build/$f" ] || { echo "stage.sh: $build/$f is missing: build first" >&2; exit 2; }
done
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
echo "build=$build" >"$out/guest.conf"

status=0
# A TCG guest on two busy cores: boot, seven whole updates and the checks.
bash "$repo/scripts/kernel/boot.sh" "$out" "$repo/scripts/kernel/guest-tests.sh" "${KERNEL_STAGE_TIMEOUT:-1500}" || status=$?
if [ -f "$out/results.txt" ]; then
  grep -v -e '^PASS' -e 'passed, .* failed$' "$out/results.txt" || true
fi
if ! tail -n 1 "$out/results.txt" 2>/dev/null | grep -q 'passed, .* failed$'; then
  echo "0 passed, 1 failed (the guest did not finish its cases; see $out/console.log)"
  exit 1
fi
tail -n 1 "$out/results.txt"
exit "$status"
