#!/usr/bin/env bash
# The portable zip under wine: unpacked into a folder of its own, pelorix.exe
# starts from there against the virtual mouse, shows its window, keeps its
# files beside itself (nothing in %APPDATA%) and ends with the closing report
# 07 20 at a close; pelorixctl.exe runs from the same folder.
#   package-test.sh ZIP LINUX_BUILD [OUT_DIR]
# A picture of the window lands in OUT_DIR. Every wait is bounded; one wine
# prefix per run.
set -euo pipefail
zip=$(realpath "$1")
linux=$(realpath "$2")
out=${3:-$(dirname "$zip")/package-test}
source_dir=$(realpath "$(dirname "$0")/../..")
source "$source_dir/tests/xvfb.sh"
mkdir -p "$out"
out=$(realpath "$out")
for tool in wine xdotool import unzip; do
    command -v $tool >/dev/null || { echo "package: $tool is missing" >&2; exit 1; }
done
[ -x "$linux/pelorix-virtual-mouse" ] || { echo "package: no $linux/pelorix-virtual-mouse" >&2; exit 1; }

work=$(mktemp -d /tmp/pelorix-package.XXXXXX)
end_stage_on_exit "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
trap 'timeout 20 wineserver -k 2>/dev/null || true; end_stage' EXIT
start_xvfb "$work" 1280x900x24

passed=0
pass() { echo "package: PASS: $*"; passed=$((passed + 1)); }
fail() { echo "package: FAILED: $*" >&2; exit 1; }
check() {  # DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
until_true() {  # SECONDS COMMAND...
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 4))); do
        "$@" && return 0
        sleep 0.25
    done
    return 1
}

timeout 180 wineboot -i >"$work/wineboot.log" 2>&1 || fail "no wine prefix (wineboot)"
timeout 60 wineserver -w || true
app_data=$(timeout 60 wine cmd /c echo "%APPDATA%" 2>/dev/null | tr -d '\r')
settings_dir=$(timeout 60 winepath -u "$app_data\\Pelorix" 2>/dev/null | tr -d '\r')

mkdir "$work/unpacked"
unzip -q "$zip" -d "$work/unpacked"
prog=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d | head -1)
for f in pelorix.exe pelorixctl.exe config.ini README-Windows.md skins/main_mask.jpg \
    skins/main_mask@2x.jpg skins/INI_EN/skin_main_en.ini skins/INI_CN/skin_main.ini \
    skins/INI_EN/defMacro.dat skins/INI_CN/defMacro.dat; do
    [ -f "$prog/$f" ] || fail "the zip has no $(basename "$prog")/$f"
done
pass "the zip holds both programs, the settings and the skins of both languages"

port=$((20000 + RANDOM % 20000))
start_virtual_mouse "$linux/pelorix-virtual-mouse" "$work" mouse || fail "no virtual mouse"

(cd "$prog" && exec wine pelorix.exe --virtual-mouse "$mouse_at" >"$work/pelorix.log" 2>&1) &
driver=$!
pids+=($driver)
window_shown() { xdotool search --onlyvisible --name 'ZENKO Z910K' >/dev/null 2>&1; }
check "pelorix.exe starts from the unpacked folder and shows its window" until_true 60 window_shown
check "and uploads to the mouse" until_true 30 grep -q '^07 ' "$work/mouse.out"
sleep 1
id=$(xdotool search --onlyvisible --name 'ZENKO Z910K' | head -1)
eval "$(xdotool getwindowgeometry --shell "$id")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/package-window.png"
check "its files are kept beside it" until_true 10 test -f "$prog/Macro_EN.dat" -o -f "$prog/Macro_CN.dat"
check "and nothing in $app_data\\Pelorix" test ! -e "$settings_dir"

timeout 30 wine taskkill /im pelorix.exe >/dev/null 2>&1 || true
ended() { ! kill -0 "$driver" 2>/dev/null || [ "$(ps -o stat= -p "$driver" | cut -c1)" = Z ]; }
closing() { tail -1 "$work/mouse.out" | grep -q '^07 20'; }
check "a close ends it" until_true 20 ended
check "with the closing report last: $(tail -1 "$work/mouse.out")" until_true 10 closing
echo unplug >&"$mouse_fd"

(cd "$prog" && timeout 60 wine pelorixctl.exe --help >"$work/ctl.out" 2>&1) || true
check "pelorixctl.exe runs from the same folder" grep -qi "usage\|pelorixctl" "$work/ctl.out"

echo "package: $passed passed, 0 failed"
