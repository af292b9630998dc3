# shellcheck shell=bash
# Sourced by run.sh inside a shell's private session bus: starts the shell,
# loads Pelorix's extension or script from the scratch install, and runs the
# focus test. Every wait is bounded; what this starts ends with it.

prefix="" dir="" pids=()

# wait_until SECONDS COMMAND...: true as soon as COMMAND succeeds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

skip() {
    echo "skipped: $*"
    exit 77
}

fail() {
    echo "FAILED: $*" >&2
    # What the screen showed then, where the shell is up.
    [[ -n ${WAYLAND_DISPLAY:-} ]] && take_screenshot failure
    exit 1
}

end_session() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

# A fresh home and runtime folder for the shell and everything under it.
use_scratch_home() {
    export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CACHE_HOME="$HOME/.cache"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    # The scratch install first: GNOME looks for system extensions there.
    export XDG_DATA_DIRS="$prefix/share:/usr/local/share:/usr/share"
    export XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=wayland
    unset DISPLAY WAYLAND_DISPLAY
}

shell_extension_state() {
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Extensions.GetExtensionInfo "$1"
}

start_gnome() {
    command -v gnome-shell >/dev/null || skip "gnome-shell is not installed"
    export XDG_CURRENT_DESKTOP=GNOME
    # No Xwayland: the clients are Wayland clients, and Xwayland would want a
    # /tmp/.X11-unix of its own.
    gnome-shell --headless --virtual-monitor 1280x800 --wayland --no-x11 \
        >"$dir/gnome-shell.log" 2>&1 &
    pids+=($!)
    wait_until 90 shell_extension_state "$uuid" || skip "gnome-shell did not start"
    [[ -S $XDG_RUNTIME_DIR/wayland-0 ]] || skip "gnome-shell made no Wayland display"
    export WAYLAND_DISPLAY=wayland-0
    echo "gnome-shell $(gnome-shell --version | awk '{print $3}') up"

    # Without the extension running the window says how to enable it.
    local hint
    hint=$("$work/bin/pelorix-gnome-hint-check" 2>"$dir/hint.log")
    [[ $hint == *"gnome-extensions enable $uuid"* ]] ||
        fail "the window's hint without the extension: '$hint' ($(shell_extension_state "$uuid"))"
    gnome-extensions enable "$uuid"
    has_state_1() { [[ $(shell_extension_state "$uuid") == *"'state': <1.0>"* ]]; }
    wait_until 30 has_state_1 ||
        fail "the extension does not run: $(shell_extension_state "$uuid")" \
            "$(grep -i -E "js error|pelorix" "$dir/gnome-shell.log")"
    hint=$("$work/bin/pelorix-gnome-hint-check")
    [[ -z $hint ]] || fail "the window still hints with the extension running: '$hint'"
    echo "extension $uuid enabled; the window's hint came and went"
    # GNOME starts in the overview, where a new window does not take the focus.
    overview_hidden() {
        gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
            --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>' &&
            [[ $(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
                --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive) == \
                "(<false>,)" ]]
    }
    wait_until 30 overview_hidden || fail "the overview stays"
}

start_kwin() {
    [[ -x $work/bin/kwin_wayland ]] || skip "kwin_wayland is not installed"
    command -v kpackagetool5 >/dev/null || skip "kpackagetool5 is not installed"
    kpackagetool5 --type KWin/Script --install "$prefix/share/pelorix/kwin/pelorix-focus" \
        >"$dir/kpackagetool.log" 2>&1 || fail "kpackagetool5 did not install the script"
    printf '[Plugins]\npelorix-focusEnabled=true\n' >"$XDG_CONFIG_HOME/kwinrc"
    export XDG_CURRENT_DESKTOP=KDE
    # KWin gives screenshots to programs whose desktop file asks for them.
    mkdir -p "$XDG_DATA_HOME/applications"
    printf '[Desktop Entry]\nType=Application\nName=Screenshot\nExec=%s\nNoDisplay=true\n%s\n' \
        "$(command -v gjs)" "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2" \
        >"$XDG_DATA_HOME/applications/pelorix-test-screenshot.desktop"
    "$work/bin/kwin_wayland" --virtual --width 1280 --height 800 --socket wayland-kwin \
        >"$dir/kwin.log" 2>&1 &
    pids+=($!)
    script_loaded() {
        [[ $(gdbus call --session --dest org.kde.KWin --object-path /Scripting \
            --method org.kde.kwin.Scripting.isScriptLoaded pelorix-focus) == "(true,)" ]]
    }
    wait_until 90 test -S "$XDG_RUNTIME_DIR/wayland-kwin" || skip "kwin_wayland did not start"
    export WAYLAND_DISPLAY=wayland-kwin
    wait_until 30 script_loaded || fail "KWin did not load the pelorix-focus script"
    echo "kwin_wayland $("$work/bin/kwin_wayland" --version | awk '{print $2}') up, script loaded"
}

# The profile a fire report shows: FIRE_TIME / 8 of profile N, as the report's hex.
fire_of_profile() {
    awk -F= -v section="[Config$1]" '
        $0 == section { inside = 1; next }
        /^\[/ { inside = 0 }
        inside && $1 == "FIRE_TIME" { printf "%02X\n", int($2 / 8) }' "$settings"
}

# upload_after TIME FIRE: the time of the first fire report FIRE after TIME
# in the mouse's log; fails when there is none.
upload_after() {
    awk -v after="$1" -v fire="$2" '
        $1 > after && $2 == "07" && $3 == "12" && $4 == fire { print $1; found = 1; exit }
        END { exit !found }' "$dir/mouse.log"
}

# The last "focused" time of a client after TIME.
focused_after() {
    awk -v after="$2" '$1 == "focused" && $2 > after { t = $2 } END { if (t) print t; else exit 1 }' \
        "$dir/client-$1.log"
}

start_client() {
    local name=$1 program=$2 app_id=$3 colour=$4
    "$work/bin/$program" "$app_id" "$colour" >"$dir/client-$name.log" 2>&1 &
    client_pid[$name]=$!
    pids+=($!)
}

latencies=()
# expect_switch WHAT CLIENT SINCE FIRE [FROM]: after SINCE the client got the
# focus and the mouse the profile with FIRE, within 1 s of FROM: SINCE
# itself (a window closed), else the client's focus (a window opened; the
# shell may have moved the focus and Pelorix switched before a busy client
# noticed, which counts as 0).
expect_switch() {
    local what=$1 client=$2 since=$3 fire=$4 from=${5:-} focused uploaded ms
    wait_until 30 focused_after "$client" "$since" || fail "$what: $client never got the focus"
    focused=$(focused_after "$client" "$since")
    wait_until 3 upload_after "$since" "$fire" ||
        fail "$what: no upload of fire $fire after $since"
    uploaded=$(upload_after "$since" "$fire")
    ms=$(awk -v a="${from:-$focused}" -v b="$uploaded" 'BEGIN { d = (b - a) * 1000; printf "%d", (d > 0 ? d : 0) }')
    echo "$what: profile reached the mouse $ms ms after the focus change"
    ((ms <= 1000)) || fail "$what: $ms ms, more than 1 s"
    latencies+=("$ms")
}

take_screenshot() {
    local file=$dir/$1.png
    case $shell in
        gnome) gjs "$work/bin/gnome-screenshot.js" "$file" >>"$dir/screenshot.log" 2>&1 ;;
        kwin) gjs "$work/bin/kwin-screenshot.js" "$file" >>"$dir/screenshot.log" 2>&1 ;;
    esac || echo "no screenshot on $shell (see screenshot.log)"
}

run_session() {
    shell=$1 work=$2
    prefix=$work/prefix dir=$work/$shell
    trap end_session EXIT
    trap 'exit 143' TERM INT
    use_scratch_home
    local extension_dir
    extension_dir=$(echo "$prefix"/share/gnome-shell/extensions/*/)
    uuid=$(basename "$extension_dir")
    grep -q "\"uuid\": \"$uuid\"" "$extension_dir/metadata.json" ||
        fail "the extension is installed under $uuid, not under its uuid"
    "start_$shell"

    # Settings with two rules; profile 1 is the hand choice.
    settings=$XDG_CONFIG_HOME/pelorix/config.ini
    mkdir -p "$(dirname "$settings")"
    { cat "$prefix/share/pelorix/config.ini"
      printf '\n[AppProfiles]\nCount=2\nRule1=class,3,pelorix-test-ruled\n'
      printf 'Rule2=exe,4,pelorix-focus-by-exe\n'; } >"$settings"
    local hand ruled by_exe
    hand=$(fire_of_profile 1) ruled=$(fire_of_profile 3) by_exe=$(fire_of_profile 4)
    [[ $hand != "$ruled" && $hand != "$by_exe" ]] || fail "profiles 1, 3 and 4 are not told apart"

    # The virtual mouse, its feature reports stamped with the wall clock.
    local mouse socket=$XDG_RUNTIME_DIR/mouse
    mouse=$(find "$prefix" -name pelorix-virtual-mouse -type f | head -n1)
    mkfifo "$dir/mouse-input"
    exec 3<>"$dir/mouse-input"
    "$mouse" "$socket" <&3 3>&- > >(while IFS= read -r line; do
        printf '%s %s\n' "$EPOCHREALTIME" "$line"
    done >"$dir/mouse.log") &
    pids+=($!)
    wait_until 10 test -S "$socket" || fail "the virtual mouse did not start"

    "$prefix/bin/pelorix" --virtual-mouse "$socket" >"$dir/pelorix.log" 2>&1 &
    pids+=($!)
    wait_until 60 upload_after 0 "$hand" || fail "the window's first upload did not come"
    wait_until 30 gdbus introspect --session --dest io.github.pelorix.Pelorix \
        --object-path /io/github/pelorix/Pelorix || fail "the window is not on the bus"
    echo "window up on the virtual mouse with profile 1"

    declare -gA client_pid
    local t0 t1
    t0=$EPOCHREALTIME
    start_client plain pelorix-focus-client pelorix-test-plain '#3465a4'
    wait_until 30 focused_after plain "$t0" || fail "the first client never got the focus"
    # An application without a rule keeps the hand choice: nothing is sent.
    sleep 1
    if upload_after "$t0" "$ruled" || upload_after "$t0" "$by_exe"; then
        fail "an application without a rule switched the profile"
    fi

    t1=$EPOCHREALTIME
    start_client ruled pelorix-focus-client pelorix-test-ruled '#cc0000'
    expect_switch "rule's window in front" ruled "$t1" "$ruled"
    take_screenshot rule-in-front
    t1=$EPOCHREALTIME
    kill "${client_pid[ruled]}"
    expect_switch "rule's window closed" plain "$t1" "$hand" "$t1"

    if [[ $shell == gnome ]]; then
        t1=$EPOCHREALTIME
        start_client by-exe pelorix-focus-by-exe pelorix-test-other '#73d216'
        expect_switch "executable rule's window in front" by-exe "$t1" "$by_exe"
        t1=$EPOCHREALTIME
        kill "${client_pid[by-exe]}"
        expect_switch "executable rule's window closed" plain "$t1" "$hand" "$t1"
    fi
    echo "$shell: switch latencies ${latencies[*]} ms"
    echo unplug >&3
}
