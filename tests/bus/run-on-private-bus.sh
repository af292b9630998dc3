#!/usr/bin/env bash
# Runs a test program on a session bus of its own, bounded in time; exits 77
# (skipped) without dbus-run-session.
set -euo pipefail
command -v dbus-run-session >/dev/null || { echo "skipped: dbus-run-session is missing"; exit 77; }
exec timeout --kill-after=5 120 dbus-run-session -- "$@"
