"""Checks the running pelorix window through AT-SPI: every region of each page
is a named child with a role and state, the slot fields are named by button and
function in both languages, the status line is a text whose changes are
announced, a Tab announces a focus change, a slot field's function menu and its
submenu are named and show named menu items and announce the keyboard's
highlight, and Ctrl+Tab switches pages."""

import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

SKIN_ROLES = {"page tab", "push button", "check box", "radio button", "slider", "menu button",
              "button", "status bar"}

# The mouse's button number of each slot (slot 4 and 5 are the mouse's 5 and 4).
DEVICE_BUTTON = {1: 1, 2: 2, 3: 3, 4: 5, 5: 4, 6: 6}

WAITING = {"en": re.compile(r"^Configuration done,click key \[(\d)\] to start driver$"),
           "zh": re.compile(r"^配置完成，请点击鼠标第\[(\d)\]键运行驱动$")}
READY = {"en": "OK,driver is working...", "zh": "驱动运行中..."}
SLOT_NAME = {"en": re.compile(r"^Button ([1-6]): \S.*$"), "zh": re.compile(r"^按键 ([1-6])：\S.*$")}
LEFT_CLICK = {"en": "Button 1: Left click", "zh": "按键 1：左键单击"}
MENU_NAME = {"en": "Functions of button {}", "zh": "按键 {} 的功能"}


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


def find_popup(window, limit=5.0, exclude=None):
    """The function menu (or, with exclude, its submenu): a window of the
    application with menu items."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        app = window.getApplication()
        for other in app:
            if other is None or other == window or other == exclude:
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
    print(f"function menu ({popup.getRoleName()}) {popup.name!r}: {names}")
    button = SLOT_NAME["en"].match(focused.name or "")
    if button is None or popup.name != MENU_NAME["en"].format(button.group(1)):
        failures.append(f"function menu named {popup.name!r} for field {focused.name!r}")
    if len(items) != 10 or roles != {"menu item"} or not all(names):
        failures.append(f"function menu: items {names} roles {roles}")
    highlighted = run_keys_until(
        [KEY_DOWN], "object:state-changed:focused",
        lambda e: e.detail1 == 1 and e.source.getRoleName() == "menu item")
    if highlighted is None or highlighted.name != names[0]:
        failures.append("Down in the menu announced no focus on its first entry")
    else:
        print(f"menu focus announced on {highlighted.name!r}")
    # Entry 7 is a category: Right opens its submenu, named after it.
    for _ in range(6):
        press(KEY_DOWN)
        time.sleep(0.1)
    press("Right")
    sub = find_popup(window, exclude=popup)
    if sub is None:
        failures.append(f"Right on {names[6]!r} showed no submenu")
    else:
        print(f"submenu {sub.name!r}: {[item.name for item in current_children(sub)]}")
        if sub.name != names[6]:
            failures.append(f"submenu of {names[6]!r} named {sub.name!r}")
        press("Left")
    press(KEY_ESCAPE)
    end = time.monotonic() + 5
    while find_popup(window, limit=0.3) is not None and time.monotonic() < end:
        pass
    if find_popup(window, limit=0.3) is not None:
        failures.append("Escape left the function menu open")


def status_line(children):
    lines = [c for c in children if c.getRoleName() == "status bar"]
    return lines[0] if len(lines) == 1 else None


def check_names(window, language, failures):
    """The slot fields carry their button's number and function, in the
    interface language; the status line is one text, its name its text."""
    children = settled_children(window)
    slots = {}
    for child in children:
        try:
            if not shows_menu(child):
                continue
        except Exception:  # no action interface: the status line
            continue
        match = SLOT_NAME[language].match(child.name or "")
        if match is None:
            failures.append(f"{language}: slot field named {child.name!r}")
        else:
            slots[int(match.group(1))] = child.name
    print(f"{language}: slot fields {[slots[k] for k in sorted(slots)]}")
    if sorted(slots) != [1, 2, 3, 4, 5, 6]:
        failures.append(f"{language}: slot fields for buttons {sorted(slots)}")
    if slots.get(1) != LEFT_CLICK[language]:
        failures.append(f"{language}: button 1 named {slots.get(1)!r}")
    status = status_line(children)
    if status is None:
        failures.append(f"{language}: no one status line in the tree")
        return None
    text = status.queryText().getText(0, -1)
    print(f"{language}: status line {status.name!r}")
    if text != status.name:
        failures.append(f"{language}: status text {text!r} but name {status.name!r}")
    return status


def wait_for_ready_announced(status, language, failures):
    """Clicks the waiting button on the virtual mouse: the status line's new
    text is announced as inserted text."""
    match = WAITING[language].match(status.name or "")
    if match is None:
        failures.append(f"{language}: status line {status.name!r} is not the waiting request")
        return
    slot = int(match.group(1))
    said = []

    def on_text(event):
        try:
            if event.source == status and event.any_data:
                said.append(str(event.any_data))
                if READY[language] in said[-1]:
                    pyatspi.Registry.stop()
        except Exception:  # the source went away while it was looked at
            pass

    def click():
        with open(os.environ["PELORIX_MOUSE_INPUT"], "w", encoding="ascii") as mouse:
            mouse.write(f"click {DEVICE_BUTTON[slot]}\n")
        return False

    pyatspi.Registry.registerEventListener(on_text, "object:text-changed:insert")
    timers = [GLib.timeout_add(300, click),
              GLib.timeout_add_seconds(10, lambda: pyatspi.Registry.stop())]
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_text, "object:text-changed:insert")
    remove_timers(timers)
    print(f"{language}: status text announced {said}")
    if not any(READY[language] in text for text in said):
        failures.append(f"{language}: the confirming click announced no new status text")
    if status.name != READY[language]:
        failures.append(f"{language}: status line {status.name!r} after the confirming click")


def switch_language(window, label, failures):
    """Presses the language button labelled label through its action."""
    for child in settled_children(window):
        if child.name == label and child.getRoleName() == "push button":
            action = child.queryAction()
            action.doAction(0)
            return True
    failures.append(f"no language button {label!r}")
    return False


def wait_for_name(window, name, limit=10.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if any(c.name == name for c in current_children(window)):
            return True
        time.sleep(0.2)
    return False


def main():
    window = find_window()
    if window is None:
        print("FAIL: no pelorix window with children on the AT-SPI bus")
        return 1
    failures = []
    children, _, shown = check_tree(window, "main", failures)
    status = check_names(window, "en", failures)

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

    # The status line announces its change when the mouse confirms the driver.
    if status is not None:
        wait_for_ready_announced(status, "en", failures)

    # In Chinese the same names, in Chinese.
    if switch_language(window, "中文", failures):
        if not wait_for_name(window, LEFT_CLICK["zh"]):
            failures.append("the language button left the slot fields' names as they were")
        status = check_names(window, "zh", failures)
        if status is not None and status.name != READY["zh"]:
            failures.append(f"zh: status line {status.name!r}")
        switch_language(window, "EN", failures)
        if not wait_for_name(window, LEFT_CLICK["en"]):
            failures.append("the language button did not bring the English names back")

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
