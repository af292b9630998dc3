# Sourced by the test stages that need a virtual X server.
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
