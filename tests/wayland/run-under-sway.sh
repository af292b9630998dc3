#!/usr/bin/env bash
# Runs a test program under Sway's headless backend (wlroots, which keeps
# popups on the output) with Qt's Wayland platform. Exit 77 (skipped) where
# sway or Qt's Wayland plugin is missing. Sway refuses to run as root: under
# root it runs as nobody in a runtime folder nobody owns. The program gets
# SWAYSOCK, so it can ask swaymsg and grim what is on the output.
# Usage: tests/wayland/run-under-sway.sh PROGRAM [ARG...]
set -euo pipefail
command -v sway >/dev/null 2>&1 || { echo "sway is not installed"; exit 77; }
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    { echo "qt6-wayland is not installed"; exit 77; }

runtime=$(mktemp -d)
chmod 700 "$runtime"
sway_pid=""
cleanup() {
    [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT
printf 'output HEADLESS-1 resolution 1280x720\n' >"$runtime/config"
as_sway=()
if [ "$(id -u)" = 0 ]; then
    chown 65534:65534 "$runtime" "$runtime/config"
    as_sway=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
env -u WAYLAND_DISPLAY -u DISPLAY XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_sway[@]}" sway -c "$runtime/config" \
    >"$runtime/sway.log" 2>&1 &
sway_pid=$!
socket=""
for _ in $(seq 150); do
    socket=$(cd "$runtime" && ls wayland-* 2>/dev/null | grep -v lock | head -n1 || true)
    [ -n "$socket" ] && [ -S "$runtime/$socket" ] && break
    sleep 0.1
done
[ -n "$socket" ] || { cat "$runtime/sway.log"; echo "sway did not start"; exit 1; }
# The IPC socket, for swaymsg: where the compositor put the windows.
ipc=""
for _ in $(seq 50); do
    ipc=$(ls "$runtime"/sway-ipc.*.sock 2>/dev/null | head -n1 || true)
    [ -n "$ipc" ] && break
    sleep 0.1
done

export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp"
status=0
XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc" QT_QPA_PLATFORM=wayland \
    timeout -k 5 60 "$@" || status=$?
exit $status
