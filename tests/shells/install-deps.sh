#!/usr/bin/env bash
# Installs the desktop shells of the shells stage (GNOME Shell, KWin and the
# tools that load Pelorix into them), only those missing, and says how long
# it took. Kept out of scripts/install-deps.sh: they are large and no other
# stage needs them.
set -euo pipefail
# gjs runs gnome-extensions' helper service and the screenshot scripts.
packages=(gnome-shell gjs kwin-wayland kpackagetool5 dbus imagemagick util-linux)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

start=$SECONDS
echo "Installing the shells: ${missing[*]}"
run=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 ||
        { echo "error: installing ${missing[*]} needs root" >&2; exit 1; }
    run=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Bounded, also while another install holds the package lock.
"${run[@]}" timeout 300 apt-get -o DPkg::Lock::Timeout=120 update -qq
"${run[@]}" timeout 900 apt-get -o DPkg::Lock::Timeout=120 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
echo "shells installed in $((SECONDS - start)) s"
