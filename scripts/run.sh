#!/usr/bin/env bash
# Starts Pelorix from a build folder: on the real mouse when one is plugged
# in, otherwise together with the virtual mouse, so every page can be tried
# without the hardware. Quiet unless --verbose: then the virtual mouse prints
# every report it receives and Pelorix its diagnostics.
# Usage: scripts/run.sh [--verbose] BUILD_DIR [pelorix options]
set -euo pipefail
verbose=()
if [ "${1:-}" = "--verbose" ]; then
    verbose=(--verbose)
    shift
fi
build=$(cd "$1" && pwd)
shift

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display for Pelorix's window: start it from a desktop session, or try" \
        "\`xvfb-run make run\`." >&2
    exit 1
fi

# The mouse, by its USB id, as the kernel lists its HID nodes.
if grep -qsi '^HID_ID=0003:000018F8:00000F99$' /sys/class/hidraw/*/device/uevent; then
    exec "$build/pelorix" "${verbose[@]}" "$@"
fi

echo "No ZENKO Z910K found: starting Pelorix with the virtual mouse."
echo "Type commands for the mouse here (press N, release, click N, state, unplug)."
mouse_options=(--quiet)
[ ${#verbose[@]} -eq 0 ] || mouse_options=()
runtime=${XDG_RUNTIME_DIR:-/tmp}
socket=$(mktemp -u "$runtime/pelorix-virtual-mouse.XXXXXX")
# The mouse reads this terminal, so its commands can be typed while Pelorix
# runs; without a terminal it gets an input that never ends.
if [ -t 0 ]; then
    "$build/pelorix-virtual-mouse" "${mouse_options[@]}" "$socket" </dev/tty &
else
    # A pipe this script holds open: the mouse ends when the script does.
    fifo=$(mktemp -u "$runtime/pelorix-mouse-input.XXXXXX")
    mkfifo "$fifo"
    exec 3<>"$fifo"
    rm -f "$fifo"
    "$build/pelorix-virtual-mouse" "${mouse_options[@]}" "$socket" <&3 &
fi
mouse=$!
trap 'kill "$mouse" 2>/dev/null || true; rm -f "$socket"' EXIT
for _ in $(seq 50); do
    [ -S "$socket" ] && break
    sleep 0.1
done
"$build/pelorix" "${verbose[@]}" --virtual-mouse "$socket" "$@"
