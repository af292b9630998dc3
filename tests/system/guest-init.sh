#!/bin/busybox sh
# The guest's init: load the drivers, mount the host's root read-only, run the
# command that tests/system/run-in-vm.sh left in the results share, power off.
bb=/bin/busybox
say() { echo "pelorix-vm-init: $*"; }
$bb mount -t proc proc /proc
$bb mount -t sysfs sysfs /sys
$bb mount -t devtmpfs devtmpfs /dev
for m in $($bb cat /modules/order); do
    $bb insmod "/modules/$m.ko" || say "cannot load $m"
done
results=$($bb sed -n 's/.*pelorix\.results=\([^ ]*\).*/\1/p' /proc/cmdline)
opts=trans=virtio,version=9p2000.L,msize=262144
if $bb mount -t 9p -o "$opts,ro" hostroot /host; then
    $bb mount -t proc proc /host/proc
    $bb mount -t sysfs sysfs /host/sys
    $bb mount -t devtmpfs devtmpfs /host/dev
    $bb mount -t tmpfs tmpfs /host/run
    $bb mount -t tmpfs tmpfs /host/dev/shm 2>/dev/null
    if $bb mount -t 9p -o "$opts" results "/host$results"; then
        $bb chroot /host /bin/bash "$results/command.sh" </dev/null
        echo $? >"/host$results/exit-status"
        $bb sync
    else
        say "cannot mount the results share"
    fi
else
    say "cannot mount the host's root"
fi
$bb poweroff -f
