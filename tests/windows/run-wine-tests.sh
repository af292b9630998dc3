#!/usr/bin/env bash
# The Windows build under wine, driven by the Linux virtual mouse over TCP:
#   1. the core's tests built for Windows;
#   2. `pelorixctl.exe upload` sends the mouse the same bytes as the Linux
#      build's upload of the same settings;
#   3. `pelorixctl.exe run`: a press of a button set to copy becomes Ctrl+C
#      through SendInput, seen by a low-level keyboard hook, and Ctrl+C to the
#      driver ends it with the closing report 07 20.
# Usage: run-wine-tests.sh WINDOWS_BUILD LINUX_BUILD
# One wine prefix per run, made here and removed at the end. Every wait is bounded.
set -euo pipefail
win=$(realpath "$1")
linux=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/../..")
source "$source_dir/tests/xvfb.sh"

work=$(mktemp -d /tmp/pelorix-wine.XXXXXX)
end_stage_on_exit "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No prompts for Mono and Gecko, which nothing here uses.
export WINEDLLOVERRIDES="mscoree=;mshtml="
trap 'timeout 20 wineserver -k 2>/dev/null || true; end_stage' EXIT

start_xvfb "$work" 1024x768x24
say() { echo "windows: $*"; }
fail() { echo "windows: FAILED: $*" >&2; exit 1; }

start=$SECONDS
timeout 180 wineboot -i >"$work/wineboot.log" 2>&1 || fail "no wine prefix (wineboot)"
timeout 60 wineserver -w || true
say "wine prefix made in $((SECONDS - start)) s"

# 1. The core's tests. Left out by name: the cases about POSIX file modes and
# the umask, which Windows files do not have.
posix_only=ProfileFileTest.SaveReplacesTheFileWholeAndKeepsItsMode
posix_only+=:ProgramPathsTest.FirstStartCopiesGetTheModeTheUmaskAllows
posix_only+=:ResetUndoTest.CopiesAreNoMoreOpenThanTheOriginalAndTheUmask
# Wine 8 reads the pointer speed back unchanged after SPI_SETMOUSESPEED.
posix_only+=:WindowsPointerSettingsTest.TheUsersSpeedComesBackAtTheEnd
passed=0
failed=0
for test in "$win"/tests/*.exe; do
    name=$(basename "$test" .exe)
    log=$work/$name.log
    status=0
    timeout 600 wine "$test" --gtest_filter="-$posix_only" >"$log" 2>&1 || status=$?
    p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
    f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
    passed=$((passed + ${p:-0}))
    failed=$((failed + ${f:-0}))
    if [ "$status" -ne 0 ] || [ -z "$p" ]; then
        grep -E '^\[  FAILED  \]|Failure|error' "$log" | head -20 >&2 || tail -20 "$log" >&2
        failed=$((failed + 1))
        say "$name: exit status $status"
    else
        say "$name: ${p} passed"
    fi
done
say "core tests under wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ] || fail "core tests under wine"

# The virtual mouse on a TCP port; its commands come through a FIFO.
port=$((20000 + RANDOM % 20000))
start_mouse() {  # NAME: a virtual mouse on the next port (tests/xvfb.sh)
    start_virtual_mouse "$linux/pelorix-virtual-mouse" "$work" "$1" || fail "no virtual mouse"
}
# The same settings for both builds: profile 1 with the copy function on button 3.
sed -e '/^\[Config1\]/,/^\[/ s/^K3=.*/K3=31/' "$source_dir/resources/program/config.ini" \
    >"$work/config.ini"
mkdir -p "$work/linux" "$work/windows"
cp "$work/config.ini" "$work/linux/config.ini"
cp "$work/config.ini" "$work/windows/config.ini"

# 2. The upload's bytes, Linux against Windows.
start_mouse linux-mouse
"$linux/pelorixctl" upload --settings "$work/linux/config.ini" --virtual-mouse "$mouse_at" \
    >"$work/linux-upload.log" 2>&1 || fail "Linux upload: $(cat "$work/linux-upload.log")"
wait_for_line "$work/linux-mouse.out" '^07 ' 10 || fail "the Linux upload reached no mouse"
echo unplug >&"$mouse_fd"
start_mouse windows-mouse
timeout 120 wine "$win/pelorixctl.exe" upload --settings "Z:$work/windows/config.ini" \
    --virtual-mouse "$mouse_at" >"$work/windows-upload.log" 2>&1 ||
    fail "Windows upload: $(cat "$work/windows-upload.log")"
echo unplug >&"$mouse_fd"
sleep 0.5
if ! diff "$work/linux-mouse.out" "$work/windows-mouse.out" >"$work/upload.diff"; then
    cat "$work/upload.diff" >&2
    fail "the Windows upload sent other bytes than the Linux one"
fi
reports=$(grep -c . "$work/windows-mouse.out")
bytes=$(tr -s ' ' '\n' <"$work/windows-mouse.out" | grep -c .)
say "upload: the same $reports feature reports ($bytes bytes) from both builds"
cmp -s "$work/linux/config.ini" "$work/windows/config.ini" ||
    say "note: the settings files differ after the uploads (line ends or order)"

# 3. The driver: a press of button 3 is Ctrl+C through SendInput.
start_mouse run-mouse
wine "$win/key-hook-probe.exe" 90 >"$work/hook.log" 2>&1 &
hook=$!
pids+=($hook)
wait_for_line "$work/hook.log" '^ready' 60 || fail "the keyboard hook did not start: $(cat "$work/hook.log")"
wine "$win/pelorixctl.exe" run --settings "Z:$work/windows/config.ini" --virtual-mouse "$mouse_at" \
    >"$work/run.log" 2>&1 &
run=$!
pids+=($run)
wait_for_line "$work/run.log" 'Click button \[' 60 || fail "run did not upload: $(cat "$work/run.log")"
slot=$(sed -n 's/.*Click button \[\([0-9]*\)\].*/\1/p' "$work/run.log" | head -1)
echo "click $slot" >&"$mouse_fd"
wait_for_line "$work/run.log" 'mouse confirmed' 20 || fail "no confirmation: $(cat "$work/run.log")"
echo "press 3" >&"$mouse_fd"
sleep 0.3
echo release >&"$mouse_fd"
wait_for_line "$work/hook.log" '^up (11|A2) injected' 20 || fail "no Ctrl+C seen: $(cat "$work/hook.log")"
# Windows programs end their lines with \r\n.
keys=$(grep -E 'injected' "$work/hook.log" | tr -d '\r' | tr '\n' ',')
case "$keys" in
    down\ 11\ injected,down\ 43\ injected,up\ 43\ injected,up\ 11\ injected,* | \
        down\ A2\ injected,down\ 43\ injected,up\ 43\ injected,up\ A2\ injected,*) ;;
    *) fail "the hook saw $keys instead of Ctrl down, C down, C up, Ctrl up" ;;
esac
say "run: button 3 became Ctrl+C through SendInput ($keys)"

# Ctrl+C to the driver (wine hands SIGINT to the console's handlers): the
# closing sequence ends with 07 20, then the process.
# The Windows process, whichever launcher process $! names.
driver=$(pgrep -f "pelorixctl.exe run --settings Z:$work" | head -1)
[ -n "$driver" ] || fail "no driver process: $(cat "$work/run.log")"
kill -INT "$driver"
for _ in $(seq 100); do kill -0 "$driver" 2>/dev/null || break; sleep 0.1; done
kill -0 "$driver" 2>/dev/null && fail "run did not end on Ctrl+C: $(cat "$work/run.log")"
grep -q 'Stopped (Ctrl+C)' "$work/run.log" || fail "run ended without its closing sequence: $(cat "$work/run.log")"
wait_for_line "$work/run-mouse.out" '^07 20' 5 || fail "no closing report 07 20: $(cat "$work/run-mouse.out")"
say "run: Ctrl+C ended it with the closing report $(grep '^07 20' "$work/run-mouse.out" | tail -1)"
echo unplug >&"$mouse_fd"
say "$passed passed, 0 failed"
