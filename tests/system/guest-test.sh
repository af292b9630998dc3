#!/usr/bin/env bash
# The system test that runs inside the guest, as root, on a real kernel HID
# stack: the virtual mouse as a uhid device, pelorixctl on hidapi and uinput,
# and the injected keys read back from the uinput device's event node.
#
#   guest-test.sh BUILD_DIR [RESULTS_DIR]
#
# RESULTS_DIR (default: $PELORIX_VM_RESULTS) must be writable; the logs, the
# settings folder and latency.txt go there. LATENCY_PRESSES (default 300) sets
# how many presses the latency measurement takes.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [RESULTS_DIR]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
out=${2:-${PELORIX_VM_RESULTS:-}}
if [ -z "$out" ]; then
    echo "usage: $0 BUILD_DIR [RESULTS_DIR] (or PELORIX_VM_RESULTS set)" >&2
    exit 2
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
presses=${LATENCY_PRESSES:-300}
# The pipes live in memory: a 9p share, as the results folder may be, holds no fifos.
fifos=$(mktemp -d /dev/shm/pelorix-guest-test.XXXXXX 2>/dev/null ||
    mktemp -d /run/pelorix-guest-test.XXXXXX 2>/dev/null || mktemp -d)

ctl=$build/pelorixctl
# The guest runs everything as root, on files in the host user's shared folder:
# root's refusal to write into another user's folder does not apply here.
export PELORIX_ALLOW_ROOT=1
# The drivers' lock of the mouse lives in the user's runtime folder, here in memory.
export XDG_RUNTIME_DIR=$fifos
input_name="Pelorix virtual input"
# Bounds of the waits, in seconds; the guest runs code several times slower.
start_wait=30
event_wait=10
# A gap this long in the key events means a macro has stopped.
quiet=0.3

# Key codes as evdev numbers them.
key_ctrl=29
key_c=46
key_a=30
key_shift=42
copy_keys=("key $key_ctrl down" "key $key_c down" "key $key_c up" "key $key_ctrl up")

passed=0
failed=0
mouse_pid=""
driver_pid=""
watch_pid=""
logind_pid=""
bus_pid=""

cleanup() {
    local status=$?
    local pid
    for pid in "$watch_pid" "$driver_pid" "$mouse_pid" "$logind_pid" "$bus_pid"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$fifos"
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        echo "FAIL: the test stopped unexpectedly (status $status)"
        failed=$((failed + 1))
    fi
    echo "$passed passed, $failed failed"
    if [ "$failed" -ne 0 ]; then
        exit 1
    fi
}
trap cleanup EXIT
# A write to a process that has gone must fail the step, not kill the script.
trap '' PIPE

pass() {
    echo "PASS: $*"
    passed=$((passed + 1))
}

# Stops the test: the failed step, then the files that tell why.
fail() {
    echo "FAIL: $1"
    failed=$((failed + 1))
    shift
    local file
    for file in "$@"; do
        if [ -s "$file" ]; then
            echo "--- ${file#"$out"/} (last lines)"
            tail -n 20 "$file"
        fi
    done
    exit 1
}

now_ms() {
    local t=${EPOCHREALTIME//[.,]/}
    NOW_MS=$((10#$t / 1000))
}

# wait_for_line FILE TEXT SECONDS [PID]: true once FILE has a line holding
# TEXT; false after SECONDS or once PID has exited without writing it.
wait_for_line() {
    local file=$1 text=$2 limit=$(($3 * 1000)) pid=${4:-}
    now_ms
    local deadline=$((NOW_MS + limit))
    while :; do
        if grep -qF -- "$text" "$file" 2>/dev/null; then
            return 0
        fi
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            grep -qF -- "$text" "$file" 2>/dev/null
            return
        fi
        now_ms
        if [ "$NOW_MS" -ge "$deadline" ]; then
            return 1
        fi
        sleep 0.05
    done
}

# wait_exit PID SECONDS: the process's exit status in EXIT_STATUS; false if it
# is still running after SECONDS.
wait_exit() {
    local pid=$1 limit=$(($2 * 1000))
    now_ms
    local deadline=$((NOW_MS + limit))
    while kill -0 "$pid" 2>/dev/null; do
        now_ms
        if [ "$NOW_MS" -ge "$deadline" ]; then
            return 1
        fi
        sleep 0.05
    done
    EXIT_STATUS=0
    wait "$pid" || EXIT_STATUS=$?
}

mouse() {
    if ! kill -0 "$mouse_pid" 2>/dev/null || ! echo "$*" >&3; then
        fail "the virtual mouse is gone before '$*'" "$mouse_err"
    fi
}

# next_key SECONDS: the watch's next line, logged, and without its time in
# KEY; false on a timeout or the end of the watch.
next_key() {
    local line
    if ! IFS= read -r -t "$1" -u 4 line; then
        return 1
    fi
    echo "$line" >>"$watch_log"
    KEY=${line% *}
}

# expect_keys WHAT KEY...: the next key events are exactly these.
expect_keys() {
    local what=$1 expected
    shift
    for expected in "$@"; do
        if ! next_key "$event_wait"; then
            fail "$what: no key event within ${event_wait}s (expected '$expected')" \
                "$watch_log" "$watch_err" "$driver_err"
        fi
        if [ "$KEY" != "$expected" ]; then
            fail "$what: got '$KEY', expected '$expected'" "$watch_log"
        fi
    done
}

# expect_quiet WHAT: no key event for the quiet time.
expect_quiet() {
    if next_key "$quiet"; then
        fail "$1: unexpected '$KEY'" "$watch_log"
    fi
}

set_profile_key() {
    sed -i "/^\[Config1\]/,/^\[/ s/^$1=.*/$1=$2/" "$settings"
}

# macro_value NAME EVENT...: a macro as the macro file stores it, played once;
# each EVENT is CODE:ACTION:DELAY_MS (action 1 press, 2 release).
# MACRO_REPEAT=N before it: played N times.
macro_value() {
    local name=$1 bytes=() i code action delay repeat=${MACRO_REPEAT:-0}
    shift
    for ((i = 0; i < 20; i++)); do
        if [ "$i" -lt "${#name}" ]; then
            bytes+=("$(printf '%d' "'${name:i:1}")" 0)
        else
            bytes+=(0 0)
        fi
    done
    if [ "$repeat" -gt 0 ]; then
        bytes+=(1 $((repeat & 255)) $((repeat >> 8)) "$#")
    else
        bytes+=(0 1 0 "$#")
    fi
    for ((i = 0; i < 255; i++)); do
        if [ "$#" -gt 0 ]; then
            IFS=: read -r code action delay <<<"$1"
            shift
            bytes+=("$code" "$action" $((delay & 255)) $((delay >> 8)))
        else
            bytes+=(0 0 0 0)
        fi
    done
    printf '%03d' "${bytes[@]}"
}

# add_macro VALUE: appends a macro to the macro file; its function code in MACRO_CODE.
add_macro() {
    local count
    count=$(sed -n 's/^macroNum=//p' "$macro_file" | tr -d '\r')
    sed -i "s/^macroNum=.*/macroNum=$((count + 1))/" "$macro_file"
    echo "$count=$1" >>"$macro_file"
    MACRO_CODE=$((41 + count))
}

# expect_nothing_held WHAT: the kernel holds no key or button down on the
# input device (its key state, read with EVIOCGKEY).
expect_nothing_held() {
    local state
    if ! state=$("$build/pelorix-evdev-watch" "$input_name" --held --timeout-ms \
        $((event_wait * 1000)) 2>>"$watch_err"); then
        fail "$1: cannot read the key state of \"$input_name\"" "$watch_err"
    fi
    if [ "$state" != held ]; then
        fail "$1: the input device still has keys down (${state#held })" "$watch_log"
    fi
}

# expect_stopped_at_release WHAT FIRST: the release of a button that plays a
# macro while held has just been sent. The release wakes the playback at once:
# after it come only the releases of what the macro held down at that moment,
# whatever the guest's speed, and then the kernel holds nothing down. The key
# events from line FIRST of the watch log on are split at the release
# report's time (the mouse and the watch share the monotonic clock), given the
# time the report takes to reach the driver: a step under way then may still
# land.
expect_stopped_at_release() {
    local what=$1 first=$2 deadline release_ns line code state found i
    local in_flight_ns=20000000 held=() before_release=() after=()
    # Events read later than they came are no failure; a playback that goes
    # on is, as its events leave no quiet gap.
    now_ms
    deadline=$((NOW_MS + 60000))
    while next_key "$quiet"; do
        now_ms
        if [ "$NOW_MS" -ge "$deadline" ]; then
            fail "$what: still playing 60s after the release" "$watch_log"
        fi
    done
    release_ns=$(awk '$1 == "input" && $2 == 0 {t = $3} END {print t}' "$mouse_err")
    # (Files, not process substitution: the guest has no /dev/fd.)
    tail -n +"$first" "$watch_log" |
        awk -v t="$((release_ns + in_flight_ns))" '$4 <= t {print $1, $2, $3}' \
            >"$fifos/before-release"
    tail -n +"$first" "$watch_log" |
        awk -v t="$((release_ns + in_flight_ns))" '$4 > t {print $1, $2, $3}' \
            >"$fifos/after-release"
    mapfile -t before_release <"$fifos/before-release"
    mapfile -t after <"$fifos/after-release"
    for line in "${before_release[@]}"; do
        read -r _ code state <<<"$line"
        if [ "$state" = down ]; then
            held+=("$code")
        else
            for i in "${!held[@]}"; do [ "${held[$i]}" = "$code" ] && unset 'held[i]'; done
        fi
    done
    for line in "${after[@]}"; do
        read -r _ code state <<<"$line"
        found=""
        for i in "${!held[@]}"; do [ "${held[$i]}" = "$code" ] && found=$i; done
        if [ "$state" != up ] || [ -z "$found" ]; then
            fail "$what: '$line' after the release is no release of a held key" "$watch_log"
        fi
        unset 'held[found]'
    done
    if [ "${#held[@]}" -ne 0 ]; then
        fail "$what: keys ${held[*]} still held after the release" "$watch_log"
    fi
    expect_nothing_held "$what, after the release"
}

# elapsed_ms SINCE_MS: milliseconds from SINCE_MS to now in ELAPSED_MS.
elapsed_ms() {
    now_ms
    ELAPSED_MS=$((NOW_MS - $1))
}

# start_session NAME: pelorixctl run on the settings, the watch on its input
# device, the upload checked against the mouse's log, and the start button
# clicked.
start_session() {
    local name=$1
    driver_out=$out/$name-run.out
    driver_err=$out/$name-run.err
    watch_log=$out/$name-evdev.txt
    watch_err=$out/$name-evdev.err
    local fifo=$fifos/$name-evdev
    : >"$watch_log"
    mkfifo "$fifo"

    "$ctl" reports --settings "$settings" --profile 1 | sed 's/$/ 00 00 00 00 00/' \
        >"$out/$name-expected-upload.txt"
    session_mouse_lines=$(wc -l <"$mouse_out")

    env -u PELORIX_INJECTOR -u PELORIX_VIRTUAL_MOUSE -u DISPLAY \
        DBUS_SESSION_BUS_ADDRESS= XDG_CURRENT_DESKTOP= \
        "$ctl" run --settings "$settings" >"$driver_out" 2>"$driver_err" &
    driver_pid=$!
    # Ends by itself when pelorixctl removes its input device.
    "$build/pelorix-evdev-watch" "$input_name" --timeout-ms 60000 >"$fifo" 2>"$watch_err" &
    watch_pid=$!
    exec 4<"$fifo"
    local line=""
    if ! IFS= read -r -t "$start_wait" -u 4 line || [ "$line" != "ready" ]; then
        fail "$name: no input device \"$input_name\" opened" "$watch_err" "$driver_out" \
            "$driver_err"
    fi

    if ! wait_for_line "$driver_out" "Click button [3]" "$start_wait" "$driver_pid"; then
        fail "$name: pelorixctl run asked for no click of button 3" "$driver_out" "$driver_err"
    fi
    tail -n +"$((session_mouse_lines + 1))" "$mouse_out" >"$out/$name-upload.txt"
    if ! diff "$out/$name-expected-upload.txt" "$out/$name-upload.txt" >"$out/$name-upload.diff"
    then
        fail "$name: the mouse received other reports than the upload's" "$out/$name-upload.diff"
    fi
    pass "$name: upload of $(wc -l <"$out/$name-upload.txt") reports, byte for byte"

    mouse click 3
    if ! wait_for_line "$driver_out" "The mouse confirmed" "$event_wait" "$driver_pid"; then
        fail "$name: no confirmation after the click of button 3" "$driver_out" "$driver_err"
    fi
    pass "$name: the mouse confirmed"
}

# stop_session NAME [LIMIT_MS [KEY...]]: SIGTERM ends pelorixctl run cleanly
# (within LIMIT_MS when given) and the mouse gets the closing report; the
# KEYs are the key events it must send on its way out.
stop_session() {
    local name=$1 limit_ms=${2:-} started
    shift $(($# > 1 ? 2 : 1))
    now_ms
    started=$NOW_MS
    kill -TERM "$driver_pid"
    if ! wait_exit "$driver_pid" "$start_wait"; then
        fail "$name: pelorixctl run still running ${start_wait}s after SIGTERM" "$driver_err"
    fi
    elapsed_ms "$started"
    driver_pid=""
    if [ -n "$limit_ms" ] && [ "$ELAPSED_MS" -gt "$limit_ms" ]; then
        fail "$name: pelorixctl run took ${ELAPSED_MS} ms to end after SIGTERM" "$driver_err"
    fi
    if [ "$EXIT_STATUS" -ne 0 ] || ! grep -qx "Stopped." "$driver_out"; then
        fail "$name: pelorixctl run stopped with status $EXIT_STATUS" "$driver_out" "$driver_err"
    fi
    if [ "$#" -gt 0 ]; then
        expect_keys "$name: on SIGTERM" "$@"
    fi
    # The mouse logs a report before it answers, so it is there by now.
    if ! tail -n +"$((session_mouse_lines + 1))" "$mouse_out" |
        grep -qx "07 20 00 00 00 00 00 00 00"; then
        fail "$name: no closing report after SIGTERM" "$mouse_out"
    fi
    if ! wait_exit "$watch_pid" "$event_wait"; then
        fail "$name: the watch did not end with its input device" "$watch_err"
    fi
    watch_pid=""
    exec 4<&-
    pass "$name: SIGTERM stops pelorixctl run with the closing report in ${ELAPSED_MS} ms"
}

# a. The mouse as a uhid device.
mouse_in=$fifos/mouse.in
mouse_out=$out/mouse.out
mouse_err=$out/mouse.err
mkfifo "$mouse_in"
"$build/pelorix-virtual-mouse" --uhid <"$mouse_in" >"$mouse_out" 2>"$mouse_err" &
mouse_pid=$!
exec 3>"$mouse_in"
if ! wait_for_line "$mouse_err" "uhid device created" "$start_wait" "$mouse_pid"; then
    fail "the virtual mouse made no uhid device" "$mouse_err"
fi
pass "virtual mouse created as a uhid device"

# b. Both vendor collections through hidapi, on one hidraw node. The node may
# follow the kernel's start message by a moment.
now_ms
deadline=$((NOW_MS + start_wait * 1000))
while :; do
    env -u PELORIX_VIRTUAL_MOUSE "$ctl" devices >"$out/devices.txt" 2>&1 || true
    input_node=$(awk '/usage_page=0xFF00 / && / input=8 / {print $1}' "$out/devices.txt")
    feature_node=$(awk '/usage_page=0xFF01 / && / feature=9$/ {print $1}' "$out/devices.txt")
    if [ -n "$input_node" ] && [ -n "$feature_node" ]; then
        break
    fi
    now_ms
    if [ "$NOW_MS" -ge "$deadline" ]; then
        fail "pelorixctl devices lists no input collection 0xFF00 (input=8) and feature" \
            "collection 0xFF01 (feature=9)" "$out/devices.txt"
    fi
    sleep 0.2
done
if [ "$input_node" != "$feature_node" ] || [[ "$input_node" != /dev/hidraw* ]]; then
    fail "the two collections are not on one hidraw node" "$out/devices.txt"
fi
pass "pelorixctl devices: 0xFF00 input=8 and 0xFF01 feature=9 on $input_node"

# c. Settings: slot 3 copies, slot 4 (device button 5) plays macro 0, Ctrl+C.
cfg=$out/cfg
settings=$cfg/config.ini
mkdir -p "$cfg"
# The shipped settings, not the build tree's: those are a developer's own once the program ran there.
cp "$(dirname "$(realpath "$0")")/../../resources/program/config.ini" "$settings"
cp "$build/skins/INI_EN/defMacro.dat" "$cfg/Macro_EN.dat"
macro_file=$cfg/Macro_EN.dat
# A press of A three times, then its release; and Ctrl+C with a 30 s pause
# while both keys are down.
add_macro "$(macro_value Repeat 65:1:5 65:1:5 65:1:5 65:2:5)"
repeat_code=$MACRO_CODE
add_macro "$(macro_value LongCopy 17:1:0 67:1:30000 67:2:0 17:2:0)"
long_code=$MACRO_CODE
# Shift pressed and never released, A typed 15 times: 16 downs and 15 ups, as
# the step editor accepts; played twice.
shift_left_down=(16:1:2)
for ((i = 0; i < 15; i++)); do
    shift_left_down+=(65:1:2 65:2:2)
done
add_macro "$(MACRO_REPEAT=2 macro_value ShiftLeftDown "${shift_left_down[@]}")"
shift_code=$MACRO_CODE
sed -i -e 's/^CurConfig=.*/CurConfig=1/' -e 's/^VER_SEL=.*/VER_SEL=1/' "$settings"
set_profile_key K3 31
set_profile_key K4 41
set_profile_key MACRO_MODE2 0
"$ctl" profile --settings "$settings" --profile 1 >"$out/profile.txt"
"$ctl" macros --file "$cfg/Macro_EN.dat" >"$out/macros.txt"
# `profile` prints a function's name beside its code ("K3=31 (Copy)").
if ! grep -qE '^K3=31( |$)' "$out/profile.txt" || ! grep -qE '^K4=41( |$)' "$out/profile.txt" ||
    ! grep -qx MACRO_MODE2=0 "$out/profile.txt"; then
    fail "the profile was not written as meant" "$out/profile.txt"
fi
if [ "$(sed -n '1,8p' "$out/macros.txt" | grep -v '^ ' | tr '\n' ' ')" != \
    "[0] Copy repeat=0 count=1 events=4 [↓]CONTROL [↓]C [↑]C [↑]CONTROL " ]; then
    fail "macro 0 of the macro file is not Ctrl+C played once" "$out/macros.txt"
fi
pass "settings: copy on slot 3, macro 0 (Ctrl+C) on slot 4"

# d, e. Upload, confirmation, and the copy button typing Ctrl+C through uinput.
start_session copy
mouse click 3
expect_keys "copy button" "${copy_keys[@]}"
pass "copy button: Ctrl down, C down, C up, Ctrl up read back from evdev"

# One driver per mouse: a second one on the same hidraw node is refused and sends nothing.
if env -u PELORIX_VIRTUAL_MOUSE timeout "$start_wait" "$ctl" run --settings "$settings" \
    >"$out/second-run.out" 2>"$out/second-run.err"; then
    fail "a second pelorixctl run beside the first started" "$out/second-run.out"
fi
if ! grep -q "the mouse is driven by pelorixctl run (process" "$out/second-run.err"; then
    fail "a second pelorixctl run did not say who drives the mouse" "$out/second-run.err"
fi
pass "a second pelorixctl run on $input_node is refused and names the first"

# f. Macro mode 0: one click plays the macro once.
mouse click 5
expect_keys "macro, mode 0" "${copy_keys[@]}"
expect_quiet "macro, mode 0, played more than once"
pass "macro, mode 0: one click plays macro 0 once"
stop_session copy

# f. Macro mode 1: repeats while the button is held, stops at its release.
set_profile_key MACRO_MODE2 1
set_profile_key K6 "$shift_code"
start_session held
mouse press 5
repetitions=3
for ((i = 1; i <= repetitions; i++)); do
    expect_keys "macro, mode 1, repetition $i" "${copy_keys[@]}"
done
mouse release
expect_stopped_at_release "macro, mode 1" 1
pass "macro, mode 1: $repetitions repetitions while held, stopped at the release"

# The macro that leaves Shift down, held into its second repetition (whose
# Shift press comes as a release and a press): nothing stays down after the
# release.
first=$(($(wc -l <"$watch_log") + 1))
mouse press 6
expect_keys "Shift left down, mode 1" "key $key_shift down"
for ((i = 1; i <= 15; i++)); do
    expect_keys "Shift left down, mode 1, A $i" "key $key_a down" "key $key_a up"
done
expect_keys "Shift left down, mode 1, second repetition" "key $key_shift up" \
    "key $key_shift down"
mouse release
expect_stopped_at_release "Shift left down, mode 1" "$first"
pass "macro leaving Shift down, mode 1: nothing stays down after the release"
stop_session held

# i. The kernel's key rules: a press of a key that is down is dropped, and
# keys left down stay down. Slot 3 mutes, slot 4 (button 5) presses A three
# times, slot 5 (button 4) holds Ctrl+C through a 30 s pause, slot 6 (button 6)
# plays the macro that leaves Shift down, twice.
key_mute=113
set_profile_key MACRO_MODE2 0
set_profile_key K3 26
set_profile_key K4 "$repeat_code"
set_profile_key K5 "$long_code"
set_profile_key K6 "$shift_code"
start_session keys
for i in 1 2 3; do
    mouse click 3
    expect_keys "mute, use $i" "key $key_mute down" "key $key_mute up"
done
expect_quiet "mute"
pass "mute: three uses give three press/release pairs"

mouse click 5
expect_keys "A down three times, then A up" "key $key_a down" "key $key_a up" \
    "key $key_a down" "key $key_a up" "key $key_a down" "key $key_a up"
expect_quiet "A down three times"
pass "macro A down x3, A up: three presses of A reach evdev"

mouse click 4
expect_keys "long Ctrl+C" "key $key_ctrl down" "key $key_c down"
mouse click 4
expect_keys "long Ctrl+C stopped by a second press" "key $key_c up" "key $key_ctrl up"
expect_quiet "long Ctrl+C stopped"
expect_nothing_held "long Ctrl+C stopped"
pass "long Ctrl+C stopped by a second press: C and Ctrl released"

# 16 downs, 15 ups, twice: the second Shift press comes as a release and a
# press, and the end of the playback releases Shift.
mouse click 6
for repetition in 1 2; do
    if [ "$repetition" -eq 1 ]; then
        expect_keys "Shift left down, repetition 1" "key $key_shift down"
    else
        expect_keys "Shift left down, repetition 2" "key $key_shift up" "key $key_shift down"
    fi
    for ((i = 1; i <= 15; i++)); do
        expect_keys "Shift left down, repetition $repetition, A $i" "key $key_a down" \
            "key $key_a up"
    done
done
expect_keys "Shift left down, at its end" "key $key_shift up"
expect_quiet "Shift left down, after its end"
expect_nothing_held "Shift left down, after its end"
pass "macro of 16 downs and 15 ups, played twice: Shift released at its end, nothing down"

# SIGTERM in the middle of the 30 s pause.
mouse click 4
expect_keys "long Ctrl+C before SIGTERM" "key $key_ctrl down" "key $key_c down"
# The closing report is a round trip through uhid, slow in an emulated guest;
# the bound shows that the 30 s pause is not waited for.
stop_session keys 5000 "key $key_c up" "key $key_ctrl up"
set_profile_key K3 31

# j. A switch to another user's session. The guest runs no systemd, so no
# logind: a stand-in logind on a bus of its own plays it. What the macro holds
# is released on the device node at the switch, nothing reaches the node while
# the session is in the background, and keys come again once it is in front.
bus_out=$out/session-bus.out
logind_out=$out/logind.out
logind_in=$fifos/logind.in
dbus-daemon --session --nofork --address="unix:path=$fifos/bus" --print-address=1 \
    >"$bus_out" 2>"$out/session-bus.err" &
bus_pid=$!
if ! wait_for_line "$bus_out" "unix:" "$start_wait" "$bus_pid"; then
    fail "the stand-in system bus did not start" "$out/session-bus.err"
fi
mkfifo "$logind_in"
"$build/pelorix-fake-logind" "$(head -n 1 "$bus_out")" <"$logind_in" >"$logind_out" \
    2>"$out/logind.err" &
logind_pid=$!
exec 5>"$logind_in"
if ! wait_for_line "$logind_out" "ready" "$start_wait" "$logind_pid"; then
    fail "the stand-in logind did not start" "$logind_out" "$out/logind.err"
fi
# logind SESSION 0|1: the session's Active property changes.
logind() {
    local oks
    oks=$(grep -c '^ok$' "$logind_out" || true)
    echo "active $1 $2" >&5
    now_ms
    local deadline=$((NOW_MS + event_wait * 1000))
    while [ "$(grep -c '^ok$' "$logind_out" || true)" -le "$oks" ]; do
        now_ms
        if [ "$NOW_MS" -ge "$deadline" ]; then
            fail "the stand-in logind did not take 'active $1 $2'" "$logind_out"
        fi
        sleep 0.05
    done
}
export DBUS_SYSTEM_BUS_ADDRESS XDG_SESSION_ID=c1
DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$bus_out")
start_session switch
unset DBUS_SYSTEM_BUS_ADDRESS XDG_SESSION_ID
if ! wait_for_line "$logind_out" "call GetSession c1" "$start_wait" "$driver_pid"; then
    fail "switch: pelorixctl run did not look its session up" "$logind_out" "$driver_err"
fi
mouse click 4
expect_keys "switch: long Ctrl+C in front" "key $key_ctrl down" "key $key_c down"
logind c1 0
expect_keys "switch: to the background" "key $key_ctrl up" "key $key_c up"
expect_nothing_held "switch: in the background"
if ! wait_for_line "$driver_err" "keys and clicks paused" "$event_wait" "$driver_pid"; then
    fail "switch: pelorixctl run did not say that it pauses" "$driver_err"
fi
pass "switch to the background: Ctrl and C released on the device node, the pause said"
# The second click ends the macro; a press while it ends would be dropped
# anyway, so the copy click waits a moment.
mouse click 4
sleep 1
mouse click 3
if next_key 3; then
    fail "switch: '$KEY' reached the device node in the background" "$watch_log"
fi
pass "switch: a copy click in the background sends nothing to the device node"
logind c1 1
if ! wait_for_line "$driver_err" "keys and clicks resumed" "$event_wait" "$driver_pid"; then
    fail "switch: pelorixctl run did not say that it resumes" "$driver_err"
fi
mouse click 3
expect_keys "switch: copy in front again" "${copy_keys[@]}"
pass "switch back to the front: the copy button types Ctrl+C again"
stop_session switch
exec 5>&-
for pid in "$logind_pid" "$bus_pid"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
logind_pid=""
bus_pid=""

# h. Latency from the uhid input report to the key event on evdev.
set_profile_key MACRO_MODE2 0
mouse_err_lines=$(wc -l <"$mouse_err")
start_session latency
for ((i = 1; i <= presses; i++)); do
    mouse click 3
    expect_keys "latency press $i" "${copy_keys[@]}"
done
press_code=$((240 + 3))
# Each press report's time paired with the next Ctrl press on evdev.
{
    tail -n +"$((mouse_err_lines + 1))" "$mouse_err" |
        awk -v code="$press_code" '$1 == "input" && $2 == code {print $3, "report"}'
    awk -v ctrl="$key_ctrl" '$1 == "key" && $2 == ctrl && $3 == "down" {print $4, "key"}' \
        "$watch_log"
} | sort -n -k1,1 |
    awk '$2 == "report" {sent = $1; next}
         $2 == "key" && sent != "" {printf "%.0f\n", ($1 - sent) / 1000; sent = ""}' |
    sort -n >"$out/latency-samples.txt"
n=$(wc -l <"$out/latency-samples.txt")
if [ "$n" -ne "$presses" ]; then
    fail "latency: $n pairs of report and key for $presses presses" "$out/latency-samples.txt"
fi
# Nearest rank.
median=$(sed -n "$(((n + 1) / 2))p" "$out/latency-samples.txt")
p99=$(sed -n "$(((99 * n + 99) / 100))p" "$out/latency-samples.txt")
result="latency uhid->evdev median_us=$median p99_us=$p99 n=$n"
echo "$result" | tee "$out/latency.txt"
pass "latency measured over $n presses"

# g. Removing the device ends pelorixctl run, even in a 30 s macro pause, and
# lets go of the keys the macro holds.
mouse click 4
expect_keys "long Ctrl+C before the unplug" "key $key_ctrl down" "key $key_c down"
now_ms
unplugged=$NOW_MS
mouse unplug
if ! wait_exit "$driver_pid" "$start_wait"; then
    fail "pelorixctl run still running ${start_wait}s after the unplug" "$driver_out" \
        "$driver_err"
fi
elapsed_ms "$unplugged"
driver_pid=""
if [ "$ELAPSED_MS" -gt 1000 ]; then
    fail "pelorixctl run took ${ELAPSED_MS} ms to end after the unplug in a pause" "$driver_err"
fi
expect_keys "unplug in the pause" "key $key_c up" "key $key_ctrl up"
pass "unplug in a 30 s pause: pelorixctl run ends in ${ELAPSED_MS} ms, Ctrl and C released"
if [ "$EXIT_STATUS" -ne 0 ] || ! grep -qx "The mouse was removed." "$driver_out"; then
    fail "pelorixctl run after the unplug: status $EXIT_STATUS" "$driver_out" "$driver_err"
fi
if ! wait_exit "$mouse_pid" "$event_wait" || [ "$EXIT_STATUS" -ne 0 ]; then
    fail "the virtual mouse did not exit cleanly after unplug" "$mouse_err"
fi
mouse_pid=""
exec 3>&-
pass "unplug: pelorixctl run says the mouse was removed and exits 0"
