#pragma once
// Keyboard use of the function menu and its submenu, without the toolkit:
// Up and Down move the highlighted row (the hover's look), Right or Return
// opens a category's submenu, Left or Escape shuts it again, Return chooses,
// Escape at the top closes the menu. What each key does is an action the
// menu window carries out through its pointer handling.

#include <cstdint>

#include "ui/function_menu.h"

namespace pelorix {

enum class MenuKey : std::uint8_t { Up, Down, Left, Right, Return, Escape };

enum class MenuKeyDo : std::uint8_t {
    Nothing,
    HighlightEntry,  // row of the function menu
    OpenSubMenu,     // of entry row, with its first item highlighted
    HighlightItem,   // row of the open submenu
    ShutSubMenu,     // back to the function menu, its entry still highlighted
    ChooseEntry,     // a click on direct entry row
    ChooseItem,      // a click on submenu item row
    CloseMenu,
};

struct MenuKeyAction {
    MenuKeyDo what = MenuKeyDo::Nothing;
    int row = kNoRegion;

    friend bool operator==(const MenuKeyAction&, const MenuKeyAction&) = default;
};

// subHover: the open submenu's highlighted item; macroCount: the stored macros
// (the macro category has one item each, so without macros it opens nothing).
MenuKeyAction OnMenuKey(const FunctionMenuShared& shared, int subHover, int macroCount,
                        MenuKey key);

// Where a key acts on row 1 ... rows of a menu: the row's middle, in the
// menu's own pixels.
SkinPoint MenuKeyPoint(const MenuGeometry& geometry, int row);

// Carries out the state part of action: which submenu the next paint shows
// and where the keyboard is; the window then hovers and clicks as the pointer would.
void ApplyMenuKey(FunctionMenuShared& shared, const MenuKeyAction& action);

}  // namespace pelorix
