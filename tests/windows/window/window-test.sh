#!/bin/bash
# The Windows window (pelorix.exe) under wine on Xvfb, driven with xdotool
# and the Linux virtual mouse over TCP:
#   window-test.sh WINDOWS_BUILD LINUX_BUILD [OUT_DIR]
# For each language: the first frame of each page is compared with the Linux
# painter's frame of the same steps and with what the screen shows; a click
# on a button slot opens its function menu below it; a choice relabels the
# slot; a profile and the macros are exported through the save dialog and
# imported back through the open dialog; Apply sends the mouse the same
# reports as the Linux build's upload of the settings it saved; the same by
# keys (Tab, Return, arrows, Space, Ctrl+Tab); the lighting preview and the
# status line's blink after page switches; the factory reset and its undo
# from the window's right-click menu, both uploading as Linux does; a close
# ends with 07 20. Then
# a hidden start (-HIDE) shows no window until a second copy brings it back.
# Pictures of every page and the comparisons land in OUT_DIR. Every wait is
# bounded; one wine prefix per run.
set -euo pipefail
windows_build=$(realpath "$1")
linux_build=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/../../..")
out=${3:-$windows_build/window-test}
mkdir -p "$out"
out=$(realpath "$out")
source "$source_dir/tests/xvfb.sh"

for tool in wine xdotool import identify convert; do
    command -v $tool >/dev/null || { echo "window-test: $tool is missing" >&2; exit 1; }
done
compare=$linux_build/pelorix-frame-compare
[ -x "$compare" ] || { echo "window-test: no $compare" >&2; exit 1; }
[ -f "$windows_build/pelorix.exe" ] || { echo "window-test: no $windows_build/pelorix.exe" >&2; exit 1; }
[ -f "$linux_build/skins/main_mask.jpg" ] || { echo "window-test: no skin pictures in $linux_build" >&2; exit 1; }

work=$(mktemp -d /tmp/pelorix-window-test.XXXXXX)
end_stage_on_exit "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
trap 'timeout 20 wineserver -k 2>/dev/null || true; end_stage' EXIT
start_xvfb "$work" 1280x900x24
# Qt's offscreen comparison wants a private runtime folder.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
timeout 180 wineboot -i >"$work/wineboot.log" 2>&1 || { echo "window-test: no wine prefix" >&2; exit 1; }
timeout 60 wineserver -w || true

passed=0
failed=0
pass() { echo "window: PASS: $*"; passed=$((passed + 1)); }
fail() { echo "window: FAIL: $*"; failed=$((failed + 1)); }

prog=$work/prog
frame=$work/frame.bmp
# A fresh program folder (a portable copy): the program, the skins of the
# Linux build (the same generated pictures), the factory settings.
make_program_folder() {  # VER_SEL
    rm -rf "$prog"
    mkdir -p "$prog"
    cp "$windows_build/pelorix.exe" "$prog/"
    cp -r "$linux_build/skins" "$prog/"
    cp "$source_dir/resources/program/config.ini" "$prog/"
    sed -i "s/^VER_SEL=.*/VER_SEL=$1/" "$prog/config.ini"
}

port=$((20000 + RANDOM % 20000))
start_mouse() {  # NAME: a virtual mouse on the next port (tests/xvfb.sh)
    start_virtual_mouse "$linux_build/pelorix-virtual-mouse" "$work" "$1" || exit 1
}

find_window() {  # SECONDS: the visible main window's id in win_id, its place in win_x, win_y
    win_id=""
    for _ in $(seq $(($1 * 4))); do
        win_id=$(xdotool search --onlyvisible --name "ZENKO" 2>/dev/null | head -1 || true)
        [ -n "$win_id" ] && break
        sleep 0.25
    done
    [ -n "$win_id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$win_id")"
    win_x=$X
    win_y=$Y
    win_w=$WIDTH
    win_h=$HEIGHT
}

start_window() {  # ARGS...: pelorix.exe in the program folder, saving its frames
    rm -f "$frame" "$frame.steps"
    (cd "$prog" && exec wine pelorix.exe --virtual-mouse "$mouse_at" \
        --save-frames "Z:${frame//\//\\}" "$@" >"$work/window.log" 2>&1) &
    window_pid=$!
    pids+=($window_pid)
}

# Waits until the saved frame's steps hold text.
wait_frame() {
    for _ in $(seq 60); do
        grep -qF -- "$1" "$frame.steps" 2>/dev/null && { sleep 0.5; return 0; }
        sleep 0.25
    done
    return 1
}

wait_lines() {  # FILE COUNT SECONDS: until FILE has more than COUNT lines and holds still
    local last=-1 now
    for _ in $(seq $(($3 * 4))); do
        now=$(grep -c . "$1" 2>/dev/null || true)
        if [ "${now:-0}" -gt "$2" ] && [ "$now" = "$last" ]; then return 0; fi
        last=$now
        sleep 0.25
    done
    return 1
}

wait_closing() {  # FILE: until its last report is the closing one (output comes in blocks)
    for _ in $(seq 40); do
        tail -1 "$1" | grep -q '^07 20' && return 0
        sleep 0.25
    done
    return 1
}

click() {  # X Y in the window
    xdotool mousemove --sync $((win_x + $1)) $((win_y + $2))
    sleep 0.2
    xdotool click 1
}

ini_value() {  # FILE SECTION KEY
    awk -v s="[$2]" -v k="$3" 'index($0, s) == 1 {on=1; next} /^\[/{on=0}
        on && index($0, k "=") == 1 {print substr($0, length(k) + 2); exit}' "$1" | tr -d '\r'
}

region() {  # K: region K of the main layout as "x y width height"
    ini_value "$layout" BUTTONPOS "$1" | awk -F, '{print $2, $3, $4, $5}'
}

# The advanced page's child controls as x,y,w,h: repeat count, name, macro list, event list.
advanced_controls() {
    local a=$prog/skins/INI_$language/skin_advance$suffix.ini
    for entry in "EDIT 3" "EDIT 4" "MACRODISPLAY 1" "MACRODISPLAY 2"; do
        ini_value "$a" $entry | awk -F, '{print $2 "," $3 "," $4 "," $5}'
    done
}

click_at() {  # "x,y,w,h": the middle of that place in the window
    local x y w h
    IFS=, read -r x y w h <<<"$1"
    click $((x + w / 2)) $((y + h / 2))
}

click_advanced() {  # K: region K of the advanced layout
    local a=$prog/skins/INI_$language/skin_advance$suffix.ini
    click_at "$(ini_value "$a" BUTTONPOS "$1" | cut -d, -f2-5)"
}

# The steps of macro K of a macro file as "key:action" pairs.
macro_steps() {  # FILE K
    ini_value "$1" Macros "$2" | python3 -c '
import sys
v = sys.stdin.read().strip()
f = [int(v[i:i + 3]) for i in range(0, len(v), 3)]
print(" ".join("%d:%d" % (f[44 + 4 * j], f[45 + 4 * j]) for j in range(f[43])))'
}

macro_name() {  # FILE K
    ini_value "$1" Macros "$2" | python3 -c '
import sys
v = sys.stdin.read().strip()
f = [int(v[i:i + 3]) for i in range(0, 120, 3)]
units = [f[i] | f[i + 1] << 8 for i in range(0, 40, 2)]
print("".join(chr(u) for u in units[:units.index(0)] if u))'
}

click_region() {  # K
    local x y w h
    read -r x y w h < <(region "$1")
    click $((x + w / 2)) $((y + h / 2))
}

# Waits for the common dialog titled TITLE, types NAME into its file name
# box and presses Return; false when no such dialog shows.
answer_file_dialog() {  # TITLE NAME
    local dialog=""
    for _ in $(seq 40); do
        dialog=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [ -n "$dialog" ] && break
        sleep 0.25
    done
    [ -n "$dialog" ] || return 1
    sleep 0.5
    xdotool type --delay 30 "$2"
    # The name box takes the last keys a little later than they are sent.
    sleep 0.5
    xdotool key Return
}

# The texts the frame shows, the pointer on the status line.
frame_texts() {  # FILE
    xdotool mousemove --sync $((win_x + 430)) $((win_y + 560))
    sleep 0.5
    grep -F "$(printf '\t')" "$frame.steps" | sort >"$1"
}

# Chooses entry ROW (from 1) of slot 2's function menu; prints its label.
choose_slot2_function() {  # ROW
    local x y w h row_h
    read -r x y w h < <(region 26)
    click $((x + w / 2)) $((y + h / 2))
    sleep 1
    row_h=$(($(identify -format '%h' "$prog/skins/menu_mask.jpg") / 10))
    xdotool mousemove --sync $((win_x + x + 40)) $((win_y + y + h + row_h * ($1 - 1) + row_h / 2))
    sleep 0.3
    xdotool click 1
    ini_value "$layout" FUN_STRING "$1"
}

# Apply (a click on it, or COMMAND run): the reports the mouse gets
# equal the Linux build's upload of the settings the window saved.
check_apply() {  # WHAT [COMMAND...]
    local what=$1 before
    shift
    wait_lines "$mouse_out" 0 20 || true
    before=$(grep -c . "$mouse_out" || true)
    if [ $# -gt 0 ]; then "$@"; else click_region 3; fi
    if wait_lines "$mouse_out" "$before" 20; then
        tail -n +"$((before + 1))" "$mouse_out" >"$work/apply-$lang.out"
        rm -rf "$work/linux-$lang"
        mkdir -p "$work/linux-$lang"
        cp "$prog/config.ini" "$work/linux-$lang/config.ini"
        window_mouse=("$mouse_at" "$mouse_fd" "$mouse_out")
        start_mouse "linux-$lang-$RANDOM"
        "$linux_build/pelorixctl" upload --settings "$work/linux-$lang/config.ini" \
            --virtual-mouse "$mouse_at" >"$work/linux-upload-$lang.log" 2>&1 || true
        wait_lines "$mouse_out" 0 10 || true
        cp "$mouse_out" "$work/linux-$lang.out"
        echo unplug >&"$mouse_fd"
        mouse_at=${window_mouse[0]} mouse_fd=${window_mouse[1]} mouse_out=${window_mouse[2]}
        if [ -s "$work/apply-$lang.out" ] && diff "$work/linux-$lang.out" "$work/apply-$lang.out" >"$work/apply.diff"; then
            pass "$lang: $what sent the Linux build's $(grep -c . "$work/apply-$lang.out") feature reports"
        else
            fail "$lang: $what's reports differ from Linux's: $(head -20 "$work/apply.diff")"
        fi
    else
        fail "$lang: $what sent the mouse nothing"
    fi
}

# Whether the saved frame shows the focus ring on main region K: its dotted
# top edge, in the colour of highlighted labels, 1 pixel inside the region.
ring_on() {  # K
    local x y w h
    read -r x y w h < <(region "$1")
    [ "$(convert "$frame" -crop "$((w - 2))x2+$((x + 1))+$y" +repage txt:- 2>/dev/null |
        grep -ci '#FFFF00')" -ge 4 ]
}

tab_to() {  # K: Tab until the ring is on main region K (a bounded number of times)
    for _ in $(seq 80); do
        xdotool key Tab
        sleep 0.25
        ring_on "$1" && return 0
    done
    return 1
}

# The saved frames of a few seconds show the lighting preview's colour
# picture at times and the unlit one at others.
previews() {
    local lit=0 dark=0
    for _ in $(seq 16); do
        if grep -qF "color_normal_gray.jpg" "$frame.steps"; then dark=1; else lit=1; fi
        [ $lit = 1 ] && [ $dark = 1 ] && return 0
        sleep 0.25
    done
    return 1
}

# The status line shows the slot number to click at times and a blank at others.
blinks() {
    local on=0 off=0
    for _ in $(seq 16); do
        grep -qF "[6]" "$frame.steps" && on=1
        grep -qF "[ ]" "$frame.steps" && off=1
        [ $on = 1 ] && [ $off = 1 ] && return 0
        sleep 0.2
    done
    return 1
}

# The undo in the window's own menu: its last entry, chosen by keys.
undo_reset() {
    xdotool mousemove --sync $((win_x + 430)) $((win_y + 560))
    sleep 0.2
    xdotool click 3
    sleep 1
    import -window root "$out/window-menu-$lang.png"
    xdotool key Up
    sleep 0.3
    xdotool key Return
}

# The saved frame's steps without the status line's blink: its text and
# the mark of slot 6, the slot the factory settings ask to click.
steady_steps() {
    local x y w h
    read -r x y w h < <(region 95)
    grep -F "$(printf '\t')" "$frame.steps" | grep -v -e '\[6\]' -e '\[ \]' -e "	$x $y $w $h	" | sort
}

# Copies the saved frame's steps and picture of one paint to DEST.steps and
# DEST.bmp (the steps are written first, each file replaced whole).
copy_frame() {  # DEST
    local written
    for _ in $(seq 20); do
        written=$(stat -c %y "$frame.steps" "$frame")
        cp "$frame.steps" "$1.steps"
        cp "$frame" "$1.bmp"
        [ "$(stat -c %y "$frame.steps" "$frame")" = "$written" ] && return 0
        sleep 0.05
    done
}

compare_page() {  # NAME [CONTROL...]: CONTROL x,y,w,h where a child control covers the frame
    # The screen against the frame painted before it was taken or the one
    # after: the blink and the lighting preview paint on their own, while
    # the screen is being taken too.
    local same=1 shot
    for _ in 1 2 3 4 5 6; do
        copy_frame "$work/before"
        sleep 0.3
        import -window root "$work/screen.png"
        copy_frame "$work/after"
        for shot in before after; do
            if "$compare" "$work/$shot.steps" "$work/$shot.bmp" "$prog/skins" "$out/$1-compare.png" \
                "$work/screen.png" "$win_x" "$win_y" "${@:2}" >"$work/compare.txt" 2>&1; then
                same=0
                break 2
            fi
        done
    done
    import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$out/$1.png"
    if [ $same = 0 ]; then
        pass "$1: $(head -2 "$work/compare.txt" | tr '\n' ' ')"
    else
        fail "$1: $(cat "$work/compare.txt")"
    fi
}

for language in EN CN; do
    if [ $language = EN ]; then ver=1; suffix=_en; else ver=0; suffix=""; fi
    lang=${language,,}
    make_program_folder $ver
    layout=$prog/skins/INI_$language/skin_main$suffix.ini
    start_mouse "mouse-$lang"
    start_window
    if ! find_window 60 || ! wait_frame "main_normal.jpg"; then
        fail "$lang: the window did not show: $(cat "$work/window.log")"
        echo unplug >&"$mouse_fd"
        continue
    fi
    sleep 1
    compare_page "main-$lang"

    click_region 10
    if wait_frame "advanced_normal.jpg"; then
        mapfile -t controls < <(advanced_controls)
        compare_page "advanced-$lang" "${controls[@]}"
        # A macro named in the name box, recorded from keys typed into the
        # window, is saved with those keys.
        click_at "${controls[1]}"
        xdotool key End
        xdotool key --repeat 24 --delay 20 BackSpace
        xdotool type --delay 50 "Rec$lang"
        sleep 0.3
        click_advanced 2
        sleep 0.5
        click_advanced 4
        sleep 0.5
        xdotool key --delay 80 a b Up
        sleep 0.5
        import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$out/macro-recording-$lang.png"
        click_advanced 4
        sleep 0.3
        click_advanced 5
        for _ in $(seq 20); do [ -f "$prog/Macro_$language.dat" ] && break; sleep 0.25; done
        sleep 0.5
        import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$out/macro-$lang.png"
        count=$(ini_value "$prog/Macro_$language.dat" Macros macroNum 2>/dev/null || echo 0)
        name="" steps=""
        for k in $(seq 0 $((${count:-0} - 1))); do
            name=$(macro_name "$prog/Macro_$language.dat" "$k" 2>/dev/null || true)
            [ "$name" = "Rec$lang" ] || continue
            steps=$(macro_steps "$prog/Macro_$language.dat" "$k")
            break
        done
        if [ "$name" = "Rec$lang" ] && [ "$steps" = "65:1 65:2 66:1 66:2 38:1 38:2" ]; then
            pass "$lang: the keys typed while recording were saved as macro \"$name\": $steps"
        else
            fail "$lang: the saved macro is \"$name\" with steps \"$steps\" (want Rec$lang, A B Up pressed and released)"
        fi
        # The macros exported through the save dialog (a name typed without
        # its extension) hold the recorded one.
        if [ $language = EN ]; then
            exported=$prog/exported-macros.dat
            click_advanced 1
            if answer_file_dialog "Save As" "exported-macros"; then
                for _ in $(seq 20); do [ -f "$exported" ] && break; sleep 0.25; done
            fi
            count=$(ini_value "$exported" Macros macroNum 2>/dev/null || echo 0)
            found=""
            for k in $(seq 0 $((${count:-0} - 1))); do
                [ "$(macro_name "$exported" "$k" 2>/dev/null)" = "Rec$lang" ] &&
                    found=$(macro_steps "$exported" "$k")
            done
            if [ "$found" = "$steps" ] && [ -n "$steps" ]; then
                pass "$lang: the save dialog exported $count macros to exported-macros.dat, Rec$lang with its steps"
            else
                fail "$lang: no exported-macros.dat with Rec$lang (${count:-0} macros in it)"
            fi
            # Deleted (the recorded macro is the one chosen), exported again
            # without it, the first export imported: a third export is the first.
            click_advanced 3
            sleep 0.5
            click_advanced 1
            answer_file_dialog "Save As" "without-recorded" || true
            for _ in $(seq 20); do [ -f "$prog/without-recorded.dat" ] && break; sleep 0.25; done
            without=$(ini_value "$prog/without-recorded.dat" Macros macroNum 2>/dev/null || echo none)
            click_advanced 0
            imported=no
            answer_file_dialog "Open" "exported-macros.dat" && imported=yes
            sleep 0.5
            click_advanced 1
            answer_file_dialog "Save As" "imported-back" || true
            for _ in $(seq 20); do [ -f "$prog/imported-back.dat" ] && break; sleep 0.25; done
            if [ "$without" = $((count - 1)) ] && cmp -s "$exported" "$prog/imported-back.dat"; then
                pass "$lang: deleted ($without macros left), the export imported through the open dialog brought all $count back as they were"
            else
                fail "$lang: import of the export: $count macros, $without after the delete, open dialog answered: $imported, $(cmp "$exported" "$prog/imported-back.dat" 2>&1)"
            fi
        fi
    else
        fail "$lang: no advanced page"
    fi
    click_region 11
    if wait_frame "color_normal_pink.jpg"; then compare_page "lighting-$lang"; else fail "$lang: no lighting page"; fi
    click_region 9
    wait_frame "main_normal.jpg" || fail "$lang: the main page did not come back"
    sleep 0.5

    # Slot 2's menu opens below the slot.
    read -r x y w h < <(region 26)
    click $((x + w / 2)) $((y + h / 2))
    sleep 1
    mx=$((win_x + x))
    my=$((win_y + y + h))
    import -window root "$work/menu.png"
    import -window root -crop "260x330+$mx+$my" +repage "$out/menu-$lang.png"
    if "$compare" --shows "$work/menu.png" "$mx" "$my" "$prog/skins/menu_normal.jpg" \
        >"$work/menu.txt" 2>&1; then
        pass "$lang: slot 2's function menu opened below it: $(cat "$work/menu.txt")"
    else
        fail "$lang: no function menu below slot 2: $(cat "$work/menu.txt")"
    fi
    # Entry 3 (a function of its own) in the menu's third row; rows are a
    # tenth of its mask's height.
    label=$(ini_value "$layout" FUN_STRING 3)
    row_h=$(($(identify -format '%h' "$prog/skins/menu_mask.jpg") / 10))
    xdotool mousemove --sync $((mx + 40)) $((my + row_h * 2 + row_h / 2))
    sleep 0.3
    xdotool click 1
    if wait_frame "$(printf '\t')$label"; then
        pass "$lang: choosing \"$label\" in the menu labels slot 2 with it"
    else
        fail "$lang: the choice of \"$label\" did not reach slot 2"
    fi

    # An import of a file that holds no exported profile says so through the
    # common dialog's choice and changes nothing the window shows.
    if [ $language = EN ]; then
        printf '[Init]\r\nVER_SEL=1\r\n' >"$prog/not-a-profile.ini"
        xdotool mousemove --sync $((win_x + 430)) $((win_y + 560))
        sleep 0.5
        steady_steps >"$work/texts-before"
        click_region 14
        dialog=""
        for _ in $(seq 40); do
            dialog=$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null | head -1 || true)
            [ -n "$dialog" ] && break
            sleep 0.25
        done
        said=""
        if [ -n "$dialog" ]; then
            sleep 0.5
            xdotool type --delay 30 'not-a-profile.ini'
            xdotool key Return
            for _ in $(seq 40); do
                said=$(xdotool search --onlyvisible --name '^Pelorix$' 2>/dev/null | head -1 || true)
                [ -n "$said" ] && break
                sleep 0.25
            done
            [ -n "$said" ] && import -window root "$out/import-not-a-profile-en.png"
            xdotool key Return
            sleep 0.5
        fi
        xdotool mousemove --sync $((win_x + 430)) $((win_y + 560))
        sleep 0.5
        steady_steps >"$work/texts-after"
        if [ -n "$said" ] && cmp -s "$work/texts-before" "$work/texts-after"; then
            pass "$lang: importing a file without a profile was refused and changed nothing"
        else
            fail "$lang: import of a non-profile file (dialog ${dialog:-none}, message ${said:-none}): $(diff "$work/texts-before" "$work/texts-after" | head -5)"
            xdotool key Escape
        fi

        # The profile exported through the save dialog (a name typed without
        # its extension), a function changed, then the export imported back
        # through the open dialog: the window shows what it showed at the export.
        frame_texts "$work/texts-exported"
        click_region 15
        answer_file_dialog "Save As" "exported-profile" || true
        for _ in $(seq 20); do [ -f "$prog/exported-profile.ini" ] && break; sleep 0.25; done
        if grep -q '^\[Config7\]' "$prog/exported-profile.ini" 2>/dev/null; then
            pass "$lang: the save dialog exported the profile to exported-profile.ini"
        else
            fail "$lang: no exported profile in exported-profile.ini"
        fi
        other=$(choose_slot2_function 5)
        wait_frame "$(printf '\t')$other" || true
        frame_texts "$work/texts-changed"
        sleep 0.5
        click_region 14
        imported=no
        answer_file_dialog "Open" "exported-profile.ini" && imported=yes
        for _ in $(seq 10); do
            frame_texts "$work/texts-imported"
            cmp -s "$work/texts-exported" "$work/texts-imported" && break
        done
        if ! cmp -s "$work/texts-exported" "$work/texts-changed" &&
            cmp -s "$work/texts-exported" "$work/texts-imported"; then
            pass "$lang: slot 2 changed to \"$other\", the export imported through the open dialog brought back what it showed"
        else
            fail "$lang: profile import of the export (open dialog answered: $imported): $(diff "$work/texts-exported" "$work/texts-imported" | head -6 | tr '\n' ' ')"
        fi
    fi

    check_apply "Apply"

    # The keyboard as on Linux: Tab to slot 2 (its ring drawn), Return opens
    # its menu, arrows and Return choose "Back" there (through the multimedia
    # submenu and back), Tab to Apply and Space send the reports; Ctrl+Tab
    # and Ctrl+Shift+Tab switch pages.
    xdotool mousemove --sync 1279 899
    xdotool windowfocus --sync "$win_id" 2>/dev/null || true
    sleep 0.3
    if tab_to 26; then
        pass "$lang: Tab reached slot 2 and drew its ring"
        import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$out/keys-focus-$lang.png"
        xdotool key Return
        sleep 1
        import -window root "$work/menu.png"
        read -r x y w h < <(region 26)
        mx=$((win_x + x))
        my=$((win_y + y + h))
        if "$compare" --shows "$work/menu.png" "$mx" "$my" "$prog/skins/menu_normal.jpg" \
            >"$work/menu.txt" 2>&1; then
            pass "$lang: Return opened slot 2's function menu below it"
        else
            fail "$lang: Return opened no menu below slot 2: $(cat "$work/menu.txt")"
        fi
        xdotool key --delay 150 Down Down Down Down Down Down Down Down Right
        sleep 0.8
        import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$out/keys-submenu-$lang.png"
        xdotool key --delay 150 Left Up Up Up Up Return
        label=$(ini_value "$layout" FUN_STRING 4)
        if wait_frame "$(printf '\t')$label"; then
            pass "$lang: arrows and Return chose \"$label\" for slot 2"
        else
            fail "$lang: the keys did not choose \"$label\" for slot 2"
        fi
        if tab_to 3; then
            check_apply "Apply by keys" xdotool key space
        else
            fail "$lang: Tab never reached Apply"
        fi
    else
        fail "$lang: Tab never reached slot 2"
    fi
    xdotool key ctrl+Tab
    if wait_frame "advanced_normal.jpg"; then
        xdotool key ctrl+Tab
        if wait_frame "color_normal"; then
            xdotool key ctrl+shift+Tab ctrl+shift+Tab
            if wait_frame "main_normal.jpg"; then
                pass "$lang: Ctrl+Tab went to the advanced and lighting pages, Ctrl+Shift+Tab back"
            else
                fail "$lang: Ctrl+Shift+Tab did not go back to the main page"
            fi
        else
            fail "$lang: a second Ctrl+Tab showed no lighting page"
        fi
    else
        fail "$lang: Ctrl+Tab showed no advanced page"
    fi

    # The lighting page previews the colours, the unlit picture between them.
    click_region 11
    if wait_frame "color_normal_pink.jpg" && previews; then
        pass "$lang: the lighting page's preview changed colours"
    else
        fail "$lang: the lighting page showed no preview"
    fi
    # Back on the main page the slot number blinks while the mouse waits for its click.
    click_region 9
    if wait_frame "main_normal.jpg" && blinks; then
        pass "$lang: after the page switch the status line's slot number blinks"
    else
        fail "$lang: no blink on the status line after the page switch"
    fi

    # The factory reset acts at once, keeping the settings for its undo in
    # the window's right-click menu; both upload as Linux does.
    xdotool mousemove --sync $((win_x + 430)) $((win_y + 560))
    cp "$prog/config.ini" "$work/before-reset.ini"
    check_apply "The factory reset" click_region 16
    if [ $language = EN ]; then
        note="Factory reset (right-click to undo)" undone="Factory reset undone"
    else
        note="已恢复出厂（右键可撤销）" undone="已撤销恢复出厂"
    fi
    factory=$(ini_value "$layout" FUN_STRING 2)
    if wait_frame "$note" && grep -qF "$(printf '\t')$factory" "$frame.steps" &&
        cmp -s "$prog/config.ini.before-reset" "$work/before-reset.ini"; then
        pass "$lang: the factory reset gave slot 2 \"$factory\" back and kept the settings"
    else
        fail "$lang: the factory reset (note, slot 2 \"$factory\", kept copy): $(ls "$prog")"
    fi
    import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$out/reset-$lang.png"
    check_apply "The undo of the factory reset" undo_reset
    if wait_frame "$undone" && cmp -s "$prog/config.ini" "$work/before-reset.ini" &&
        [ ! -e "$prog/config.ini.before-reset" ]; then
        pass "$lang: the undo in the window menu put the settings back"
    else
        fail "$lang: the undo did not put the settings back: $(diff "$work/before-reset.ini" "$prog/config.ini" | head -5)"
    fi

    # A close (WM_CLOSE, as taskkill sends it) ends with 07 20.
    timeout 30 wine taskkill /im pelorix.exe >/dev/null 2>&1 || true
    for _ in $(seq 80); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.25; done
    if kill -0 "$window_pid" 2>/dev/null; then
        fail "$lang: the window did not close"
        kill "$window_pid" 2>/dev/null || true
    elif wait_closing "$mouse_out"; then
        pass "$lang: the close ended with the closing report $(tail -1 "$mouse_out")"
    else
        fail "$lang: no closing report 07 20 at the close: $(tail -3 "$mouse_out")"
    fi
    echo unplug >&"$mouse_fd"
    timeout 30 wineserver -w || true
done

# A hidden start shows no window; a second copy brings the first one's back
# and ends by itself.
make_program_folder 1
layout=$prog/skins/INI_EN/skin_main_en.ini
start_mouse hidden
start_window -HIDE
wait_lines "$mouse_out" 0 60 || true
if find_window 2; then
    fail "-HIDE: the window showed"
else
    pass "-HIDE: the driver runs ($(grep -c . "$mouse_out") reports sent) with no window shown"
fi
(cd "$prog" && timeout 60 wine pelorix.exe >"$work/second.log" 2>&1) && second=0 || second=$?
if [ $second = 0 ] && find_window 20; then
    pass "a second copy brought the hidden window back and ended"
else
    fail "a second copy did not bring the window back (exit $second): $(cat "$work/second.log")"
fi
timeout 30 wine taskkill /im pelorix.exe >/dev/null 2>&1 || true
for _ in $(seq 80); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.25; done
echo unplug >&"$mouse_fd"

echo "window: $passed passed, $failed failed"
[ $failed = 0 ]
