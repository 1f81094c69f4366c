#!/usr/bin/env bash
# Boots Debian's kernel in qemu with the machine's root read-only over 9p, this
# checkout read-only and OUT_DIR writable at their own paths (also under /tmp
# or /root, which the guest has of its own), runs GUEST_SCRIPT (bash, as root, given
# OUT_DIR) in the guest and returns its status. The guest's console goes to
# OUT_DIR/console.log; a guest still running after TIMEOUT seconds is stopped
# by its PID and the run fails.
#   bash scripts/kernel/boot.sh OUT_DIR GUEST_SCRIPT [TIMEOUT]
# KERNEL_CACHE (default build/kernel-cache) holds the kernel; GUEST_MEMORY (MiB).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/stop_pid.sh
source "$repo/scripts/stop_pid.sh"
out=$1
script=$2
timeout=${3:-600}
mkdir -p "$out"
out=$(cd "$out" && pwd)
script=$(cd "$(dirname "$script")" && pwd)/$(basename "$script")
cache=${KERNEL_CACHE:-$repo/build/kernel-cache}

version=$(bash "$repo/scripts/kernel/fetch.sh" "$cache")
kroot=$cache/$version
initrd=$cache/initramfs-$version.cpio.gz
# Built again when its inputs changed.
if [ ! -f "$initrd" ] || [ -n "$(find "$repo/scripts/kernel" -newer "$initrd" -type f)" ]; then
  bash "$repo/scripts/kernel/initramfs.sh" "$kroot" "$version" "$initrd"
fi

# KVM only where a normal module is loaded and a guest really starts; these
# machines' /dev/kvm may take an ordinary kernel and never run it.
accel=tcg,thread=multi
if [ "${KERNEL_KVM:-0}" = 1 ] && [ -w /dev/kvm ] && grep -qw -e kvm_intel -e kvm_amd /proc/modules 2>/dev/null; then
  accel=kvm
fi

rm -f "$out/guest-status"
qemu-system-x86_64 -accel "$accel" -smp 2 -m "${GUEST_MEMORY:-1536}" -cpu max,-smap \
  -kernel "$kroot/boot/vmlinuz-$version" -initrd "$initrd" \
  -append "console=ttyS0 panic=-1 loglevel=4 lumora.out=$out lumora.run=$script lumora.repo=$repo" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$repo,mount_tag=repo,security_model=none,readonly=on,multidevs=remap" \
  -virtfs "local,path=$out,mount_tag=out,security_model=none" \
  -display none -monitor none -serial "file:$out/console.log" -no-reboot \
  >"$out/qemu.log" 2>&1 &
qemu=$!
trap 'stop_pid "$qemu"' EXIT

started=$SECONDS
while kill -0 "$qemu" 2>/dev/null; do
  if [ $((SECONDS - started)) -ge "$timeout" ]; then
    echo "boot.sh: the guest still ran after $timeout s; stopped" >&2
    stop_pid "$qemu"
    exit 1
  fi
  sleep 1
done
wait "$qemu" 2>/dev/null || true
trap - EXIT
if [ ! -f "$out/guest-status" ]; then
  echo "boot.sh: the guest ended without the test script's status (see $out/console.log)" >&2
  exit 1
fi
exit "$(cat "$out/guest-status")"
