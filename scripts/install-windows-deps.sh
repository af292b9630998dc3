#!/usr/bin/env bash
# Installs what the Windows build and its tests need besides the Linux build's
# packages, only what is missing: the mingw-w64 cross compiler (posix threads),
# wine and its fonts, Xvfb for wine's windows, xdotool and ImageMagick to drive
# and photograph the window, Chinese fonts for its Chinese labels (WenQuanYi
# Micro Hei, which wine draws whole at 12 pixels), and wixl with the msitools
# to build and read the installer.
set -euo pipefail
source "$(dirname "$0")/apt-install.sh"

install_missing "make windows-deps" \
    g++-mingw-w64-x86-64-posix wine wine64 fonts-wine xvfb xauth zip ccache xdotool imagemagick \
    fonts-wqy-microhei fonts-wqy-zenhei wixl msitools
