#!/usr/bin/env bash
# The per-application profiles on the real desktop shells, headless: GNOME
# Shell with the shipped extension and KWin with the shipped script, each
# under a private session and system bus. The build is installed into a
# scratch prefix (the install rules put the extension and the script where
# they are taken from), then the window runs there on the virtual mouse with
# two rules; windows of other app ids take the focus in turn, and the rule's
# profile must reach the mouse within 1 s of each focus change, the hand
# profile likewise when the rule's window goes. On GNOME the window's hint
# is checked before and after `gnome-extensions enable`, and an executable
# rule is tried as well (KWin gives scripts no executable).
#
# A shell that is not installed, or cannot start here, is skipped with the
# reason (exit 77 when both are). Run as root, everything runs as nobody:
# neither shell is meant to run as root. Screenshots go to BUILD_DIR/shells.
# Usage: tests/shells/run.sh BUILD_DIR [gnome|kwin]...
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)

# Phase three, inside the shell's own session bus: one shell, then the test.
if [[ ${1:-} == --session ]]; then
    shell=$2 work=$3
    # shellcheck source=tests/shells/session.sh
    . "$here/session.sh"
    run_session "$shell" "$work"
    exit
fi

# Phase two, as the test user: a private system bus and a session bus for
# each shell in turn.
if [[ ${1:-} == --user ]]; then
    # shellcheck source=tests/shells/session.sh
    . "$here/session.sh"
    work=$2
    shift 2
    status=0 ran=0
    for shell in "$@"; do
        mkdir -p "$work/$shell"
        system_bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 \
            3>"$work/$shell/system-bus.pid")
        start=$SECONDS
        code=0
        # The session bus starts its services (dconf) with the scratch home.
        (prefix=$work/prefix dir=$work/$shell && use_scratch_home &&
            DBUS_SYSTEM_BUS_ADDRESS=$system_bus timeout -k 10 300 \
                dbus-run-session -- "$0" --session "$shell" "$work") || code=$?
        kill "$(cat "$work/$shell/system-bus.pid")" 2>/dev/null || true
        case $code in
            0) ran=1; echo "$shell: passed in $((SECONDS - start)) s" ;;
            77) echo "$shell: skipped" ;;
            *) status=1; echo "$shell: FAILED (status $code) in $((SECONDS - start)) s"
               for log in "$work/$shell"/*.log; do
                   echo "--- $(basename "$log") (last lines)"; tail -n 25 "$log"
               done ;;
        esac
    done
    [[ $status == 0 && $ran == 0 ]] && exit 77
    exit "$status"
fi

# Phase one: install the build into the scratch folder, then phase two.
build=$(cd "$1" && pwd)
shift
shells=("$@")
[[ ${#shells[@]} == 0 ]] && shells=(gnome kwin)
start=$SECONDS
work=$(mktemp -d "${TMPDIR:-/tmp}/pelorix-shells.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
mkdir -p "$work/bin"
# The test user may not reach into the source or build folder (root's home):
# all it runs is copied.
cp "$build/tests/shells/pelorix-focus-client" "$build/tests/shells/pelorix-gnome-hint-check" \
    "$here"/*.sh "$here"/*.js "$work/bin/"
# The same client under another name, for the executable rule.
cp "$build/tests/shells/pelorix-focus-client" "$work/bin/pelorix-focus-by-exe"
# A copy has no file capabilities: KWin then runs as an ordinary user's program.
if command -v kwin_wayland >/dev/null; then cp "$(command -v kwin_wayland)" "$work/bin/"; fi

as_user=()
if [[ $(id -u) == 0 ]]; then
    chown -R nobody:nogroup "$work"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env)
fi
status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS "${as_user[@]}" \
    /usr/bin/env PATH="$PATH" LANG="$LANG" LC_ALL="$LC_ALL" \
    "$work/bin/run.sh" --user "$work" "${shells[@]}") || status=$?
# The screenshots, and the logs for a look after a failure.
rm -rf "$build/shells"
for dir in "$work"/*/; do
    [[ -f $dir/system-bus.pid ]] || continue
    mkdir -p "$build/shells/$(basename "$dir")"
    cp "$dir"/*.png "$dir"/*.log "$build/shells/$(basename "$dir")/" 2>/dev/null || true
done
echo "shells test: $((SECONDS - start)) s"
exit "$status"
