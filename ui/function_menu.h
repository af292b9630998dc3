#pragma once
// The function menu of a mouse button and its submenus, without the toolkit:
// the entry tables and their labels, the row hit tests, hover and press
// state, the codes a choice gives, where a submenu opens, the rule that keeps
// a left click, the deferred close after a submenu choice, and the frames of
// the menus and of the left-click warning as drawing steps.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "config/mouse_config.h"
#include "macros/macro_table.h"
#include "skin/frame_composer.h"
#include "skin/skin_layout.h"
#include "skin/skin_point.h"
#include "ui/ui_state.h"

namespace pelorix {

// Function menu entries: 1 ... 6 choose their own code, 7 ... 10 open a submenu.
inline constexpr int kMenuEntries = 10;
inline constexpr int kLastDirectEntry = 6;
// Rows the function menu's hit test tries; 11 and 12 lie outside its shape.
inline constexpr int kMenuHitRows = 12;
// Rows of the submenu pictures: room for the most macros.
inline constexpr int kSubMenuPictureRows = kMaxMacros;

// Window sizes at creation; the shape then cuts each window to its picture.
inline constexpr int kFunctionMenuWindowWidth = 300;
inline constexpr int kFunctionMenuWindowHeight = 300;
inline constexpr int kSubMenuWindowWidth = 300;
inline constexpr int kSubMenuWindowHeight = 400;

struct MenuPictures {
    const char* normal;
    const char* over;
    const char* down;
    const char* mask;  // gives the size only
};
inline constexpr MenuPictures kFunctionMenuPictures{"menu_normal.jpg", "menu_over.jpg",
                                                    "menu_down.jpg", "menu_mask.jpg"};
inline constexpr MenuPictures kSubMenuPictures{"advanced menu_normal.jpg", "advanced menu_over.jpg",
                                               "advanced menu_down.jpg", "advanced menu_mask.jpg"};

// A category entry of the function menu and the submenu it opens: item n
// (from 1) gives codeBase + n and is labelled by function name key
// codeBase + n, or by the name of macro n - 1 for the macro category.
struct SubMenuKind {
    int entry = 0;
    int codeBase = 0;
    int itemCount = 0;  // kOneItemPerMacro for the macro category
    // Top of the submenu on the screen, in function menu rows above (-) or
    // below (+) the function menu's top; the macro category computes its own.
    int rowsFromMenuTop = 0;
};
inline constexpr int kOneItemPerMacro = -1;
inline constexpr int kMacroEntry = 9;
inline constexpr std::array<SubMenuKind, 4> kSubMenuKinds = {{
    {7, 10, 9, -1},
    {8, 20, 6, 2},
    {kMacroEntry, 40, kOneItemPerMacro, 0},
    {10, 30, 10, 0},
}};

bool IsDirectEntry(int entry);
// The submenu entry opens; nullptr for an entry that opens none.
const SubMenuKind* SubMenuOf(int entry);
// Items of the submenu of entry; 0 for an entry without one.
int SubMenuItemCount(int entry, int macroCount);
// The code item (from 1) of entry's submenu gives; 0 when there is no such item.
int SubMenuCode(int entry, int item, int macroCount);
// Every code the function menus give, in menu order: the direct entries, then
// each submenu's items (one per stored macro for the macro category).
std::vector<int> MenuFunctionCodes(int macroCount);

// Labels of entries 1 ... 10: function name keys 1 ... 10.
std::vector<std::string> FunctionMenuLabels(const SkinLayout& layout);
// Labels of the items of entry's submenu, item 1 first.
std::vector<std::string> SubMenuLabels(int entry, const SkinLayout& layout,
                                       const std::vector<std::string>& macroNames);
// The names of the stored macros, macro k at index k.
std::vector<std::string> MacroNamesOf(const MacroTable& macros);

// One menu window's rows, from its mask picture's size.
struct MenuGeometry {
    std::int32_t width = 0;
    std::int32_t itemHeight = 0;
    std::int32_t windowHeight = 0;  // the shape's height: rows * itemHeight + 1, or 0
    int rows = 0;                   // rows the hit test tries

    friend bool operator==(const MenuGeometry&, const MenuGeometry&) = default;
};
// Item height = mask height / 10; shape 10 rows and one pixel row.
MenuGeometry FunctionMenuGeometry(std::int32_t maskWidth, std::int32_t maskHeight);
// Item height = mask height / 12; shape itemCount rows and one pixel row,
// nothing at all without items.
MenuGeometry SubMenuGeometry(std::int32_t maskWidth, std::int32_t maskHeight, int itemCount);

// Row i (1 ... geometry.rows) covers x 0 ... width - 1 and y (i - 1) * itemHeight
// ... i * itemHeight - 1; the first row containing point wins; else kNoRegion.
int MenuRowAt(const MenuGeometry& geometry, SkinPoint point);

// Screen position of the submenu of entry: right of the function menu, with
// the macro submenu's last item level with entry 9.
SkinPoint SubMenuTopLeft(int entry, SkinPoint menuTopLeft, const MenuGeometry& menu,
                         int macroCount);

// buttonFunction of slot = code, then EnsureLeftClick (config/mouse_config.h).
void ApplyFunctionChoice(MouseConfig& config, int slot, int code);

// State of the function menus. At most one function menu exists, so these
// values belong to the owner window and outlive each menu.
struct FunctionMenuShared {
    int menuHover = kNoRegion;
    // The hovered entry and item as last painted: a move repaints only on a
    // change. Each new menu and submenu starts from what its first paint shows.
    int paintedMenuHover = kNoRegion;
    bool menuPressed = false;
    int subMenuItemCount = 0;
    int paintedSubMenuHover = kNoRegion;
    // A submenu choice asks the owner to destroy the function menu at its next paint.
    bool menuCloseRequest = false;
    // Keyboard (ui/menu_keys.h): a category highlighted by a key keeps its
    // submenu shut until Right or Return; keyInSubMenu while the arrows move
    // through the submenu, on subMenuKeyItem. A pointer move to another entry ends both.
    bool subMenuShut = false;
    bool keyInSubMenu = false;
    int subMenuKeyItem = kNoRegion;
};

// One submenu window's own state.
struct SubMenuState {
    int entry = 0;
    MenuGeometry geometry{};
    int hover = kNoRegion;
    bool pressed = false;
};

void OnFunctionMenuOpened(FunctionMenuShared& shared);
// Takes the hovered entry at point; true when it differs from the painted one
// (which it becomes), so the menu repaints.
bool OnFunctionMenuMove(FunctionMenuShared& shared, const MenuGeometry& menu, SkinPoint point);
void OnFunctionMenuPress(FunctionMenuShared& shared);
// Ends the press; the code 1 ... 6 of a direct entry to choose (the menu then
// closes), else 0 and the menu stays. The caller repaints either way.
int OnFunctionMenuRelease(FunctionMenuShared& shared);
// Whether a paint of the function menu shows a submenu, for the hovered entry.
bool PaintOpensSubMenu(const FunctionMenuShared& shared);

// A submenu opens for the hovered entry; it clears a pending close request
// and, while the keyboard is in the submenu, highlights its key item.
SubMenuState OnSubMenuOpened(FunctionMenuShared& shared, int entry, std::int32_t maskWidth,
                             std::int32_t maskHeight, int macroCount);
bool OnSubMenuMove(SubMenuState& sub, FunctionMenuShared& shared, SkinPoint point);
void OnSubMenuPress(SubMenuState& sub);
// Ends the press; the code of the hovered item, with the close request set,
// or 0 when no item is hovered.
int OnSubMenuRelease(SubMenuState& sub, FunctionMenuShared& shared);
// True once per request: the owner's paint then destroys the function menu.
bool TakeMenuCloseRequest(FunctionMenuShared& shared);

// A menu frame of geometry.width x geometry.windowHeight: the normal picture,
// the hovered row from the pressed or the hover picture, then each label
// centred in its row, red when hovered and white otherwise.
std::vector<DrawStep> ComposeMenuFrame(const MenuPictures& pictures, const MenuGeometry& geometry,
                                       std::span<const std::string> labels, int hover,
                                       bool pressed);

// The left-click warning: OK and Cancel are warningRegions 0 and 1, the
// message is region 2; the dialog's results are these hover values.
inline constexpr int kWarningOk = 1;
inline constexpr int kWarningCancel = 2;
inline constexpr const char* kWarningNormalPicture = "warning_normal.jpg";
inline constexpr const char* kWarningOverPicture = "warning_over.jpg";
inline constexpr const char* kWarningMaskPicture = "warning_mask.jpg";

// kWarningOk over OK, kWarningCancel over Cancel, else kNoRegion.
int WarningHoverAt(const SkinLayout& layout, SkinPoint point);
// The normal picture, the hovered button from the hover picture, then the
// three labels centred in their regions in red.
std::vector<DrawStep> ComposeWarningFrame(const SkinLayout& layout, std::int32_t width,
                                          std::int32_t height, int hover);

}  // namespace pelorix
