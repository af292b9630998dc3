#!/usr/bin/env bash
# The main window as screen readers see it: pelorix on a real X server (Xvfb)
# with the AT-SPI bus of a private session bus, checked by atspi_check.py.
# Usage: run-atspi-test.sh BUILD_DIR. Exits 77 (skipped) without the tools.
set -euo pipefail
build=$(realpath "${1:?usage: run-atspi-test.sh BUILD_DIR}")
here=$(dirname "$(realpath "$0")")
for tool in Xvfb dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is missing"; exit 77; }
exec timeout --kill-after=5 150 dbus-run-session -- "$here/atspi-session.sh" "$build"
