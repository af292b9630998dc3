#!/usr/bin/env bash
# The Windows installer under wine, and the installed program's tray icon:
#   installer-test.sh WINDOWS_BUILD LINUX_BUILD MSI [OUT_DIR]
#   1. msiexec /i ... AUTOSTART=1 as the user: the programs and their data in
#      %LOCALAPPDATA%\Programs\Pelorix, the Start menu entry, the login start
#      in HKCU's Run key with -HIDE;
#   2. the login start's command against the virtual mouse: the driver runs
#      hidden, its files are made in %APPDATA%\Pelorix, its icon shows in wine's
#      tray window (no desktop here, so wine shows its own). The icon is clicked
#      as a user would, with xdotool: a double click and the menu's "Show
#      Window" bring the window back, the window's hide button puts it back in
#      the tray, "Exit Driver" ends the driver with the closing report 07 20;
#   3. msiexec /x while the installed window runs: the uninstall closes it
#      first (pelorix.exe -QUIT, with the closing report); programs, Start
#      menu entry and login start gone, the user's files kept;
#   4. again without AUTOSTART (no login start), then msiexec /x with
#      REMOVESETTINGS=1, which removes the user's files too;
#   5. an upgrade: an older version (0.0.9, built here with a changed and an
#      extra skin file), then this one: one entry in the installed programs,
#      this version's, every file replaced, the stale one gone, the user's
#      files kept.
# Pictures of the tray land in OUT_DIR. Every wait is bounded; one wine prefix
# per run.
set -euo pipefail
win=$(realpath "$1")
linux=$(realpath "$2")
msi=$(realpath "$3")
out=${4:-$win/installer-test}
source_dir=$(realpath "$(dirname "$0")/../..")
source "$source_dir/tests/xvfb.sh"
mkdir -p "$out"
out=$(realpath "$out")

for tool in wine xdotool xwininfo import convert; do
    command -v $tool >/dev/null || { echo "installer: $tool is missing" >&2; exit 1; }
done
[ -x "$linux/pelorix-virtual-mouse" ] || { echo "installer: no $linux/pelorix-virtual-mouse" >&2; exit 1; }

work=$(mktemp -d /tmp/pelorix-installer.XXXXXX)
end_stage_on_exit "$work"
# winemenubuilder would copy the Start menu entry into this machine's menus.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
trap 'timeout 20 wineserver -k 2>/dev/null || true; end_stage' EXIT
start_xvfb "$work" 1024x768x24

say() { echo "installer: $*"; }
passed=0
pass() { echo "installer: PASS: $*"; passed=$((passed + 1)); }
fail() { echo "installer: FAILED: $*" >&2; exit 1; }
check() {  # DESCRIPTION COMMAND...: passes when the command succeeds
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
# until COMMAND... succeeds, at most SECONDS: until SECONDS COMMAND...
until_true() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 4))); do
        "$@" && return 0
        sleep 0.25
    done
    return 1
}

start=$SECONDS
timeout 180 wineboot -i >"$work/wineboot.log" 2>&1 || fail "no wine prefix (wineboot)"
timeout 60 wineserver -w || true
say "wine prefix made in $((SECONDS - start)) s"

# The user's folders, as this prefix names them.
win_env() { timeout 60 wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
local_app_data=$(win_env LOCALAPPDATA)
app_data=$(win_env APPDATA)
unix_path() { timeout 60 winepath -u "$1" 2>/dev/null | tr -d '\r'; }
install_dir=$(unix_path "$local_app_data\\Programs\\Pelorix")
settings_dir=$(unix_path "$app_data\\Pelorix")
shortcut=$(unix_path "$app_data\\Microsoft\\Windows\\Start Menu\\Programs")/Pelorix.lnk
exe_windows="$local_app_data\\Programs\\Pelorix\\bin\\pelorix.exe"
[ -n "$local_app_data" ] && [ -n "$install_dir" ] || fail "no user folders in the wine prefix"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

msi_log_lines() {  # LOG: the lines of msiexec's log that say how each step ended
    tr -d '\r' <"$1" | grep -aE 'Action ended [^:]*:[0-9:]* (INSTALL|InstallFiles|CreateShortcuts|WriteRegistryValues|RemoveFiles|RemoveShortcuts|RemoveRegistryValues|RemoveUserFiles|FindCommandShell|ClosePelorix|RemoveExistingProducts)\.' |
        sed -E 's/^.*Action ended [0-9:]+: /    /' | sort -u
}
msiexec_run() {  # NAME ARGS...: msiexec with a log of its own; shows the log's lines
    local name=$1
    shift
    local status=0
    timeout 300 wine msiexec "$@" /qn /l*v "Z:${work//\//\\}\\$name.log" >"$work/$name.out" 2>&1 ||
        status=$?
    timeout 60 wineserver -w || true
    say "msiexec $* -> exit $status; its log:"
    msi_log_lines "$work/$name.log"
    [ "$status" -eq 0 ] || fail "msiexec $*: exit $status $(tail -5 "$work/$name.out")"
    logged "INSTALL. Return value 1." "$name" || fail "msiexec $*: its log has no successful end"
}
logged() { msi_log_lines "$work/$2.log" | grep -qF "$1"; }  # TEXT NAME
not_logged() { ! logged "$@"; }
run_value() { timeout 60 wine reg query "$run_key" /v Pelorix 2>/dev/null | tr -d '\r' | sed -n 's/^ *Pelorix *REG_SZ *//p'; }
gone() {  # PATH: nothing there; what is left is shown
    [ ! -e "$1" ] && return 0
    find "$1" | sed "s|^|    left: |" >&2
    return 1
}
installed_files() {
    for f in bin/pelorix.exe bin/pelorixctl.exe share/pelorix/config.ini share/pelorix/README.md \
        share/pelorix/skins/main_mask.jpg share/pelorix/skins/INI_EN/skin_main_en.ini \
        share/pelorix/skins/INI_CN/defMacro.dat; do
        [ -f "$install_dir/$f" ] || { echo "missing: $f" >&2; return 1; }
    done
}

# 1. Installed with the login start.
msiexec_run install-autostart /i "Z:${msi//\//\\}" AUTOSTART=1
check "the programs and their data are in $local_app_data\\Programs\\Pelorix" installed_files
check "the Start menu entry Pelorix.lnk is made" test -f "$shortcut"
login=$(run_value)
say "login start: $run_key\\Pelorix = $login"
check "the login start runs the installed pelorix.exe with -HIDE" \
    test "$login" = "\"$exe_windows\" -HIDE"

# 2. The login start's command, against the virtual mouse.
port=$((20000 + RANDOM % 20000))
mkfifo "$work/mouse.in"
"$linux/pelorix-virtual-mouse" "tcp:127.0.0.1:$port" <"$work/mouse.in" >"$work/mouse.out" \
    2>"$work/mouse.err" &
pids+=($!)
exec {mouse_fd}>"$work/mouse.in"
until_true 5 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null ||
    fail "the virtual mouse does not listen on port $port"
wine "$exe_windows" -HIDE --virtual-mouse "tcp:127.0.0.1:$port" >"$work/pelorix.log" 2>&1 &
driver=$!
pids+=($driver)

visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
window_shown() { visible 'ZENKO Z910K'; }
window_hidden() { ! window_shown; }
tray_shown() { visible '^Wine System Tray$'; }
tray_hidden() { ! tray_shown; }
until_true 60 grep -q '^07 ' "$work/mouse.out" ||
    fail "the installed driver sent the mouse nothing: $(cat "$work/pelorix.log")"
check "the login start uploads to the mouse ($(grep -c . "$work/mouse.out") reports so far)" true
check "the user's files are made in $app_data\\Pelorix" \
    until_true 10 test -f "$settings_dir/config.ini" -a -f "$settings_dir/Macro_EN.dat"
check "nothing is written beside the installed program" \
    test ! -e "$install_dir/bin/config.ini" -a ! -e "$install_dir/share/pelorix/Macro_EN.dat"
check "the tray icon shows in wine's tray window" until_true 30 tray_shown
check "the hidden start shows no window" window_hidden

# Wine's tray window holds one square slot per icon, the first at its left.
tray_slot_center() {
    local id
    id=$(xdotool search --onlyvisible --name '^Wine System Tray$' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$id")"
    icon_x=$((X + HEIGHT / 2))
    icon_y=$((Y + HEIGHT / 2))
    tray_geometry="${WIDTH}x${HEIGHT}+${X}+${Y}"
}
tray_slot_center
import -window root -crop "$tray_geometry" +repage "$out/tray.png"
# The icon's accent colour (0, 200, 255) in the slot: the icon is drawn, not blank.
accent=$(convert "$out/tray.png" +repage -crop "${HEIGHT}x${HEIGHT}+0+0" -fuzz 15% -fill black \
    +opaque 'rgb(0,200,255)' -fill white -opaque 'rgb(0,200,255)' -format '%[fx:round(mean*w*h)]' info:)
check "the icon is drawn in the tray's first slot ($accent accent pixels; $out/tray.png)" \
    test "$accent" -gt 10

click_at() {  # X Y BUTTON [REPEAT]
    xdotool mousemove --sync "$1" "$2"
    sleep 0.3
    xdotool click --repeat "${4:-1}" --delay 80 "$3"
}
# The main window's hide button: region 13 of the English main layout.
hide_window() {
    local id x y w h
    id=$(xdotool search --onlyvisible --name 'ZENKO Z910K' | head -1)
    eval "$(xdotool getwindowgeometry --shell "$id")"
    read -r x y w h < <(sed -n 's/^13=[^,]*,\([0-9]*\),\([0-9]*\),\([0-9]*\),\([0-9]*\),.*/\1 \2 \3 \4/p' \
        "$install_dir/share/pelorix/skins/INI_EN/skin_main_en.ini" | tr -d '\r')
    click_at $((X + x + w / 2)) $((Y + y + h / 2)) 1
    until_true 10 window_hidden && until_true 10 tray_shown
}
# Right-clicks the icon and chooses item ITEM (1 or 2) of the two in its menu.
choose_from_menu() {
    local item=$1 id=""
    tray_slot_center
    click_at "$icon_x" "$icon_y" 3
    for _ in $(seq 40); do
        # The menu: the driver's one visible window without a title.
        id=$(xdotool search --onlyvisible --class 'pelorix.exe' 2>/dev/null | while read -r w; do
            [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] && echo "$w"; done | head -1)
        [ -n "$id" ] && break
        sleep 0.25
    done
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$item" = 1 ] && import -window root -crop "$((X + WIDTH + 10))x$((Y + HEIGHT + 10))+0+0" \
        +repage "$out/tray-menu.png"
    click_at $((X + WIDTH / 2)) $((Y + HEIGHT * (2 * item - 1) / 4)) 1
}

tray_slot_center
click_at "$icon_x" "$icon_y" 1 2
check "a double click on the icon brings the window back" until_true 10 window_shown
check "and takes the icon away" until_true 10 tray_hidden
check "the window's hide button puts it back in the tray" hide_window
choose_from_menu 1 || fail "no menu on a right click on the icon"
check "the menu's Show Window brings the window back ($out/tray-menu.png)" until_true 10 window_shown
check "and takes the icon away" until_true 10 tray_hidden
check "hidden again" hide_window
choose_from_menu 2 || fail "no menu on a right click on the icon"
# Ended, or ended and not yet waited for.
ended() { ! kill -0 "$driver" 2>/dev/null || [ "$(ps -o stat= -p "$driver" | cut -c1)" = Z ]; }
closing() { tail -1 "$work/mouse.out" | grep -q '^07 20'; }
check "Exit Driver ends the driver" until_true 20 ended
check "with the closing report last: $(tail -1 "$work/mouse.out")" until_true 10 closing
echo unplug >&"$mouse_fd"
timeout 60 wineserver -w || true
cp "$settings_dir/config.ini" "$work/settings-before.ini"

# 3. The uninstall closes a running window first, then keeps the user's files.
start_mouse() {  # NAME: a virtual mouse on the next port (tests/xvfb.sh)
    start_virtual_mouse "$linux/pelorix-virtual-mouse" "$work" "$1" || fail "no virtual mouse"
}
start_mouse mouse-running
wine "$exe_windows" --virtual-mouse "tcp:127.0.0.1:$port" >"$work/pelorix-running.log" 2>&1 &
driver=$!
pids+=($driver)
check "the installed window runs while the uninstall starts" until_true 60 window_shown
until_true 30 grep -q '^07 ' "$mouse_out" || true
sleep 1
msiexec_run uninstall /x "Z:${msi//\//\\}"
check "the uninstall ran pelorix.exe -QUIT" logged "ClosePelorix. Return value 1." uninstall
check "which closed the running window" until_true 10 ended
closing_running() { tail -1 "$mouse_out" | grep -q '^07 20'; }
check "with the closing report last: $(tail -1 "$mouse_out")" until_true 10 closing_running
echo unplug >&"$mouse_fd"
check "the program folder is gone" gone "$install_dir"
check "the Start menu entry is gone" test ! -e "$shortcut"
check "the login start is gone" test -z "$(run_value)"
check "the uninstall did not run the removal of the user's files" \
    not_logged "RemoveUserFiles." uninstall
check "the user's files stay in $app_data\\Pelorix" \
    cmp -s "$settings_dir/config.ini" "$work/settings-before.ini"

# 4. Without the login start; the uninstall asked to remove the user's files.
msiexec_run install-plain /i "Z:${msi//\//\\}"
check "installed again: the programs and their data" installed_files
check "and the Start menu entry" test -f "$shortcut"
check "no login start unless asked for" test -z "$(run_value)"
check "a new install finds the user's files as they were" \
    cmp -s "$settings_dir/config.ini" "$work/settings-before.ini"
msiexec_run uninstall-remove-settings /x "Z:${msi//\//\\}" REMOVESETTINGS=1
check "the program folder is gone" gone "$install_dir"
check "the Start menu entry is gone" test ! -e "$shortcut"
check "REMOVESETTINGS=1 ran the removal of the user's files" \
    logged "RemoveUserFiles. Return value 1." uninstall-remove-settings
check "which removed them" gone "$settings_dir"

# 5. An upgrade: an older version (a lower version, a skin file that the
# current one changed, a file it no longer has), then the current one. One
# entry in the installed programs, every file the current one's, the stale
# one gone, the user's files kept.
mkdir -p "$work/old-linux"
cp -r "$linux/skins" "$work/old-linux/skins"
printf '; from the older version\r\n' >>"$work/old-linux/skins/INI_EN/skin_main_en.ini"
printf 'a file the current version no longer has\r\n' >"$work/old-linux/skins/retired.txt"
old_msi=$("$source_dir/scripts/build-windows-installer.sh" "$win" "$work/old-linux" 0.0.9 "$work" 2>"$work/old-msi.log" | tail -1) ||
    fail "no older installer: $(cat "$work/old-msi.log")"
installed_programs() {  # the names in wine's list of installed programs, one a line
    timeout 60 wine uninstaller --list 2>/dev/null | tr -d '\r' | sed -n 's/^{[^}]*}|||//p'
}
msiexec_run install-old /i "Z:${old_msi//\//\\}"
check "the older version (0.0.9) is installed" installed_files
check "with its own skin file and the stale one" \
    test -f "$install_dir/share/pelorix/skins/retired.txt" -a \
    "$(tail -c 26 "$install_dir/share/pelorix/skins/INI_EN/skin_main_en.ini" | tr -d '\r\n')" = "; from the older version"
mkdir -p "$settings_dir"
printf '[Init]\r\nVER_SEL=1\r\n; the user made this\r\n' >"$settings_dir/config.ini"
cp "$settings_dir/config.ini" "$work/settings-before.ini"
msiexec_run upgrade /i "Z:${msi//\//\\}"
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
say "installed programs: $(timeout 60 wine uninstaller --list 2>/dev/null | tr -d '\r' | tr '\n' ' ')"
check "one entry in the installed programs" test "$(installed_programs | grep -c '^Pelorix$')" = 1
check "the current version's ($(product_code "$msi")), the older one's ($(product_code "$old_msi")) gone" \
    bash -c "timeout 60 wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -qF '$(product_code "$msi")|||Pelorix'"
check "the programs and their data are the current version's" installed_files
check "the changed skin file is the current one" \
    cmp -s "$install_dir/share/pelorix/skins/INI_EN/skin_main_en.ini" "$linux/skins/INI_EN/skin_main_en.ini"
check "the programs are the current ones" \
    cmp -s "$install_dir/bin/pelorix.exe" "$win/installer-$(basename "$msi" | sed 's/^pelorix-//; s/-windows-x64.msi$//')/stage/bin/pelorix.exe"
check "the file the current version no longer has is gone" test ! -e "$install_dir/share/pelorix/skins/retired.txt"
check "the user's files are kept" cmp -s "$settings_dir/config.ini" "$work/settings-before.ini"
msiexec_run uninstall-upgraded /x "Z:${msi//\//\\}"
check "its uninstall leaves no entry in the installed programs" test -z "$(installed_programs | grep '^Pelorix$')"
check "and no program folder" gone "$install_dir"

say "$passed passed, 0 failed"
