#!/usr/bin/env bash
# Runs inside dbus-run-session (see run-atspi-test.sh). Every wait is bounded.
set -euo pipefail
build=$1
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/../xvfb.sh"
end_stage_on_exit "$work"

wait_for() {  # SECONDS COMMAND...: polls COMMAND until it succeeds
    local limit=$(($1 * 10)); shift
    for ((i = 0; i < limit; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "timed out waiting for: $*" >&2
    return 1
}

start_xvfb "$work" 1280x800x24

/usr/libexec/at-spi-bus-launcher --launch-immediately 2>"$work/atspi.log" &
pids+=($!)
wait_for 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress

# A program folder of its own, with the built skin.
program="$work/program"
mkdir -p "$program" "$work/run"
chmod 700 "$work/run"
cp "$build/pelorix" "$program/pelorix"
ln -s "$build/skins" "$program/skins"
# The shipped settings, not the build tree's: those are a developer's own once the program ran there.
cp "$here/../../resources/program/config.ini" "$program/config.ini"
socket="$work/mouse.sock"
# The virtual mouse ends at the end of its input: keep that open.
mkfifo "$work/hold"
exec 4<>"$work/hold"
"$build/pelorix-virtual-mouse" "$socket" <&4 >"$work/mouse.log" 2>&1 &
pids+=($!)
wait_for 10 test -S "$socket"

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 PELORIX_ALLOW_ROOT=1 \
    XDG_RUNTIME_DIR="$work/run" PELORIX_INJECTOR="log:$work/inject.log" XDG_CURRENT_DESKTOP= \
    "$program/pelorix" --virtual-mouse "$socket" >"$work/pelorix.log" 2>&1 &
pids+=($!)

if ! PELORIX_MOUSE_INPUT="$work/hold" timeout 90 /usr/bin/python3 "$here/atspi_check.py"; then
    echo "--- pelorix output" >&2
    cat "$work/pelorix.log" >&2
    exit 1
fi
