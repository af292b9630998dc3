/*
 * Checks the menu that assigns functions to mouse buttons: its entries and submenus, their
 * geometry and hit tests, the pointer state, the rule that keeps a left click, and the drawing
 * steps of the menu and the warning dialog. A pointer move stores the hovered row in the shared
 * state. Painting then decides from that row whether a submenu opens, and a release turns it into
 * a function code, or 0 for no choice. Menu and submenu share one FunctionMenuShared, so the
 * opening calls must run first to reset what the previous menu left. Rows, entries, items and
 * function codes count from 1, hence the many "- 1" steps where arrays are indexed.
 */
#include "ui/function_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ui_test_layout.h"

namespace pelorix {
namespace {

using Functions = std::array<std::int32_t, kButtonSlots>;

// The generated skin's mask sizes: 10 rows of 30 pixels and one pixel row,
// and 12 submenu rows of 30.
constexpr std::int32_t kMaskWidth = 190;
constexpr std::int32_t kMenuMaskHeight = 301;
constexpr std::int32_t kSubMaskHeight = 361;

TEST(FunctionMenuEntries, CategoriesGiveTheirCodesAndLabels) {
    const SkinLayout layout = testing::TestLayout();
    const std::vector<std::string> macros = {"Alpha", "Beta"};
    struct Row {
        int entry;
        int firstCode;
        int lastCode;
    };
    // Each row gives an entry with its first and last code, so the item count is last - first + 1:
    // entry 7 has 19 - 11 + 1 = 9 items. The macro entry's range is not fixed; it ends at 42 here
    // because two macros are passed.
    for (const Row& row : {Row{7, 11, 19}, Row{8, 21, 26}, Row{10, 31, 40}, Row{9, 41, 42}}) {
        // The expectations below don't print the entry themselves, so the trace adds it to any
        // failure message.
        SCOPED_TRACE(row.entry);
        EXPECT_FALSE(IsDirectEntry(row.entry));
        const int count = SubMenuItemCount(row.entry, static_cast<int>(macros.size()));
        EXPECT_EQ(count, row.lastCode - row.firstCode + 1);
        EXPECT_EQ(SubMenuCode(row.entry, 1, 2), row.firstCode);
        EXPECT_EQ(SubMenuCode(row.entry, count, 2), row.lastCode);
        // Items outside 1 to count give 0, the same value that means no choice on release.
        EXPECT_EQ(SubMenuCode(row.entry, count + 1, 2), 0);
        EXPECT_EQ(SubMenuCode(row.entry, 0, 2), 0);
        const std::vector<std::string> labels = SubMenuLabels(row.entry, layout, macros);
        // This must stop the test on a mismatch, because the loop below indexes labels up to count
        // - 1.
        ASSERT_EQ(static_cast<int>(labels.size()), count);
        for (int item = 1; item <= count; ++item) {
            const int code = SubMenuCode(row.entry, item, 2);
            // Fixed categories take their label from functionNames at code - 1, so code 21 reads
            // index 20. Macro labels come from the caller's list by item number, so code 41 shows
            // macros[0], "Alpha".
            const std::string expected =
                row.entry == kMacroEntry ? macros[static_cast<std::size_t>(item - 1)]
                                         : layout.functionNames[static_cast<std::size_t>(code - 1)];
            EXPECT_EQ(labels[static_cast<std::size_t>(item - 1)], expected) << item;
        }
    }
    for (int entry = 1; entry <= kLastDirectEntry; ++entry) {
        EXPECT_TRUE(IsDirectEntry(entry));
        EXPECT_EQ(SubMenuItemCount(entry, 2), 0);
        EXPECT_TRUE(SubMenuLabels(entry, layout, macros).empty());
    }
    // Being outside the categories is not enough to be a direct entry: 0 and the value for no
    // hovered row must be refused too.
    EXPECT_FALSE(IsDirectEntry(0));
    EXPECT_FALSE(IsDirectEntry(kNoRegion));
    // The macro submenu follows the stored macros, at most twelve.
    EXPECT_EQ(SubMenuItemCount(kMacroEntry, 0), 0);
    EXPECT_EQ(SubMenuItemCount(kMacroEntry, 40), kMaxMacros);

    const std::vector<std::string> menu = FunctionMenuLabels(layout);
    ASSERT_EQ(menu.size(), static_cast<std::size_t>(kMenuEntries));
    for (std::size_t i = 0; i < menu.size(); ++i)
        EXPECT_EQ(menu[i], layout.functionNames[i]);
}

TEST(FunctionMenuEntries, MacroNamesComeFromTheStoredMacrosOnly) {
    MacroTable table;
    ASSERT_TRUE(table.slots[0].SetName("Combo"));
    ASSERT_TRUE(table.slots[1].SetName("连招"));
    ASSERT_TRUE(table.slots[2].SetName("unused"));
    // The count decides what is listed, not whether a slot has a name: the third slot is named but
    // stays out. A negative count must give an empty list and not be used as a size.
    table.macroCount = 2;
    EXPECT_EQ(MacroNamesOf(table), (std::vector<std::string>{"Combo", "连招"}));
    table.macroCount = -1;
    EXPECT_TRUE(MacroNamesOf(table).empty());
}

TEST(FunctionMenuGeometry, RowsAndHitTests) {
    const MenuGeometry menu = FunctionMenuGeometry(kMaskWidth, kMenuMaskHeight);
    EXPECT_EQ(menu, (MenuGeometry{kMaskWidth, 30, 301, kMenuHitRows}));
    // A submenu window is cut to its items plus one pixel row: 2 items of 30 give 61, although the
    // mask is 361 high. Without items the height is 0, not 1.
    const MenuGeometry sub = SubMenuGeometry(kMaskWidth, kSubMaskHeight, 2);
    EXPECT_EQ(sub, (MenuGeometry{kMaskWidth, 30, 61, 2}));
    EXPECT_EQ(SubMenuGeometry(kMaskWidth, kSubMaskHeight, 0).windowHeight, 0);

    struct Hit {
        // Held by reference, so both geometries must outlive the table; they are locals declared
        // before it.
        const MenuGeometry& geometry;
        SkinPoint point;
        int row;
    };
    // The row is y / 30 + 1, so y 299 gives 10 and y 300 gives 11. The function menu answers up to
    // row 12 although its shape ends after 301 pixels, while a submenu stops at its item count: y
    // 60 would be row 3 of 2. Negative coordinates need their own check, since -1 / 30 is 0 in C++
    // and would pass as row 1.
    const Hit hits[] = {
        {menu, {0, 0}, 1},           {menu, {189, 29}, 1},          {menu, {0, 30}, 2},
        {menu, {100, 299}, 10},      {menu, {100, 300}, 11},  // the shape's last pixel row
        {menu, {100, 359}, 12},      {menu, {100, 360}, kNoRegion}, {menu, {190, 10}, kNoRegion},
        {menu, {-1, 10}, kNoRegion}, {menu, {10, -1}, kNoRegion},   {sub, {5, 59}, 2},
        {sub, {5, 60}, kNoRegion},  // below the last item
    };
    for (const Hit& h : hits)
        EXPECT_EQ(MenuRowAt(h.geometry, h.point), h.row) << h.point.x << "," << h.point.y;
}

TEST(FunctionMenuGeometry, SubmenusOpenRightOfTheMenuAtTheirRows) {
    const MenuGeometry menu = FunctionMenuGeometry(kMaskWidth, kMenuMaskHeight);
    const SkinPoint top{400, 500};
    const std::int32_t h = menu.itemHeight;
    struct Row {
        int entry;
        int macros;
        std::int32_t y;
    };
    // All submenus start at the menu's right edge, x 400 + 190 = 590. Fixed categories have a
    // fixed row offset, while the macro submenu starts 9 - macros rows below the menu's top: 12
    // macros give 500 - 90 = 410, and 2 give 500 + 210 = 710.
    const Row rows[] = {
        {7, 0, 500 - h},      {8, 0, 500 + 2 * h}, {10, 0, 500},
        {9, 12, 500 - 3 * h}, {9, 2, 500 + 7 * h}, {9, 0, 500 + 9 * h},
    };
    for (const Row& r : rows) {
        const SkinPoint at = SubMenuTopLeft(r.entry, top, menu, r.macros);
        EXPECT_EQ(at, (SkinPoint{400 + kMaskWidth, r.y})) << r.entry << " " << r.macros;
    }
    // The last macro item lines up with entry 9.
    for (int macros = 1; macros <= kMaxMacros; ++macros) {
        const SkinPoint at = SubMenuTopLeft(kMacroEntry, top, menu, macros);
        // The bottom edge of the last item must equal the bottom edge of row 9, so the submenu
        // grows upwards as macros are added.
        EXPECT_EQ(at.y + macros * h, top.y + kMacroEntry * h);
    }
}

TEST(LeftClickRule, AChoiceKeepsSomeLeftClick) {
    struct Case {
        const char* name;
        Functions before;
        int slot;
        int code;
        Functions after;
    };
    // Function 1 is the left click. When a choice removes the last one, the slot after the changed
    // slot becomes 1 and loses its own function: slot 1 set to 2 turns {1, 2, ...} into {2, 1,
    // ...}. Slot 6 has no next slot, so it takes the left click back and the chosen 31 is dropped.
    // If a left click remains elsewhere, only the chosen slot changes.
    const Case cases[] = {
        {"only left click moves to the next slot", {1, 2, 3, 5, 4, 6}, 1, 2, {2, 1, 3, 5, 4, 6}},
        {"slot 5 gives it to slot 6", {2, 3, 4, 5, 1, 6}, 5, 41, {2, 3, 4, 5, 41, 1}},
        {"slot 6 gets it back itself", {2, 3, 4, 5, 6, 1}, 6, 31, {2, 3, 4, 5, 6, 1}},
        {"another left click stays enough", {1, 1, 3, 5, 4, 6}, 1, 31, {31, 1, 3, 5, 4, 6}},
        {"choosing left click changes no other slot", {2, 3, 4, 5, 6, 7}, 3, 1, {2, 3, 1, 5, 6, 7}},
        {"a second left click is allowed", {1, 2, 3, 5, 4, 6}, 4, 1, {1, 2, 3, 1, 4, 6}},
    };
    for (const Case& c : cases) {
        MouseConfig config;
        config.buttonFunction = c.before;
        ApplyFunctionChoice(config, c.slot, c.code);
        EXPECT_EQ(config.buttonFunction, c.after) << c.name;
    }
    MouseConfig config;
    config.buttonFunction = {2, 3, 4, 5, 6, 7};
    // The second argument is an array index counted from 0, unlike the slot of
    // ApplyFunctionChoice: 2 changes the third element. Read as a slot number, it names the slot
    // after slot 2.
    EnsureLeftClick(config, 2);
    EXPECT_EQ(config.buttonFunction, (Functions{2, 3, 1, 5, 6, 7}));
}

struct MenuRig {
    MenuRig() { OnFunctionMenuOpened(shared); }
    // Gives a point in the middle of the width and 3 pixels below the row's top edge: row 2 is
    // {95, 33}.
    SkinPoint Row(int row) const { return {menu.width / 2, (row - 1) * menu.itemHeight + 3}; }

    FunctionMenuShared shared;
    MenuGeometry menu = FunctionMenuGeometry(kMaskWidth, kMenuMaskHeight);
};

TEST(FunctionMenuState, DirectEntriesChooseOnReleaseCategoriesOnlyOpen) {
    MenuRig rig;
    EXPECT_EQ(rig.shared.menuHover, kNoRegion);
    // The return value says whether the hovered row changed and a repaint is needed, so the same
    // point a second time gives false.
    EXPECT_TRUE(OnFunctionMenuMove(rig.shared, rig.menu, rig.Row(2)));
    EXPECT_FALSE(OnFunctionMenuMove(rig.shared, rig.menu, rig.Row(2)));  // same entry
    EXPECT_FALSE(PaintOpensSubMenu(rig.shared));
    OnFunctionMenuPress(rig.shared);
    EXPECT_TRUE(rig.shared.menuPressed);
    EXPECT_EQ(OnFunctionMenuRelease(rig.shared), 2);
    EXPECT_FALSE(rig.shared.menuPressed);

    for (int entry = 7; entry <= 10; ++entry) {
        EXPECT_TRUE(OnFunctionMenuMove(rig.shared, rig.menu, rig.Row(entry)));
        EXPECT_TRUE(PaintOpensSubMenu(rig.shared)) << entry;
        OnFunctionMenuPress(rig.shared);
        EXPECT_EQ(OnFunctionMenuRelease(rig.shared), 0) << entry;
    }
    // x 195 lies beyond the 190 pixel width. Leaving row 10 counts as a change, and a press and
    // release out there must choose nothing.
    EXPECT_TRUE(OnFunctionMenuMove(rig.shared, rig.menu, {kMaskWidth + 5, 5}));
    OnFunctionMenuPress(rig.shared);
    EXPECT_EQ(OnFunctionMenuRelease(rig.shared), 0);
}

// A new menu or submenu is painted without a hovered row: the pointer
// reaching the row the one before had hovered repaints it (and so opens the
// category's submenu), and reaching the submenu item the last one had.
TEST(FunctionMenuState, ANewMenuRepaintsTheRowTheLastOneHovered) {
    MenuRig rig;
    EXPECT_TRUE(OnFunctionMenuMove(rig.shared, rig.menu, rig.Row(8)));
    // Opening a submenu returns a fresh SubMenuState without a hovered item, so the first move
    // onto item 1 reports a change even if the previous submenu had hovered it.
    SubMenuState sub = OnSubMenuOpened(rig.shared, 8, kMaskWidth, kSubMaskHeight, 0);
    EXPECT_TRUE(OnSubMenuMove(sub, rig.shared, {5, 5}));
    EXPECT_FALSE(OnSubMenuMove(sub, rig.shared, {6, 6}));  // the same item

    OnFunctionMenuOpened(rig.shared);  // the next menu
    EXPECT_EQ(rig.shared.menuHover, kNoRegion);
    EXPECT_TRUE(OnFunctionMenuMove(rig.shared, rig.menu, rig.Row(8)));
    EXPECT_TRUE(PaintOpensSubMenu(rig.shared));
    sub = OnSubMenuOpened(rig.shared, 8, kMaskWidth, kSubMaskHeight, 0);
    EXPECT_EQ(sub.hover, kNoRegion);
    EXPECT_TRUE(OnSubMenuMove(sub, rig.shared, {5, 5}));
}

TEST(SubMenuState, AChoiceGivesItsCodeAndAsksForTheDeferredClose) {
    FunctionMenuShared shared;
    shared.menuCloseRequest = true;  // left over: opening a submenu clears it
    // Ten items of 30 pixels plus the extra row give a window height of 301.
    SubMenuState sub = OnSubMenuOpened(shared, 10, kMaskWidth, kSubMaskHeight, 0);
    EXPECT_FALSE(shared.menuCloseRequest);
    EXPECT_EQ(shared.subMenuItemCount, 10);
    EXPECT_EQ(sub.hover, kNoRegion);
    EXPECT_EQ(sub.geometry.windowHeight, 301);

    // The pixel row below the last item chooses nothing.
    EXPECT_FALSE(OnSubMenuMove(sub, shared, {5, 300}));
    OnSubMenuPress(sub);
    EXPECT_EQ(OnSubMenuRelease(sub, shared), 0);
    EXPECT_FALSE(TakeMenuCloseRequest(shared));

    EXPECT_TRUE(OnSubMenuMove(sub, shared, {5, 5}));
    OnSubMenuPress(sub);
    EXPECT_TRUE(sub.pressed);
    EXPECT_EQ(OnSubMenuRelease(sub, shared), 31);
    EXPECT_FALSE(sub.pressed);
    // Taking the request also clears it, so a second call gives false and one choice closes the
    // menu only once.
    EXPECT_TRUE(TakeMenuCloseRequest(shared));
    EXPECT_FALSE(TakeMenuCloseRequest(shared));

    struct Row {
        int entry;
        int macros;
        SkinPoint point;
        int code;
    };
    // The item is y / 30 + 1 and the code follows from it: y 241 is item 9 of entry 7, code 19,
    // and y 60 is item 3 of the macros, code 43. With no macros nothing is hit, so the release
    // gives 0 and asks for no close.
    for (const Row& r : {Row{7, 0, {5, 8 * 30 + 1}, 19}, Row{8, 0, {5, 30}, 22},
                         Row{9, 3, {5, 2 * 30}, 43}, Row{9, 0, {5, 0}, 0}}) {
        SubMenuState s = OnSubMenuOpened(shared, r.entry, kMaskWidth, kSubMaskHeight, r.macros);
        OnSubMenuMove(s, shared, r.point);
        // No press is sent in this loop: the code comes from the hovered item alone.
        EXPECT_EQ(OnSubMenuRelease(s, shared), r.code) << r.entry;
        EXPECT_EQ(TakeMenuCloseRequest(shared), r.code != 0) << r.entry;
    }
}

TEST(MenuFrames, HoverRowFromTheStatePictureAndLabelsInTheirRows) {
    const MenuGeometry menu = FunctionMenuGeometry(kMaskWidth, kMenuMaskHeight);
    const std::vector<std::string> labels = FunctionMenuLabels(testing::TestLayout());
    const SkinRegion row3{0, 60, kMaskWidth, 30};
    struct Case {
        int hover;
        bool pressed;
        const char* rowPicture;  // nullptr: no row copied
    };
    for (const Case& c :
         {Case{3, false, kFunctionMenuPictures.over}, Case{3, true, kFunctionMenuPictures.down},
          Case{kNoRegion, false, nullptr}}) {
        const std::vector<DrawStep> steps =
            ComposeMenuFrame(kFunctionMenuPictures, menu, labels, c.hover, c.pressed);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps[0].picture, kFunctionMenuPictures.normal);
        EXPECT_EQ(steps[0].source, (SkinRegion{0, 0, kMaskWidth, 301}));
        // Index of the first label step. The steps are ordered background, optional row picture,
        // labels, because later steps draw over earlier ones; the row copy shifts the labels by
        // one.
        std::size_t next = 1;
        if (c.rowPicture != nullptr) {
            ASSERT_GT(steps.size(), next);
            EXPECT_EQ(steps[next].kind, DrawStepKind::Copy);
            EXPECT_EQ(steps[next].picture, c.rowPicture);
            EXPECT_EQ(steps[next].source, row3);
            EXPECT_EQ(steps[next].target, (SkinPoint{0, 60}));
            ++next;
        }
        ASSERT_EQ(steps.size(), next + labels.size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const DrawStep& text = steps[next + i];
            const int row = static_cast<int>(i) + 1;
            EXPECT_EQ(text.kind, DrawStepKind::Text);
            EXPECT_EQ(text.text, labels[i]);
            EXPECT_EQ(text.region, (SkinRegion{0, (row - 1) * 30, kMaskWidth, 30}));
            EXPECT_FALSE(text.leftAligned);
            // Hovering turns the row's label red whether or not the button is pressed; pressing
            // only changes the row picture.
            EXPECT_EQ(text.colour, row == c.hover ? kTextRed : kTextWhite) << row;
        }
    }
}

TEST(WarningDialog, HoverAndFrame) {
    SkinLayout layout = testing::TestLayout();
    layout.warningRegions = {SkinRegion{54, 116, 116, 34}, SkinRegion{190, 116, 116, 34},
                             SkinRegion{20, 62, 320, 36}};
    layout.warningLabels = {"OK", "Cancel", "Message"};
    struct Hit {
        SkinPoint point;
        int hover;
    };
    // Right and bottom edges are exclusive: the OK region spans x 54 to 169 and y 116 to 149, so
    // {169, 149} hits and {170, 130} falls in the gap before Cancel at 190. The point {100, 70}
    // lies inside the message region, which never counts as hovered.
    for (const Hit& h :
         {Hit{{54, 116}, kWarningOk}, Hit{{169, 149}, kWarningOk}, Hit{{170, 130}, kNoRegion},
          Hit{{190, 130}, kWarningCancel}, Hit{{100, 70}, kNoRegion}, Hit{{0, 0}, kNoRegion}}) {
        EXPECT_EQ(WarningHoverAt(layout, h.point), h.hover) << h.point.x << "," << h.point.y;
    }

    for (int hover : {kNoRegion, kWarningOk, kWarningCancel}) {
        const std::vector<DrawStep> steps = ComposeWarningFrame(layout, 360, 170, hover);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps[0].picture, kWarningNormalPicture);
        EXPECT_EQ(steps[0].source, (SkinRegion{0, 0, 360, 170}));
        std::size_t next = 1;
        if (hover != kNoRegion) {
            // The hover values double as region numbers counted from 1, so reordering
            // warningRegions would highlight the wrong button.
            const SkinRegion& button = layout.warningRegions[static_cast<std::size_t>(hover - 1)];
            EXPECT_EQ(steps[1].picture, kWarningOverPicture);
            EXPECT_EQ(steps[1].source, button);
            EXPECT_EQ(steps[1].target, (SkinPoint{button.x, button.y}));
            next = 2;
        }
        ASSERT_EQ(steps.size(), next + kWarningEntryCount);
        for (std::size_t k = 0; k < kWarningEntryCount; ++k) {
            EXPECT_EQ(steps[next + k].text, layout.warningLabels[k]);
            EXPECT_EQ(steps[next + k].region, layout.warningRegions[k]);
            // Unlike the menu's labels, these are red with or without a hovered button.
            EXPECT_EQ(steps[next + k].colour, kTextRed);
        }
    }
}

}  // namespace
}  // namespace pelorix
