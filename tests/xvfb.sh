# Sourced by the test stages that need a virtual X server.
# end_stage_on_exit WORK: when the script ends, every process in the caller's
# pids is ended and waited for and WORK is removed.
end_stage_on_exit() {
    stage_work=$1
    pids=()
    trap end_stage EXIT
}
end_stage() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$stage_work"
}
# start_xvfb WORK SCREEN: starts Xvfb on a free display (SCREEN as WxHxD),
# adds it to the caller's pids, exports DISPLAY; fails after 10 s.
start_xvfb() {
    local work=$1 screen=$2
    Xvfb -displayfd 5 -screen 0 "$screen" -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
    if ! [ -s "$work/display" ]; then
        echo "Xvfb did not start" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    DISPLAY=":$(head -n1 "$work/display")"
    export DISPLAY
}

# wait_for_line FILE PATTERN SECONDS: until an extended regular expression
# matches a line of FILE (a program's output or log).
wait_for_line() {
    local file=$1 pattern=$2 seconds=$3
    for _ in $(seq $((seconds * 10))); do
        grep -Eq "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# start_virtual_mouse PROGRAM WORK NAME: the virtual mouse PROGRAM on the
# next TCP port after the caller's port, its commands written to mouse_fd
# (a FIFO, WORK/NAME.in), its reports in WORK/NAME.out; sets port, mouse_at,
# mouse_fd and mouse_out, adds it to pids; fails after 5 s without a listener.
start_virtual_mouse() {
    local program=$1 work=$2 name=$3
    port=$((port + 1))
    mkfifo "$work/$name.in"
    "$program" "tcp:127.0.0.1:$port" <"$work/$name.in" >"$work/$name.out" 2>"$work/$name.err" &
    pids+=($!)
    exec {mouse_fd}>"$work/$name.in"
    mouse_at=tcp:127.0.0.1:$port
    mouse_out=$work/$name.out
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
        sleep 0.1
    done
    echo "the virtual mouse does not listen on $mouse_at" >&2
    return 1
}
