#!/usr/bin/env bash
# Installs what the Windows build and its tests need besides the Linux build's
# packages: the mingw-w64 cross compiler (posix threads), wine and its fonts,
# Xvfb for wine's windows, xdotool and ImageMagick to drive and photograph the
# window, a Chinese font for its Chinese labels. Only what is missing, so a warm machine does no
# network work at all.
set -euo pipefail

packages=(g++-mingw-w64-x86-64-posix wine wine64 fonts-wine xvfb xauth zip ccache xdotool imagemagick
          fonts-wqy-zenhei)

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
    echo "error: missing packages: ${missing[*]}; have root run 'make windows-deps' once" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" timeout 900 apt-get install -y -qq --no-install-recommends "${missing[@]}"
