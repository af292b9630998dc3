#!/usr/bin/env bash
# Installs the desktop shells of the shells stage (GNOME Shell, KWin and the
# tools that load Pelorix into them), only those missing. Kept out of
# scripts/install-deps.sh: they are large and no other stage needs them.
set -euo pipefail
# gjs runs gnome-extensions' helper service and the screenshot scripts.
packages=(gnome-shell gjs kwin-wayland kpackagetool5 dbus imagemagick util-linux)
source "$(dirname "$0")/../../scripts/apt-install.sh"
install_missing "tests/shells/install-deps.sh" "${packages[@]}"
