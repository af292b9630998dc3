#!/usr/bin/env bash
# Runs a command as root inside a small qemu guest that has the kernel HID
# stack this machine's kernel lacks (uhid, hidraw, uinput, evdev).
#
#   tests/system/run-in-vm.sh WORKDIR COMMAND [ARG...]
#
# The guest boots Debian's own kernel (fetched with apt-get download, cached in
# $PELORIX_VM_CACHE, default build/vm), mounts this machine's root file system
# read-only over 9p and chroots into it, so binaries built here run unchanged.
# COMMAND runs in WORKDIR with PELORIX_VM_RESULTS set to a writable folder
# shared with the host (also TMPDIR). The script's exit status is COMMAND's;
# a guest that does not boot or does not finish is a failure (status 3), never
# a skip.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 WORKDIR COMMAND [ARG...]" >&2
    exit 2
fi
workdir=$(cd "$1" && pwd)
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
cache=${PELORIX_VM_CACHE:-$root/build/vm}
timeout_s=${PELORIX_VM_TIMEOUT:-600}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

fail() {
    echo "run-in-vm: $*" >&2
    exit 3
}

for tool in qemu-system-x86_64 cpio gzip; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -x /bin/busybox ] || fail "/bin/busybox is missing (package busybox-static)"

# The kernel: the version behind Debian's linux-image-amd64.
package=$(apt-cache depends linux-image-amd64 2>/dev/null |
    awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
if [ -z "$package" ]; then
    apt-get update -qq >/dev/null 2>&1 || true
    package=$(apt-cache depends linux-image-amd64 2>/dev/null |
        awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
fi
[ -n "$package" ] || fail "cannot tell which kernel package linux-image-amd64 stands for"
version=${package#linux-image-}
kernel_dir=$cache/$version
if [ ! -f "$kernel_dir/vmlinuz" ]; then
    echo "run-in-vm: fetching $package" >&2
    rm -rf "$kernel_dir.tmp" && mkdir -p "$kernel_dir.tmp"
    (cd "$kernel_dir.tmp" && apt-get download "$package" >/dev/null 2>&1) ||
        fail "apt-get download $package failed"
    deb=$(ls "$kernel_dir.tmp"/*.deb)
    mods=./lib/modules/$version/kernel
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$kernel_dir.tmp" "./boot/vmlinuz-$version" \
        "$mods/drivers/hid" "$mods/drivers/virtio" "$mods/net/9p" "$mods/fs/9p" \
        "$mods/fs/netfs" "$mods/fs/fscache" "$mods/drivers/input/evdev.ko" \
        "$mods/drivers/input/misc/uinput.ko"
    mkdir -p "$kernel_dir.tmp/modules"
    for m in virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci 9pnet \
        9pnet_virtio netfs fscache 9p hid uhid hid-generic uinput evdev; do
        found=$(find "$kernel_dir.tmp/lib" -name "$m.ko" | head -n 1)
        [ -n "$found" ] || fail "module $m is not in $package"
        cp "$found" "$kernel_dir.tmp/modules/"
        echo "$m" >>"$kernel_dir.tmp/modules/order"
    done
    mv "$kernel_dir.tmp/boot/vmlinuz-$version" "$kernel_dir.tmp/vmlinuz"
    rm -rf "$kernel_dir.tmp/lib" "$kernel_dir.tmp/boot" "$deb"
    rm -rf "$kernel_dir" && mv "$kernel_dir.tmp" "$kernel_dir"
fi

# The initramfs: busybox, the modules, and an init that mounts the host's
# root, chroots, runs the command and powers off.
initrd=$cache/initrd-$version.gz
init_src=$root/tests/system/guest-init.sh
if [ ! -f "$initrd" ] || [ "$init_src" -nt "$initrd" ]; then
    staging=$(mktemp -d)
    mkdir -p "$staging"/{bin,dev,proc,sys,host,modules}
    cp /bin/busybox "$staging/bin/busybox"
    cp "$kernel_dir"/modules/* "$staging/modules/"
    cp "$init_src" "$staging/init"
    chmod +x "$staging/init"
    (cd "$staging" && find . | cpio -o -H newc --quiet | gzip -1) >"$initrd.tmp"
    mv "$initrd.tmp" "$initrd"
    rm -rf "$staging"
fi

results=$(mktemp -d "${TMPDIR:-/tmp}/pelorix-vm.XXXXXX")
trap 'rm -rf "$results"' EXIT
mkdir -p "$results/tmp"
{
    echo "cd $(printf '%q' "$workdir") || exit 125"
    echo "export PELORIX_VM_RESULTS=$(printf '%q' "$results") TMPDIR=$(printf '%q' "$results/tmp")"
    echo "export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root"
    printf 'exec'
    printf ' %q' "$@"
    echo
} >"$results/command.sh"

console=$results/console.log
started=$(date +%s)
set +e
timeout "$timeout_s" qemu-system-x86_64 -nographic -no-reboot -m 1024 -smp 2 \
    -accel tcg,thread=multi -cpu max -nic none \
    -kernel "$kernel_dir/vmlinuz" -initrd "$initrd" \
    -append "console=ttyS0 panic=-1 quiet pelorix.results=$results" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$results,mount_tag=results,security_model=none" \
    </dev/null >"$console" 2>&1
qemu_status=$?
set -e
# The guest's console carries the command's output.
sed -e 's/\r$//' -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$console" |
    grep -v -E '^c?(SeaBIOS|Booting from)|^c$|^\[ *[0-9]+\.[0-9]+\] reboot' || true
echo "run-in-vm: guest ran $(($(date +%s) - started)) s" >&2
if [ ! -f "$results/exit-status" ]; then
    echo "run-in-vm: the guest did not finish (qemu status $qemu_status); its console:" >&2
    tail -n 40 "$console" >&2
    exit 3
fi
if [ -n "${PELORIX_VM_KEEP:-}" ]; then
    mkdir -p "$PELORIX_VM_KEEP" && cp -r "$results"/. "$PELORIX_VM_KEEP"/
fi
exit "$(cat "$results/exit-status")"
