/*
 * Turns pointer positions into hovered rows, rows into function codes, and both into drawing steps
 * for the menus and the left-click warning. A move stores the hovered row, and a release acts on
 * that stored row because it receives no point of its own. FunctionMenuShared carries hover, the
 * painted rows and the close request between the function menu, its submenu and the owner window.
 * The opening calls must run before a window handles moves, since they set what its first paint is
 * taken to show. Rows, items and slots count from 1, so array accesses subtract one.
 */
#include "ui/function_menu.h"

#include <algorithm>
#include <cstddef>

#include "config/function_codes.h"

namespace pelorix {
namespace {

constexpr Rgb kMenuTextHover = kTextRed;
constexpr Rgb kMenuTextNormal = kTextWhite;
constexpr Rgb kWarningText = kTextRed;

// Keeps a macro count usable as a loop bound and as a row offset: a negative count becomes 0 and
// one above kMaxMacros becomes kMaxMacros.
int ClampedMacroCount(int macroCount) {
    return std::clamp(macroCount, 0, kMaxMacros);
}

// Rows follow each other without a gap: with itemHeight 20, row 3 starts at y 40 and row 4 at y
// 60.
SkinRegion RowRegion(const MenuGeometry& geometry, int row) {
    return {0, (row - 1) * geometry.itemHeight, geometry.width, geometry.itemHeight};
}

std::string FunctionName(const SkinLayout& layout, int key) {
    // A key without a name gives an empty label instead of an access outside the list, so the
    // labels after it still line up with their rows.
    if (key < 1 || key > static_cast<int>(layout.functionNames.size()))
        return {};
    return layout.functionNames[static_cast<std::size_t>(key - 1)];
}

// The target is the source's own corner, so a row cut from the hover picture lands exactly on the
// same row of the normal picture.
DrawStep Copy(const char* picture, const SkinRegion& source) {
    return DrawStep{.kind = DrawStepKind::Copy,
                    .picture = picture,
                    .source = source,
                    .target = {source.x, source.y}};
}

DrawStep Text(std::string text, const SkinRegion& region, Rgb colour) {
    return DrawStep{
        .kind = DrawStepKind::Text, .text = std::move(text), .region = region, .colour = colour};
}

}  // namespace

bool IsDirectEntry(int entry) {
    return entry >= 1 && entry <= kLastDirectEntry;
}

// The result points into the constant table, so it stays valid and callers have nothing to free.
const SubMenuKind* SubMenuOf(int entry) {
    for (const SubMenuKind& kind : kSubMenuKinds) {
        if (kind.entry == entry)
            return &kind;
    }
    return nullptr;
}

int SubMenuItemCount(int entry, int macroCount) {
    const SubMenuKind* kind = SubMenuOf(entry);
    if (kind == nullptr)
        return 0;
    // kOneItemPerMacro is -1, a marker and not a count, so it must be replaced here before anyone
    // loops or compares with it.
    return kind->itemCount == kOneItemPerMacro ? ClampedMacroCount(macroCount) : kind->itemCount;
}

int SubMenuCode(int entry, int item, int macroCount) {
    // This check also guards the dereference below: an entry without a submenu has 0 items, so
    // every item is refused before SubMenuOf could give nullptr. For entry 7, item 9 gives 10 + 9
    // = 19 and item 10 gives 0.
    if (item < 1 || item > SubMenuItemCount(entry, macroCount))
        return 0;
    return SubMenuOf(entry)->codeBase + item;
}

std::vector<int> MenuFunctionCodes(int macroCount) {
    std::vector<int> codes;
    // The order is that of the menu, not of the numbers: with 3 macros the codes are 1 ... 6, 11
    // ... 19, 21 ... 26, 41 ... 43 and then 31 ... 40.
    for (int entry = 1; entry <= kMenuEntries; ++entry) {
        if (IsDirectEntry(entry)) {
            codes.push_back(entry);
            continue;
        }
        for (int item = 1; item <= SubMenuItemCount(entry, macroCount); ++item)
            codes.push_back(SubMenuCode(entry, item, macroCount));
    }
    return codes;
}

std::vector<std::string> FunctionMenuLabels(const SkinLayout& layout) {
    std::vector<std::string> labels;
    for (int key = 1; key <= kMenuEntries; ++key)
        labels.push_back(FunctionName(layout, key));
    return labels;
}

std::vector<std::string> SubMenuLabels(int entry, const SkinLayout& layout,
                                       const std::vector<std::string>& macroNames) {
    std::vector<std::string> labels;
    const SubMenuKind* kind = SubMenuOf(entry);
    if (kind == nullptr)
        return labels;
    // The count comes from macroNames itself and is at most its size, so the index item - 1 below
    // stays inside the vector.
    const int count = SubMenuItemCount(entry, static_cast<int>(macroNames.size()));
    for (int item = 1; item <= count; ++item) {
        if (kind->itemCount == kOneItemPerMacro) {
            labels.push_back(macroNames[static_cast<std::size_t>(item - 1)]);
        } else {
            labels.push_back(FunctionName(layout, kind->codeBase + item));
        }
    }
    return labels;
}

std::vector<std::string> MacroNamesOf(const MacroTable& macros) {
    std::vector<std::string> names;
    const int count = ClampedMacroCount(macros.macroCount);
    for (int k = 0; k < count; ++k)
        names.push_back(macros.slots[static_cast<std::size_t>(k)].NameUtf8());
    return names;
}

MenuGeometry FunctionMenuGeometry(std::int32_t maskWidth, std::int32_t maskHeight) {
    // The division drops the remainder: a mask 205 high gives rows of 20 and a window height of
    // 201.
    const std::int32_t h = maskHeight / kMenuEntries;
    return {maskWidth, h, kMenuEntries * h + 1, kMenuHitRows};
}

MenuGeometry SubMenuGeometry(std::int32_t maskWidth, std::int32_t maskHeight, int itemCount) {
    const std::int32_t h = maskHeight / kSubMenuPictureRows;
    // Divides by the rows of the picture and not by itemCount, so a short submenu keeps the
    // picture's row height. With a mask 240 high, 3 items give rows of 20 and a height of 61.
    return {maskWidth, h, itemCount > 0 ? itemCount * h + 1 : 0, std::max(itemCount, 0)};
}

int MenuRowAt(const MenuGeometry& geometry, SkinPoint point) {
    for (int row = 1; row <= geometry.rows; ++row) {
        if (RowRegion(geometry, row).Contains(point.x, point.y))
            return row;
    }
    return kNoRegion;
}

SkinPoint SubMenuTopLeft(int entry, SkinPoint menuTopLeft, const MenuGeometry& menu,
                         int macroCount) {
    const SubMenuKind* kind = SubMenuOf(entry);
    int rows = 0;
    if (kind != nullptr) {
        // Entry 9 lies 8 rows below the menu's top, and a submenu of n rows starting at 9 - n ends
        // on that row. With 3 macros it covers rows 6, 7 and 8; with 12 it starts at -3, above the
        // menu.
        rows = kind->itemCount == kOneItemPerMacro ? kMacroEntry - ClampedMacroCount(macroCount)
                                                   : kind->rowsFromMenuTop;
    }
    return {menuTopLeft.x + menu.width, menuTopLeft.y + rows * menu.itemHeight};
}

void ApplyFunctionChoice(MouseConfig& config, int slot, int code) {
    // A slot outside the table changes nothing, and the left-click rule is not applied either.
    if (slot < 1 || slot > kButtonSlots)
        return;
    config.buttonFunction[static_cast<std::size_t>(slot - 1)] = code;
    // Must follow the assignment, because the choice just stored may be the one that replaced the
    // left click.
    EnsureLeftClick(config, slot);
}

void OnFunctionMenuOpened(FunctionMenuShared& shared) {
    // The new window's first paint shows no row hovered: a row the last menu
    // painted must repaint when the pointer reaches it here.
    shared.menuHover = kNoRegion;
    shared.paintedMenuHover = kNoRegion;
    // Lets the first category the pointer reaches open its submenu, even if the last menu was left
    // with a submenu held shut by the keyboard.
    shared.subMenuShut = false;
    shared.keyInSubMenu = false;
    shared.subMenuKeyItem = kNoRegion;
}

bool OnFunctionMenuMove(FunctionMenuShared& shared, const MenuGeometry& menu, SkinPoint point) {
    const int before = shared.menuHover;
    shared.menuHover = MenuRowAt(menu, point);
    // Compared with the previous hover and not with the painted one: moving within the same row
    // must leave the keyboard's state alone, whatever was painted.
    if (shared.menuHover != before) {
        shared.subMenuShut = false;
        shared.keyInSubMenu = false;
    }
    if (shared.menuHover == shared.paintedMenuHover)
        return false;
    // Recorded when the repaint is requested, so further moves in this row before the paint ask
    // for no second one.
    shared.paintedMenuHover = shared.menuHover;
    return true;
}

void OnFunctionMenuPress(FunctionMenuShared& shared) {
    shared.menuPressed = true;
}

int OnFunctionMenuRelease(FunctionMenuShared& shared) {
    shared.menuPressed = false;
    // Categories, the extra hit rows 11 and 12 and a pointer outside the rows all give 0, which no
    // entry uses as its code.
    return IsDirectEntry(shared.menuHover) ? shared.menuHover : 0;
}

bool PaintOpensSubMenu(const FunctionMenuShared& shared) {
    return !shared.subMenuShut && SubMenuOf(shared.menuHover) != nullptr;
}

SubMenuState OnSubMenuOpened(FunctionMenuShared& shared, int entry, std::int32_t maskWidth,
                             std::int32_t maskHeight, int macroCount) {
    shared.subMenuItemCount = SubMenuItemCount(entry, macroCount);
    // A request left over from an earlier submenu would make the owner destroy the function menu
    // under this new one.
    shared.menuCloseRequest = false;
    SubMenuState sub{.entry = entry,
                     .geometry = SubMenuGeometry(maskWidth, maskHeight, shared.subMenuItemCount)};
    if (shared.keyInSubMenu)
        sub.hover = shared.subMenuKeyItem;
    // What the new window's first paint shows, whatever the last one showed.
    shared.paintedSubMenuHover = sub.hover;
    return sub;
}

bool OnSubMenuMove(SubMenuState& sub, FunctionMenuShared& shared, SkinPoint point) {
    sub.hover = MenuRowAt(sub.geometry, point);
    if (sub.hover == shared.paintedSubMenuHover)
        return false;
    shared.paintedSubMenuHover = sub.hover;
    return true;
}

void OnSubMenuPress(SubMenuState& sub) {
    sub.pressed = true;
}

int OnSubMenuRelease(SubMenuState& sub, FunctionMenuShared& shared) {
    sub.pressed = false;
    const SubMenuKind* kind = SubMenuOf(sub.entry);
    // geometry.rows is the item count taken at opening, so a hover that passes gives the code of
    // an item this window had. Entry 8 with row 4 hovered gives 20 + 4 = 24.
    if (kind == nullptr || sub.hover < 1 || sub.hover > sub.geometry.rows)
        return 0;
    shared.menuCloseRequest = true;
    return kind->codeBase + sub.hover;
}

bool TakeMenuCloseRequest(FunctionMenuShared& shared) {
    // Read before clearing, so one choice closes the menu once and later paints get false until
    // the next choice.
    const bool requested = shared.menuCloseRequest;
    shared.menuCloseRequest = false;
    return requested;
}

std::vector<DrawStep> ComposeMenuFrame(const MenuPictures& pictures, const MenuGeometry& geometry,
                                       std::span<const std::string> labels, int hover,
                                       bool pressed) {
    std::vector<DrawStep> steps;
    // The steps build up in layers: the whole picture first, then the highlighted row, then the
    // labels, which either picture would otherwise cover.
    steps.push_back(Copy(pictures.normal, {0, 0, geometry.width, geometry.windowHeight}));
    if (hover != kNoRegion)
        steps.push_back(Copy(pressed ? pictures.down : pictures.over, RowRegion(geometry, hover)));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        steps.push_back(Text(labels[i], RowRegion(geometry, row),
                             row == hover ? kMenuTextHover : kMenuTextNormal));
    }
    return steps;
}

int WarningHoverAt(const SkinLayout& layout, SkinPoint point) {
    // OK is tested first, so it wins if the two regions overlap.
    if (layout.warningRegions[0].Contains(point.x, point.y))
        return kWarningOk;
    if (layout.warningRegions[1].Contains(point.x, point.y))
        return kWarningCancel;
    return kNoRegion;
}

std::vector<DrawStep> ComposeWarningFrame(const SkinLayout& layout, std::int32_t width,
                                          std::int32_t height, int hover) {
    std::vector<DrawStep> steps;
    steps.push_back(Copy(kWarningNormalPicture, {0, 0, width, height}));
    if (hover == kWarningOk || hover == kWarningCancel) {
        // Hover values are region numbers plus one: kWarningCancel, 2, picks region 1. The message
        // region has no hover value and is not highlighted.
        steps.push_back(
            Copy(kWarningOverPicture, layout.warningRegions[static_cast<std::size_t>(hover - 1)]));
    }
    for (std::size_t k = 0; k < kWarningEntryCount; ++k)
        steps.push_back(Text(layout.warningLabels[k], layout.warningRegions[k], kWarningText));
    return steps;
}

}  // namespace pelorix
