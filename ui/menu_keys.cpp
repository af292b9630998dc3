/*
 * Turns a key press on the function menu into an action and records that action's effect on the
 * menu state. OnMenuKey only reads the shared state, ApplyMenuKey then writes the submenu flags,
 * and MenuKeyPoint gives the pixel that stands for a row, so keys can go through the pointer
 * handling. The keyInSubMenu flag, set by one key and read at the next, decides which of the two
 * menus a key acts on.
 */
#include "ui/menu_keys.h"

namespace pelorix {
namespace {

// The next row of 1 ... count from row, wrapping; from no row the first or the last.
int Step(int row, int count, bool forward) {
    // Covers a missing highlight too: with 5 rows and row 0, Down gives 1 and Up gives 5.
    if (row < 1 || row > count)
        return forward ? 1 : count;
    if (forward)
        return row == count ? 1 : row + 1;
    return row == 1 ? count : row - 1;
}

}  // namespace

MenuKeyAction OnMenuKey(const FunctionMenuShared& shared, int subHover, int macroCount,
                        MenuKey key) {
    if (shared.keyInSubMenu) {
        const int items = SubMenuItemCount(shared.menuHover, macroCount);
        switch (key) {
            case MenuKey::Up:
            case MenuKey::Down:
                return {MenuKeyDo::HighlightItem, Step(subHover, items, key == MenuKey::Down)};
            case MenuKey::Left:
            case MenuKey::Escape:
                return {MenuKeyDo::ShutSubMenu, shared.menuHover};
            case MenuKey::Return:
                if (subHover >= 1 && subHover <= items)
                    return {MenuKeyDo::ChooseItem, subHover};
                return {};
            case MenuKey::Right:
                return {};
        }
        return {};
    }
    const int hover = shared.menuHover;
    switch (key) {
        case MenuKey::Up:
        case MenuKey::Down:
            return {MenuKeyDo::HighlightEntry, Step(hover, kMenuEntries, key == MenuKey::Down)};
        case MenuKey::Right:
        case MenuKey::Return:
            // An entry without items falls through: Return then chooses it if it is direct, Right
            // does nothing.
            if (SubMenuItemCount(hover, macroCount) > 0)
                return {MenuKeyDo::OpenSubMenu, hover};
            if (key == MenuKey::Return && IsDirectEntry(hover))
                return {MenuKeyDo::ChooseEntry, hover};
            return {};
        case MenuKey::Escape:
            return {MenuKeyDo::CloseMenu, kNoRegion};
        case MenuKey::Left:
            return {};
    }
    return {};
}

SkinPoint MenuKeyPoint(const MenuGeometry& geometry, int row) {
    // Rows count from 1: with itemHeight 20, row 3 gives y = 2 * 20 + 10 = 50.
    return SkinPoint{geometry.width / 2, (row - 1) * geometry.itemHeight + geometry.itemHeight / 2};
}

void ApplyMenuKey(FunctionMenuShared& shared, const MenuKeyAction& action) {
    switch (action.what) {
        case MenuKeyDo::HighlightEntry:
        case MenuKeyDo::ShutSubMenu:
            shared.subMenuShut = true;
            shared.keyInSubMenu = false;
            break;
        case MenuKeyDo::OpenSubMenu:
            shared.subMenuShut = false;
            shared.keyInSubMenu = true;
            // Item 1 exists, since OnMenuKey opens only submenus that have items.
            shared.subMenuKeyItem = 1;
            break;
        case MenuKeyDo::HighlightItem:
            shared.subMenuKeyItem = action.row;
            break;
        default:
            break;
    }
}

}  // namespace pelorix
