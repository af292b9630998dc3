#!/usr/bin/env bash
# The desktop stage: a virtual X server (Xvfb, 1280x900) with a window manager
# (openbox) and a tray host (trayer), then the real window's tests on it; and
# once more under a session bus for the status-notifier tray.
# Every wait is bounded; the servers end with the script.
# Usage: tests/desktop/run.sh BUILD_DIR [gtest options]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
start=$(date +%s)

work=$(mktemp -d "${TMPDIR:-/tmp}/pelorix-desktop.XXXXXX")
. "$(dirname "$(realpath "$0")")/../xvfb.sh"
end_stage_on_exit "$work"

# A scratch home, so the user's own settings and runtime folder stay out of it.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No session bus: the tray icon is then the X tray protocol's, as trayer hosts.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb PELORIX_ALLOW_ROOT=1 LANG=C.UTF-8

start_xvfb "$work" 1280x900x24

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# Output into a variable first: grep -q ending a pipe early fails it under pipefail.
has() { local out; out=$("$@" 2>/dev/null || true); [[ $out == *"$PATTERN"* ]]; }
PATTERN=window
for _ in $(seq 100); do has xprop -root _NET_SUPPORTING_WM_CHECK && break; sleep 0.05; done
trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true \
    --expand true --transparent false --tint 0x303030 >"$work/trayer.log" 2>&1 &
pids+=($!)
PATTERN='"panel": ("panel" "trayer")'
for _ in $(seq 100); do has xwininfo -root -tree && break; sleep 0.05; done
has xwininfo -root -tree || { echo "trayer did not start"; cat "$work/trayer.log"; exit 1; }

status=0
timeout -k 5 150 "$build/tests/desktop_tests" "$@" || status=$?

# Then what needs a session bus: the status-notifier tray (KDE, Xfce and
# other panels) with tests/sni_host as the host, which the test starts before
# its first icon, and the window as the one driver pelorixctl goes through.
# Runs with no filter given or one naming them.
run_sni=1
for arg in "$@"; do
    case $arg in --gtest_filter=*StatusNotifier* | --gtest_filter=*OneDriver*) run_sni=1 ;;
        --gtest_filter=*) run_sni=0 ;; esac
done
if [[ $run_sni == 1 ]]; then
    # One process each: the toolkit decides once per process where tray icons go.
    for filter in '*StatusNotifier*' '*OneDriver*'; do
        timeout -k 5 60 dbus-run-session -- "$build/tests/desktop_tests" \
            --gtest_filter="$filter" || status=$?
    done
fi
echo "desktop stage: $(( $(date +%s) - start )) s"
exit $status
