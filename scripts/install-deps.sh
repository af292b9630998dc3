#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, but only those
# that are missing, so a warm machine does no network work at all.
set -euo pipefail

packages=(
    cmake make g++ ninja-build pkg-config dpkg-dev ccache
    googletest libgtest-dev libgmock-dev
    clang libclang-rt-14-dev
    libhidapi-dev libudev-dev libsystemd-dev libglib2.0-dev
    libevdev-dev libx11-dev libxtst-dev libxdamage-dev libxcb1-dev libwayland-dev
    qemu-system-x86 busybox-static cpio
    xvfb openbox trayer xdotool x11-utils imagemagick
    qt6-base-dev qt6-translations-l10n fonts-dejavu-core fonts-wqy-zenhei
    libcli11-dev nlohmann-json3-dev
    lintian appstream desktop-file-utils weston qt6-wayland sway grim
    dbus at-spi2-core python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    run=()
elif command -v sudo >/dev/null 2>&1; then
    run=(sudo)
else
    cat >&2 <<EOT
error: missing packages: ${missing[*]}
Installing them needs root, and sudo is not available. Have root run this once
in this folder (it installs only what is missing, and builds nothing):
  make deps
or: apt-get install --no-install-recommends ${missing[*]}
Then run the same command again as yourself.
EOT
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
