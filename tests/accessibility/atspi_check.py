"""Checks the running pelorix window through AT-SPI: every region of the main
page is a named child with a role and state, and a Tab announces a focus change."""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

SKIN_ROLES = {"page tab", "push button", "check box", "radio button", "slider", "menu button",
              "button"}


def find_window(limit=30.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None or "pelorix" not in (app.name or "").lower():
                continue
            for window in app:
                if window is not None and window.childCount > 20:
                    return window
        time.sleep(0.2)
    return None


def main():
    window = find_window()
    if window is None:
        print("FAIL: no pelorix window with children on the AT-SPI bus")
        return 1
    children = [window.getChildAtIndex(i) for i in range(window.childCount)]
    failures = []
    roles = {}
    for i, child in enumerate(children):
        role = child.getRoleName()
        roles[role] = roles.get(role, 0) + 1
        if not child.name:
            failures.append(f"child {i} ({role}) has no name")
        if role not in SKIN_ROLES:
            failures.append(f"child {i} '{child.name}' has role {role}")
    tabs = [c for c in children if c.getRoleName() == "page tab"]
    if len(tabs) != 3:
        failures.append(f"{len(tabs)} page tabs")
    if sum(c.getState().contains(pyatspi.STATE_SELECTED) for c in tabs) != 1:
        failures.append("not exactly one selected page tab")
    radios = [c for c in children if c.getRoleName() == "radio button"]
    if not any(c.getState().contains(pyatspi.STATE_CHECKED) for c in radios):
        failures.append("no checked radio button")
    print(f"{window.name!r}: {len(children)} children, roles {roles}")

    # A Tab into the window moves the keyboard focus to its first region.
    focused = []

    def on_focus(event):
        if event.detail1 == 1 and event.source in children:
            focused.append(event.source.name)
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")

    # There is no window manager: give the window the X input focus directly.
    subprocess.run(["xdotool", "search", "--name", window.name, "windowfocus"], timeout=10,
                   check=False)

    def press_tab():
        pyatspi.Registry.generateKeyboardEvent(23, None, pyatspi.KEY_PRESSRELEASE)  # Tab
        return True

    GLib.timeout_add(700, press_tab)
    GLib.timeout_add_seconds(15, lambda: pyatspi.Registry.stop())
    pyatspi.Registry.start()
    if not focused:
        failures.append("no focus change announced after Tab")
    else:
        print(f"focus announced on {focused[0]!r}")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
