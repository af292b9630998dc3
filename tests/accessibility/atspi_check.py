"""Checks the running pelorix window through AT-SPI: every region of each page
is a named child with a role and state, a Tab announces a focus change, a
slot field's function menu shows named menu items and announces the keyboard's
highlight, and Ctrl+Tab switches pages."""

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


def current_children(window):
    """The window's children as the bus shows them now; a page switch can
    remove a child between the count and the look-up, so that one is left out."""
    children = []
    for i in range(window.childCount):
        try:
            child = window.getChildAtIndex(i)
        except Exception:  # the tree changed under us
            child = None
        if child is not None:
            children.append(child)
    return children


def settled_children(window, limit=5.0):
    """The children once two looks a moment apart agree (the page has switched)."""
    end = time.monotonic() + limit
    before = None
    while True:
        children = current_children(window)
        names = [(c.name, c.getRoleName()) for c in children]
        if names == before or time.monotonic() > end:
            return children
        before = names
        time.sleep(0.2)


def check_tree(window, page, failures):
    """The children of the shown page: named, with skin roles and sane states."""
    children = settled_children(window)
    roles = {}
    for i, child in enumerate(children):
        role = child.getRoleName()
        roles[role] = roles.get(role, 0) + 1
        if not child.name:
            failures.append(f"{page}: child {i} ({role}) has no name")
        if role not in SKIN_ROLES and page != "advanced":
            failures.append(f"{page}: child {i} '{child.name}' has role {role}")
    tabs = [c for c in children if c.getRoleName() == "page tab"]
    if len(tabs) != 3:
        failures.append(f"{page}: {len(tabs)} page tabs")
    selected = [c.name for c in tabs if c.getState().contains(pyatspi.STATE_SELECTED)]
    if len(selected) != 1:
        failures.append(f"{page}: selected page tabs {selected}")
    radios = [c for c in children if c.getRoleName() == "radio button"]
    if not any(c.getState().contains(pyatspi.STATE_CHECKED) for c in radios):
        failures.append(f"{page}: no checked radio button")
    print(f"{page}: {len(children)} children, roles {roles}, shown tab {selected}")
    return children, roles, selected


def wait_for_other_tab(window, before, limit=10.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            shown = [c.name for c in current_children(window)
                     if c.getRoleName() == "page tab"
                     and c.getState().contains(pyatspi.STATE_SELECTED)]
        except Exception:  # a child went away while it was looked at
            shown = []
        if shown and shown != before:
            return True
        time.sleep(0.1)
    return False


KEY_TAB, KEY_RETURN, KEY_ESCAPE, KEY_DOWN, KEY_CTRL_TAB = "Tab", "Return", "Escape", "Down", "ctrl+Tab"


def press(key):
    """A real key press and release through the X server (XTest), to the
    window with the input focus."""
    subprocess.run(["xdotool", "key", key], timeout=10, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def remove_timers(timers):
    """A timer left behind would press keys or stop the loop of a later step."""
    context = GLib.MainContext.default()
    for timer in timers:
        if context.find_source_by_id(timer) is not None:
            GLib.source_remove(timer)


def run_keys_until(keys, event_kind, accept, limit=10.0):
    """Presses keys one by one (a moment apart) until a listened event is
    accepted; the accepted event's source, or None when the time is up."""
    found = []
    pending = list(keys)

    def on_event(event):
        try:
            accepted = accept(event)
        except Exception:  # the source went away while it was looked at
            accepted = False
        if accepted and not found:
            found.append(event.source)
            pyatspi.Registry.stop()

    def press_next():
        if not pending or found:
            return False
        press(pending.pop(0))
        return True

    pyatspi.Registry.registerEventListener(on_event, event_kind)
    timers = [GLib.timeout_add(300, press_next),
              GLib.timeout_add_seconds(int(limit), lambda: pyatspi.Registry.stop())]
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, event_kind)
    remove_timers(timers)
    return found[0] if found else None


def find_popup(window, limit=5.0):
    """The function menu: a window of the application with menu items."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        app = window.getApplication()
        for other in app:
            if other is None or other == window:
                continue
            try:
                if other.childCount and other.getChildAtIndex(0).getRoleName() == "menu item":
                    return other
            except Exception:  # a window went away while it was looked at
                pass
        time.sleep(0.2)
    return None


def shows_menu(accessible):
    """A slot field: its action shows a menu."""
    action = accessible.queryAction()
    return any(action.getName(i) == "ShowMenu" for i in range(action.nActions))


def check_function_menu(window, children, failures):
    """Tab to a slot field, open its menu with Return: each entry a named menu
    item; Down announces the highlighted entry; Escape closes the menu. The
    second field is taken: the first holds the only left click, whose menu
    opens behind a warning."""
    fields = []

    def second_field(event):
        if event.detail1 != 1 or event.source not in children:
            return False
        if event.source not in fields and shows_menu(event.source):
            fields.append(event.source)
        return len(fields) == 2

    focused = run_keys_until([KEY_TAB] * len(children), "object:state-changed:focused",
                             second_field, limit=20.0)
    if focused is None:
        failures.append("Tab reached no slot field")
        return
    press(KEY_RETURN)
    popup = find_popup(window)
    if popup is None:
        failures.append("Return on a slot field showed no menu with menu items")
        return
    items = current_children(popup)
    names = [item.name for item in items]
    roles = {item.getRoleName() for item in items}
    print(f"function menu ({popup.getRoleName()}): {names}")
    if len(items) != 10 or roles != {"menu item"} or not all(names):
        failures.append(f"function menu: items {names} roles {roles}")
    highlighted = run_keys_until(
        [KEY_DOWN], "object:state-changed:focused",
        lambda e: e.detail1 == 1 and e.source.getRoleName() == "menu item")
    if highlighted is None or highlighted.name != names[0]:
        failures.append("Down in the menu announced no focus on its first entry")
    else:
        print(f"menu focus announced on {highlighted.name!r}")
    press(KEY_ESCAPE)
    end = time.monotonic() + 5
    while find_popup(window, limit=0.3) is not None and time.monotonic() < end:
        pass
    if find_popup(window, limit=0.3) is not None:
        failures.append("Escape left the function menu open")


def main():
    window = find_window()
    if window is None:
        print("FAIL: no pelorix window with children on the AT-SPI bus")
        return 1
    failures = []
    children, _, shown = check_tree(window, "main", failures)

    # A Tab into the window moves the keyboard focus to its first region.
    focused = []

    def on_focus(event):
        if event.detail1 == 1 and event.source in children:
            focused.append(event.source.name)
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    def press_tab():
        # There is no window manager: give the shown window the X input focus
        # directly (again each time, in case it was not mapped yet).
        subprocess.run(["xdotool", "search", "--onlyvisible", "--name", window.name,
                        "windowfocus", "%@"], timeout=10, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        press(KEY_TAB)
        return not focused

    timers = [GLib.timeout_add(700, press_tab),
              GLib.timeout_add_seconds(15, lambda: pyatspi.Registry.stop())]
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    remove_timers(timers)
    if not focused:
        failures.append("no focus change announced after Tab")
    else:
        print(f"focus announced on {focused[0]!r}")

    check_function_menu(window, children, failures)

    # Ctrl+Tab shows the advanced page, then the lighting page.
    for page in ("advanced", "lighting"):
        press(KEY_CTRL_TAB)
        if not wait_for_other_tab(window, shown):
            failures.append(f"Ctrl+Tab did not show the {page} page")
            break
        _, roles, shown = check_tree(window, page, failures)
        if page == "advanced" and roles.get("slider", 0) != 1:
            failures.append("advanced: no fire interval slider")

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
