#!/bin/bash
# The Windows window under wine on Xvfb, driven with xdotool:
#   window-test.sh LINUX_BUILD WINDOWS_BUILD [OUT_DIR]
# For each language: the first frame of each page is compared with the Linux
# painter's frame of the same steps and with what the screen shows; a click
# on a button slot opens its function menu, and a choice in it changes the
# slot's label. Pictures of every page and the comparisons land in OUT_DIR.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../../.." && pwd)

if [ "${1:-}" = "--inside-x" ]; then
    shift
    inside=1
else
    inside=0
fi
linux_build=$(cd "$1" && pwd)
windows_build=$(cd "$2" && pwd)
out=${3:-$windows_build/window-test}
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ $inside = 0 ]; then
    for tool in wine xvfb-run xdotool import; do
        command -v $tool >/dev/null || { echo "window-test: $tool is missing" >&2; exit 1; }
    done
    [ -x "$linux_build/pelorix-frame-compare" ] || { echo "window-test: build $linux_build first" >&2; exit 1; }
    [ -f "$windows_build/pelorix.exe" ] || { echo "window-test: no $windows_build/pelorix.exe" >&2; exit 1; }
    work=$(mktemp -d /tmp/pelorix-window-test.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    timeout 180 wineboot -i >/dev/null 2>&1
    export PELORIX_WINDOW_TEST_WORK=$work
    timeout 600 xvfb-run -a -s "-screen 0 1280x900x24" "$0" --inside-x "$linux_build" "$windows_build" "$out"
    exit $?
fi

work=$PELORIX_WINDOW_TEST_WORK
prog=$work/prog
passed=0
failed=0
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# A fresh program folder: the program, the skins of the Linux build (the
# same generated pictures), the factory settings.
make_program_folder() {
    rm -rf "$prog"
    mkdir -p "$prog"
    cp "$windows_build/pelorix.exe" "$prog/"
    cp -r "$linux_build/skins" "$prog/"
    cp "$source_dir/resources/program/config.ini" "$prog/"
    sed -i "s/^VER_SEL=.*/VER_SEL=$1/" "$prog/config.ini"
}

frame=$work/frame.bmp
win_id=""
win_x=0
win_y=0

start_window() {
    rm -f "$frame" "$frame.steps"
    (cd "$prog" && exec wine pelorix.exe --save-frames "Z:${frame//\//\\}") &
    wine_pid=$!
    for _ in $(seq 1 120); do
        [ -f "$frame" ] && break
        sleep 0.25
    done
    win_id=""
    for _ in $(seq 1 40); do
        win_id=$(xdotool search --onlyvisible --name "ZENKO" 2>/dev/null | head -1 || true)
        [ -n "$win_id" ] && break
        sleep 0.25
    done
    if [ -z "$win_id" ] || [ ! -f "$frame" ]; then
        fail "the window did not show"
        return 1
    fi
    eval "$(xdotool getwindowgeometry --shell "$win_id")"
    win_x=$X
    win_y=$Y
    sleep 0.5
}

stop_window() {
    kill "$wine_pid" 2>/dev/null || true
    timeout 20 wineserver -k 2>/dev/null || true
    wait "$wine_pid" 2>/dev/null || true
}

# Waits until the saved frame's steps hold text.
wait_frame() {
    for _ in $(seq 1 40); do
        grep -qF -- "$1" "$frame.steps" 2>/dev/null && { sleep 0.5; return 0; }
        sleep 0.25
    done
    return 1
}

click() {
    xdotool mousemove --sync $((win_x + $1)) $((win_y + $2))
    sleep 0.2
    xdotool click 1
}

# The region k of the main layout's BUTTONPOS: "x y width height".
region() {
    local ini=$prog/skins/INI_$2/skin_main$3.ini
    awk -F, -v k="$1" '/^\[BUTTONPOS\]/{on=1; next} /^\[/{on=0} on && $1 ~ "^"k"=" {print $2, $3, $4, $5}' "$ini" | tr -d '\r'
}

compare_page() {
    local name=$1
    import -window root "$work/screen.png"
    local size
    size=$(xdotool getwindowgeometry --shell "$win_id" | awk -F= '/WIDTH|HEIGHT/{printf "%s ", $2}')
    # shellcheck disable=SC2086
    set -- $size
    import -window root -crop "${1}x${2}+${win_x}+${win_y}" +repage "$out/$name.png"
    if "$linux_build/pelorix-frame-compare" "$frame.steps" "$frame" "$prog/skins" \
        "$out/$name-compare.png" "$work/screen.png" "$win_x" "$win_y" >"$work/compare.txt" 2>&1; then
        pass "$name: $(head -1 "$work/compare.txt")"
    else
        fail "$name: $(cat "$work/compare.txt")"
    fi
}

for language in EN CN; do
    suffix=""
    ver=0
    if [ $language = EN ]; then
        suffix=_en
        ver=1
    fi
    lang=$(echo $language | tr 'A-Z' 'a-z')
    make_program_folder $ver
    start_window || continue
    compare_page "main-$lang"

    read -r x y w h < <(region 10 $language $suffix)
    click $((x + w / 2)) $((y + h / 2))
    if wait_frame "advanced_normal.jpg"; then compare_page "advanced-$lang"; else fail "advanced page ($lang) did not show"; fi
    read -r x y w h < <(region 11 $language $suffix)
    click $((x + w / 2)) $((y + h / 2))
    if wait_frame "color_normal_pink.jpg"; then compare_page "lighting-$lang"; else fail "lighting page ($lang) did not show"; fi
    read -r x y w h < <(region 9 $language $suffix)
    click $((x + w / 2)) $((y + h / 2))
    wait_frame "main_normal.jpg" || fail "main page ($lang) did not come back"

    # Slot 2's menu: opens below the slot; its third entry (a direct
    # function) becomes the slot's label.
    read -r x y w h < <(region 26 $language $suffix)
    before=$(grep -c . "$frame.steps")
    click $((x + w / 2)) $((y + h / 2))
    sleep 1
    import -window root "$work/menu.png"
    mx=$((win_x + x))
    my=$((win_y + y + h))
    import -window root -crop "240x320+$mx+$my" +repage "$out/menu-$lang.png"
    if "$linux_build/pelorix-frame-compare" --shows "$work/menu.png" "$mx" "$my" \
        "$prog/skins/menu_normal.jpg" >"$work/menu.txt" 2>&1; then
        pass "menu-$lang: $(cat "$work/menu.txt")"
    else
        fail "menu-$lang: the function menu did not open below slot 2: $(cat "$work/menu.txt")"
    fi
    label=$(awk -F= '/^\[FUN_STRING\]/{on=1; next} /^\[/{on=0} on && $1 == "3" {print $2}' \
        "$prog/skins/INI_$language/skin_main$suffix.ini" | tr -d '\r')
    # Entry 3 is the third row of the menu; rows are a tenth of its mask.
    row_h=$(( $(identify -format '%h' "$prog/skins/menu_mask.jpg") / 10 ))
    xdotool mousemove --sync $((mx + 40)) $((my + row_h * 2 + row_h / 2))
    sleep 0.3
    xdotool click 1
    if wait_frame "$(printf '\t')$label"; then
        pass "menu-$lang: choosing \"$label\" labels slot 2 with it"
    else
        fail "menu-$lang: the choice of \"$label\" did not reach slot 2 ($before steps before)"
    fi
    stop_window
done

echo "window-test: $passed passed, $failed failed"
[ $failed = 0 ]
