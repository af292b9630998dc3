#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine (needs root), starts
# the installed pelorix against the virtual mouse under the offscreen platform
# with a scratch HOME, and checks that it found its data and made the user's
# files. Removes the package again. Usage: tests/package/check-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
run_seconds=${RUN_SECONDS:-5}

fail() { echo "check-install: FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "must run as root (it installs the package)"
dpkg-query -W -f='${Status}' pelorix 2>/dev/null | grep -q "install ok installed" &&
    fail "a pelorix package is installed already; not touching it"

(cd "$build" && timeout 600 cpack -G DEB >/dev/null 2>&1) || fail "cpack failed"
deb=$(ls -t "$build"/pelorix_*_*.deb | head -1)

# Archive-ready: lintian without errors or warnings, valid AppStream and
# desktop files.
lintian_out=$(timeout 300 lintian --tag-display-limit 0 "$deb" 2>&1) || true
if echo "$lintian_out" | grep -E '^(E|W):'; then
    fail "lintian found errors or warnings in $deb"
fi
echo "check-install: lintian clean"
timeout 60 appstreamcli validate --no-net "$build/io.github.pelorix.Pelorix.metainfo.xml" ||
    fail "appstreamcli validate failed"
timeout 60 desktop-file-validate "$(dirname "$0")/../../resources/desktop/pelorix.desktop" ||
    fail "desktop-file-validate failed"
echo "check-install: installing $deb"

scratch=$(mktemp -d)
mouse=""
cleanup() {
    [ -n "$mouse" ] && kill "$mouse" 2>/dev/null || true
    timeout 120 dpkg --purge pelorix >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
if ! timeout 300 dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1; then
    timeout 600 apt-get install -f -y -qq --no-install-recommends >>"$scratch/dpkg.log" 2>&1 ||
        { cat "$scratch/dpkg.log" >&2; fail "the package's dependencies did not install"; }
fi
dpkg-query -W -f='${Status}' pelorix | grep -q "install ok installed" || fail "pelorix not installed"
mouse_tool=/usr/libexec/pelorix/pelorix-virtual-mouse
for f in /usr/bin/pelorix /usr/bin/pelorixctl "$mouse_tool" /usr/share/pelorix/config.ini \
         /usr/share/pelorix/skins/INI_EN/skin_main_en.ini /usr/share/pelorix/skins/main_normal.jpg \
         /usr/lib/udev/rules.d/70-pelorix.rules /usr/lib/systemd/user/pelorix.service \
         /usr/share/applications/pelorix.desktop /usr/share/icons/hicolor/scalable/apps/pelorix.svg \
         /usr/share/icons/hicolor/symbolic/apps/pelorix-symbolic.svg \
         /usr/share/icons/hicolor/48x48/apps/pelorix.png /usr/share/man/man1/pelorix.1.gz \
         /usr/share/man/man1/pelorixctl.1.gz /usr/share/man/man1/pelorix-virtual-mouse.1.gz \
         /usr/share/doc/pelorix/copyright /usr/share/doc/pelorix/changelog.gz \
         /usr/share/doc/pelorix/README.md /usr/share/metainfo/io.github.pelorix.Pelorix.metainfo.xml; do
    [ -e "$f" ] || fail "$f is not installed"
done
# The test tool stays out of the users' command search path.
[ ! -e /usr/bin/pelorix-virtual-mouse ] || fail "pelorix-virtual-mouse is installed in /usr/bin"

# The installed user unit is valid (verify exits 0 on mere warnings: none may show).
unit_check=$(XDG_RUNTIME_DIR="$scratch" timeout 60 systemd-analyze --user verify --man=no \
    /usr/lib/systemd/user/pelorix.service 2>&1) || fail "systemd-analyze verify: $unit_check"
[ -z "$unit_check" ] || fail "systemd-analyze verify: $unit_check"

# Root is refused where it would own a user's files, without the override,
# by the window and by the writing pelorixctl commands alike.
home="$scratch/home"
mkdir -p "$home"
chown 65534:65534 "$home"
if HOME="$home" QT_QPA_PLATFORM=offscreen timeout 20 /usr/bin/pelorix >"$scratch/root.out" 2>&1; then
    fail "pelorix started as root without PELORIX_ALLOW_ROOT"
fi
grep -q "refusing to run as root" "$scratch/root.out" || fail "no root refusal message"
if HOME="$home" timeout 20 /usr/bin/pelorixctl upload >"$scratch/root.out" 2>&1; then
    fail "pelorixctl upload wrote a user's files as root"
fi
grep -q "refusing to run as root" "$scratch/root.out" || fail "no root refusal from pelorixctl"
[ ! -e "$home/.config" ] || fail "the refused start left files in the user's home"
chown 0:0 "$home"

socket="$scratch/mouse.sock"
fifo="$scratch/mouse-input"
mkfifo "$fifo"
exec 3<>"$fifo"
"$mouse_tool" "$socket" <&3 >"$scratch/mouse.log" 2>&1 &
mouse=$!
for _ in $(seq 50); do
    [ -S "$socket" ] && break
    sleep 0.1
done
[ -S "$socket" ] || fail "the virtual mouse made no socket"

runtime="$scratch/runtime"
mkdir -m 700 "$runtime"
status=0
(cd "$scratch" && env -u XDG_CONFIG_HOME HOME="$home" XDG_RUNTIME_DIR="$runtime" \
    QT_QPA_PLATFORM=offscreen PELORIX_ALLOW_ROOT=1 \
    timeout -k 5 "$run_seconds" /usr/bin/pelorix -HIDE --virtual-mouse "$socket" \
    >"$scratch/pelorix.out" 2>"$scratch/pelorix.err") || status=$?
# 124: still running when the time was up, as a driver should be.
if [ "$status" -ne 124 ]; then
    cat "$scratch/pelorix.err" >&2
    fail "pelorix ended by itself (status $status) instead of running"
fi
if grep -q -e "cannot find its data" -e "找不到它的数据" "$scratch/pelorix.err"; then
    cat "$scratch/pelorix.err" >&2
    fail "pelorix did not find its files"
fi
for f in config.ini Macro_EN.dat Macro_CN.dat; do
    [ -s "$home/.config/pelorix/$f" ] || fail "no ~/.config/pelorix/$f"
done
cmp -s /usr/share/pelorix/config.ini "$home/.config/pelorix/config.ini" &&
    echo "check-install: note: config.ini unchanged since the first start"
sed "s/^/check-install: pelorix said: /" "$scratch/pelorix.err" | head -20

# The focus module is installed and found: with a rule to follow, pelorixctl
# run opens it at its start, and its X11 source then names the display that
# is not there (without the module it would say that it found none).
module=$(ls /usr/lib/*/pelorix/pelorix-focus.so /usr/lib/pelorix/pelorix-focus.so 2>/dev/null |
    head -n1 || true)
[ -n "$module" ] || fail "the focus module pelorix-focus.so is not installed"
rules="$scratch/rules.ini"
cp "$home/.config/pelorix/config.ini" "$rules"
printf '\n[AppProfiles]\nCount=1\nRule1=class,2,PlxRuleApp\n' >>"$rules"
(cd "$scratch" && env -u WAYLAND_DISPLAY HOME="$home" DISPLAY=:9999 PELORIX_ALLOW_ROOT=1 \
    PELORIX_INJECTOR="log:$scratch/inject.log" timeout -k 5 5 /usr/bin/pelorixctl run \
    --settings "$rules" --virtual-mouse "$socket" >"$scratch/run.out" 2>"$scratch/run.err") || true
if ! grep -q "cannot connect to X display :9999" "$scratch/run.err"; then
    cat "$scratch/run.out" "$scratch/run.err" >&2
    fail "pelorixctl run did not open the installed focus module"
fi
echo "check-install: OK"
