#!/usr/bin/env bash
# Application rules on Windows, under wine on Xvfb with openbox, the Linux
# virtual mouse over TCP: with a rule for notepad.exe, `pelorixctl.exe run`
# and then pelorix.exe upload that rule's profile when notepad comes to the
# front, and the hand-chosen one again when regedit (no rule) does. The
# profiles are told apart on the wire by their DPI level (07 09 <level>).
# Usage: app-rules-test.sh WINDOWS_BUILD LINUX_BUILD
# One wine prefix per run, made here and removed at the end. Every wait is bounded.
set -euo pipefail
win=$(realpath "$1")
linux=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/../..")
source "$source_dir/tests/xvfb.sh"

for tool in wine openbox xdotool; do
    command -v $tool >/dev/null || { echo "app-rules: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pelorix-app-rules.XXXXXX)
end_stage_on_exit "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
trap 'timeout 20 wineserver -k 2>/dev/null || true; end_stage' EXIT

start_xvfb "$work" 1024x768x24
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
say() { echo "app-rules: $*"; }
fail() { echo "app-rules: FAILED: $*" >&2; exit 1; }
# The DPI levels the mouse got after line $1 of its output, one a line.
levels_after() { tail -n +$(($1 + 1)) "$mouse_out" | sed -n 's/^07 09 \([0-9A-F]*\) .*/\1/p'; }
mark() { wc -l <"$mouse_out"; }

timeout 180 wineboot -i >"$work/wineboot.log" 2>&1 || fail "no wine prefix (wineboot)"
timeout 60 wineserver -w || true

port=$((20000 + RANDOM % 20000))
start_mouse() {  # NAME: a virtual mouse on the next port (tests/xvfb.sh)
    start_virtual_mouse "$linux/pelorix-virtual-mouse" "$work" "$1" || fail "no virtual mouse"
}

# Profile 1 (the hand choice) at DPI level 0, profile 3 at level 3, a rule
# that gives notepad.exe profile 3.
prog=$work/prog
mkdir -p "$prog"
sed -e 's/^CurConfig=.*/CurConfig=1/' \
    -e '/^\[Config1\]/,/^\[/ s/^DPI_LEVEL=.*/DPI_LEVEL=0/' \
    -e '/^\[Config3\]/,/^\[/ s/^DPI_LEVEL=.*/DPI_LEVEL=3/' \
    "$source_dir/resources/program/config.ini" >"$prog/config.ini"
printf '[AppProfiles]\nCount=1\nRule1=exe,3,notepad.exe\n' >>"$prog/config.ini"

# winemine in front first: the driver's start sees an application without a rule.
wine winemine >"$work/winemine.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
    mine=$(xdotool search --onlyvisible --name "WineMine" 2>/dev/null | head -1 || true)
    [ -n "$mine" ] && break
    sleep 0.1
done
[ -n "$mine" ] || fail "winemine shows no window"

# follow DRIVER_LOG NAME: notepad in front, then regedit; each is the right upload, none saved.
follow() {
    local log=$1 before
    cp "$prog/config.ini" "$work/config.before"
    before=$(mark)
    wine notepad >"$work/notepad.log" 2>&1 &
    notepad=$!
    pids+=($notepad)
    wait_for_line "$mouse_out" '^07 09 03' 30 ||
        fail "no upload of the rule's profile with notepad in front: $(cat "$log")"
    [ "$(levels_after "$before" | tr '\n' ' ')" = "03 " ] ||
        fail "the mouse got levels $(levels_after "$before" | tr '\n' ' ') instead of 03"
    say "$2: notepad in front uploaded profile 3"
    before=$(mark)
    wine regedit >"$work/other.log" 2>&1 &
    other=$!
    pids+=($other)
    for _ in $(seq 300); do
        [ -n "$(levels_after "$before")" ] && break
        sleep 0.1
    done
    [ "$(levels_after "$before" | tr '\n' ' ')" = "00 " ] ||
        fail "regedit in front: levels '$(levels_after "$before" | tr '\n' ' ')' instead of 00: $(cat "$log")"
    say "$2: regedit (no rule) in front uploaded profile 1 again"
    cmp -s "$prog/config.ini" "$work/config.before" || fail "$2: a rule's switch wrote config.ini"
    timeout 10 wine taskkill /f /im notepad.exe >/dev/null 2>&1 || true
    timeout 10 wine taskkill /f /im regedit.exe >/dev/null 2>&1 || true
    kill "$notepad" "$other" 2>/dev/null || true
}

# 1. pelorixctl.exe run.
start_mouse run-mouse
wine "$win/pelorixctl.exe" run --settings "Z:$prog/config.ini" --virtual-mouse "$mouse_at" \
    >"$work/run.log" 2>&1 &
pids+=($!)
wait_for_line "$work/run.log" 'Uploaded profile 1 to' 60 || fail "run did not upload: $(cat "$work/run.log")"
sleep 0.5  # the settle time of the first report passes
follow "$work/run.log" "pelorixctl run"
grep -q 'Uploaded profile 3 for notepad.exe, which is in front.' "$work/run.log" ||
    fail "run did not say which rule chose the profile: $(cat "$work/run.log")"
driver=$(pgrep -f "pelorixctl.exe run --settings Z:$prog" | head -1)
[ -n "$driver" ] && kill -INT "$driver"
wait_for_line "$work/run.log" 'Stopped' 20 || fail "run did not stop: $(cat "$work/run.log")"
for _ in $(seq 100); do pgrep -f "pelorixctl.exe run --settings Z:$prog" >/dev/null || break; sleep 0.1; done
echo unplug >&"$mouse_fd"

# 2. pelorix.exe, the window, through the same host.
cp "$win/pelorix.exe" "$prog/"
cp -r "$linux/skins" "$prog/"
start_mouse window-mouse
wine "$prog/pelorix.exe" -HIDE --virtual-mouse "$mouse_at" >"$work/window.log" 2>&1 &
pids+=($!)
wait_for_line "$mouse_out" '^07 09 00' 60 || fail "the window did not upload: $(cat "$work/window.log")"
sleep 0.8
follow "$work/window.log" "pelorix.exe"
timeout 10 wine taskkill /im pelorix.exe >/dev/null 2>&1 || true
say "passed"
