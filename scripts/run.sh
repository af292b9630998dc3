#!/usr/bin/env bash
# Starts Pelorix from a build folder: on the real mouse when one is plugged
# in, otherwise together with the virtual mouse, so every page can be tried
# without the hardware. Usage: scripts/run.sh BUILD_DIR [pelorix options]
set -euo pipefail
build=$(cd "$1" && pwd)
shift

if "$build/pelorixctl" devices 2>/dev/null | grep -q usage_page; then
    exec "$build/pelorix" "$@"
fi

echo "No ZENKO Z910K found: starting Pelorix with the virtual mouse."
echo "Type commands for the mouse here (press N, release, click N, state, unplug)."
runtime=${XDG_RUNTIME_DIR:-/tmp}
socket=$(mktemp -u "$runtime/pelorix-virtual-mouse.XXXXXX")
# The mouse reads this terminal, so its commands can be typed while Pelorix
# runs; without a terminal it gets an input that never ends.
if [ -t 0 ]; then
    "$build/pelorix-virtual-mouse" "$socket" </dev/tty &
else
    # A pipe this script holds open: the mouse ends when the script does.
    fifo=$(mktemp -u "$runtime/pelorix-mouse-input.XXXXXX")
    mkfifo "$fifo"
    exec 3<>"$fifo"
    rm -f "$fifo"
    "$build/pelorix-virtual-mouse" "$socket" <&3 &
fi
mouse=$!
trap 'kill "$mouse" 2>/dev/null || true; rm -f "$socket"' EXIT
for _ in $(seq 50); do
    [ -S "$socket" ] && break
    sleep 0.1
done
"$build/pelorix" --virtual-mouse "$socket" "$@"
