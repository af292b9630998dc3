#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, but only those
# that are missing.
set -euo pipefail
source "$(dirname "$0")/apt-install.sh"

install_missing "make deps" \
    cmake make g++ ninja-build pkg-config dpkg-dev ccache \
    googletest libgtest-dev libgmock-dev \
    clang libclang-rt-14-dev \
    libhidapi-dev libudev-dev libsystemd-dev libglib2.0-dev \
    libevdev-dev libx11-dev libxtst-dev libxdamage-dev libxcb1-dev libwayland-dev \
    qemu-system-x86 busybox-static cpio \
    xvfb openbox trayer xdotool x11-utils imagemagick \
    qt6-base-dev libxkbcommon-dev qt6-translations-l10n fonts-dejavu-core fonts-wqy-zenhei \
    libcli11-dev nlohmann-json3-dev \
    lintian appstream desktop-file-utils weston qt6-wayland sway grim \
    dbus at-spi2-core python3-pyatspi
