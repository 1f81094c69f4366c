#!/usr/bin/env bash
# Builds the guest's initramfs: the static busybox, the modules a USB-MIDI
# gadget on the dummy controller needs (with their dependencies, in load
# order) and the init that mounts the machine's root read-only over 9p.
#   bash scripts/kernel/initramfs.sh KERNEL_ROOT VERSION OUT.cpio.gz
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
root=$(cd "$1" && pwd)
version=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)

modules=(
  virtio_pci 9pnet_virtio 9p
  configfs dummy_hcd libcomposite usb_f_midi
  snd-rawmidi snd-seq snd-seq-midi snd-usb-audio
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{bin,dev,proc,sys,newroot,modules}
cp /bin/busybox "$work/bin/busybox"
cp "$here/init" "$work/init"
chmod +x "$work/init"

# modprobe prints each module's dependencies first; the first mention of a
# file is its place in the load order.
: >"$work/modules/order"
declare -A seen=()
for m in "${modules[@]}"; do
  while read -r verb file _; do
    [ "$verb" = insmod ] || continue
    [ -n "${seen[$file]:-}" ] && continue
    seen[$file]=1
    name=$(basename "$file")
    cp "$file" "$work/modules/$name"
    echo "$name" >>"$work/modules/order"
  done < <(modprobe -d "$root" -S "$version" --show-depends "$m")
done

( cd "$work" && find . -print0 | cpio --null -o -H newc --quiet ) | gzip -1 >"$out"
