/*
 * Feeds pointer moves, presses, releases and leaves to the main window's input functions and
 * checks three results: the hover and pressed state in UiState, the mouse configuration in
 * DriverState, and the commands or repaint areas returned. Rig holds one window's layout and
 * state, and the Press tables run each case on a new Rig. Presses change settings and pages or ask
 * for menus and macro work, while most window and profile commands come at release. The rest
 * covers hit testing, DPI level and fire time rules, and the page switch flags that start workers
 * and child controls.
 */
#include "ui/pointer_input.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "ui_test_layout.h"

namespace pelorix {
namespace {

using testing::CentreOf;
using testing::kFireSlider;
using testing::kNowhere;

// One main window: layout, page state and shared state, on a given page.
struct Rig {
    // The page is set directly, without a page switch, so neither worker is marked as running when
    // a case begins. Factory values give every case the same configuration to start from.
    explicit Rig(Page page = Page::Main) {
        ui.page = page;
        state.config.SetFactoryValues();
    }
    // Callers name a region by its index and get its centre, so the cases don't depend on where
    // the layout puts it.
    SkinPoint Main(int i) const {
        return CentreOf(layout.mainRegions[static_cast<std::size_t>(i)]);
    }
    SkinPoint Adv(int i) const {
        return CentreOf(layout.advancedRegions[static_cast<std::size_t>(i)]);
    }
    SkinPoint Color(int i) const {
        return CentreOf(layout.colorRegions[static_cast<std::size_t>(i)]);
    }
    // The returned commands are only compared, not carried out. State that changes after a press
    // was therefore changed by OnPointerPress itself.
    std::vector<UiCommand> Press(SkinPoint p) { return OnPointerPress(ui, layout, state, p); }
    std::vector<UiCommand> Release(SkinPoint p) { return OnPointerRelease(ui, layout, state, p); }

    SkinLayout layout = testing::TestLayout();
    UiState ui;
    DriverState state;
};

// Drops the repaints and keeps the other commands in order, so that a case can state what a press
// asks for without listing each redraw. Tests that care about repaints compare the full list
// instead.
std::vector<UiCommand> WithoutRepaints(const std::vector<UiCommand>& commands) {
    std::vector<UiCommand> rest;
    for (const UiCommand& c : commands) {
        if (c.kind != UiCommandKind::Repaint)
            rest.push_back(c);
    }
    return rest;
}

// The fields not named keep their defaults. Comparing whole commands thus also catches a slot,
// profile or point set where none belongs.
UiCommand Cmd(UiCommandKind kind) {
    return UiCommand{.kind = kind};
}

UiCommand Show(PageSwitch change) {
    return UiCommand{.kind = UiCommandKind::ShowPage, .pageSwitch = change};
}

UiCommand Drag(SkinPoint p) {
    return UiCommand{.kind = UiCommandKind::MoveWindowByDrag, .point = p};
}

// A region includes its left and top edges but not its right and bottom ones: {5, 5, 10, 10}
// covers 5 to 14, so (15, 15) misses it. The last index is itself searched, and one past the end
// of the list is cut to the list.
TEST(HitTestTest, FirstContainingIndexUpToTheLastIndex) {
    // The first two regions share the points from 5 to 9 in both directions, which shows that the
    // search stops at the first match.
    const SkinRegion regions[] = {{0, 0, 10, 10}, {5, 5, 10, 10}, {100, 100, 5, 5}};
    struct Case {
        SkinPoint point;
        int lastIndex;
        int expected;
    };
    const Case cases[] = {
        {{0, 0}, 2, 0},
        {{9, 9}, 2, 0},  // overlap: the lower index wins
        {{10, 10}, 2, 1},
        {{14, 14}, 2, 1},
        {{15, 15}, 2, kNoRegion},    // edges excluded
        {{102, 102}, 1, kNoRegion},  // beyond the last index
        {{102, 102}, 2, 2},
        {{102, 102}, 50, 2},  // a last index past the list is the list
        {{-1, 0}, 2, kNoRegion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.point.x << "," << c.point.y << " to " << c.lastIndex);
        EXPECT_EQ(HitTestRegions(c.point, regions, c.lastIndex), c.expected);
    }
}

// One move sets the hover index and the painted index together, and a move that leaves both as
// they are returns no repaint area.
TEST(PointerMoveTest, RepaintsOnlyWhenAHoverIndexChanges) {
    Rig rig;
    EXPECT_EQ(OnPointerMove(rig.ui, rig.layout, rig.Main(25)),
              std::vector<RepaintArea>{RepaintArea::WholeWindow});
    EXPECT_EQ(rig.ui.hoverMain, 25);
    EXPECT_EQ(rig.ui.paintedMain, 25);
    // Within the same region, nothing to repaint.
    EXPECT_TRUE(OnPointerMove(rig.ui, rig.layout, {rig.Main(25).x + 1, rig.Main(25).y}).empty());
    EXPECT_EQ(OnPointerMove(rig.ui, rig.layout, kNowhere).size(), 1u);
    EXPECT_EQ(rig.ui.hoverMain, kNoRegion);

    // A point over a region of each list: the main page looks only at its own
    // list and a move repaints once.
    rig.layout.colorRegions[0] = rig.layout.mainRegions[5];
    rig.layout.advancedRegions[0] = rig.layout.mainRegions[5];
    EXPECT_EQ(OnPointerMove(rig.ui, rig.layout, rig.Main(5)),
              std::vector<RepaintArea>{RepaintArea::WholeWindow});
    EXPECT_EQ(rig.ui.hoverColor, kNoRegion);
    EXPECT_EQ(rig.ui.hoverAdv, kNoRegion);
}

// Pages other than the main one search only the first part of the main list, the bar they share,
// together with their own list. The advanced page repaints just its paint region, the colour page
// the whole window.
TEST(PointerMoveTest, OtherPagesSeeOnlyTheSharedBarAndRepaintTheirOwnWay) {
    Rig advanced(Page::Advanced);
    // A main-page region beyond the shared bar is not hit on the advanced page.
    EXPECT_TRUE(OnPointerMove(advanced.ui, advanced.layout, advanced.Main(25)).empty());
    EXPECT_EQ(advanced.ui.hoverMain, kNoRegion);
    EXPECT_EQ(OnPointerMove(advanced.ui, advanced.layout, advanced.Adv(12)),
              std::vector<RepaintArea>{RepaintArea::PaintRegion});
    EXPECT_EQ(advanced.ui.hoverAdv, 12);
    // Onto the shared bar: main changes and advanced clears, in one repaint.
    EXPECT_EQ(OnPointerMove(advanced.ui, advanced.layout, advanced.Main(4)),
              std::vector<RepaintArea>{RepaintArea::PaintRegion});
    // Moving from an advanced region to the bar changes two hover indexes, and the old one has to
    // be cleared or both regions would stay lit.
    EXPECT_EQ(advanced.ui.hoverAdv, kNoRegion);

    Rig color(Page::Color);
    EXPECT_EQ(OnPointerMove(color.ui, color.layout, color.Color(2)),
              std::vector<RepaintArea>{RepaintArea::WholeWindow});
    EXPECT_EQ(color.ui.hoverColor, 2);
}

TEST(PointerLeaveTest, LeavingClearsHoverAndPressedOnceWithTheRepaintsNeeded) {
    Rig rig;
    // A press without an earlier move sets the hover index as well as the pressed flag, so the
    // leave that follows has both to clear.
    rig.Press(rig.Main(20));
    ASSERT_TRUE(rig.ui.pressed);
    EXPECT_EQ(OnPointerLeave(rig.ui), std::vector<RepaintArea>{RepaintArea::WholeWindow});
    EXPECT_EQ(rig.ui.hoverMain, kNoRegion);
    EXPECT_EQ(rig.ui.paintedMain, kNoRegion);
    EXPECT_FALSE(rig.ui.pressed);
    // A second leave finds nothing left to clear and asks for no repaint.
    EXPECT_TRUE(OnPointerLeave(rig.ui).empty());

    Rig advanced(Page::Advanced);
    // Hovers first, so that the leave has an advanced index to clear and a repaint to ask for.
    OnPointerMove(advanced.ui, advanced.layout, advanced.Adv(12));
    EXPECT_EQ(OnPointerLeave(advanced.ui), std::vector<RepaintArea>{RepaintArea::PaintRegion});
    EXPECT_EQ(advanced.ui.paintedAdv, kNoRegion);
}

TEST(PointerPressTest, PressOverARegionShowsItPressed) {
    Rig rig;
    const auto commands = rig.Press(rig.Main(20));
    EXPECT_TRUE(rig.ui.pressed);
    EXPECT_EQ(commands, std::vector<UiCommand>{UiCommand{.kind = UiCommandKind::Repaint}});

    Rig outside;
    // A press that hits no region starts a window drag from that point and must not set the
    // pressed flag.
    const auto dragged = outside.Press(kNowhere);
    EXPECT_FALSE(outside.ui.pressed);
    EXPECT_EQ(WithoutRepaints(dragged), std::vector<UiCommand>{Drag(kNowhere)});

    // A press after hovering a region and moving off it repaints the change.
    Rig moved;
    OnPointerMove(moved.ui, moved.layout, moved.Main(20));
    // The hover from the move is still set when the press lands elsewhere. The press clears it,
    // and the repaint comes before the drag command.
    EXPECT_EQ(moved.Press(kNowhere).front(), UiCommand{.kind = UiCommandKind::Repaint});
    EXPECT_FALSE(moved.ui.pressed);
}

// Where a press lands: an entry of a page's region list, or nowhere.
enum class List { Main, Adv, Color, None };
// The index counts within the chosen list and has no effect for List::None.
struct At {
    List list;
    int index = 0;
};

SkinPoint PointOf(const Rig& rig, At at) {
    switch (at.list) {
        case List::Main:
            return rig.Main(at.index);
        case List::Adv:
            return rig.Adv(at.index);
        case List::Color:
            return rig.Color(at.index);
        case List::None:
            break;
    }
    return kNowhere;
}

using Change = std::function<void(MouseConfig&)>;

// Builds a change that stores value in one configuration field. The cast lets int values serve
// fields of different types, and the captures are copies, so the change can be kept in a table and
// run later.
template <typename T>
Change Field(T MouseConfig::*field, int value) {
    return [=](MouseConfig& c) { c.*field = static_cast<T>(value); };
}

// A DPI choice is stored twice: as the step within its level and as the index of the region
// showing it. There are five regions per level from 60 on, so step 4 of level 1 is 60 + 5 + 4 = 69
// and step 0 of level 3 is 75. Both must be written together.
Change DpiStep(int level, int step) {
    return [=](MouseConfig& c) {
        c.dpiStep[static_cast<std::size_t>(level)] = static_cast<std::uint8_t>(step);
        c.dpiStepRegion[static_cast<std::size_t>(level)] = 60 + 5 * level + step;
    };
}

// An empty change means that the press must leave the configuration as it was. The setup runs
// before the expected values are copied, so its edits count as the starting point and need not
// appear in change.
struct PressCase {
    const char* name;
    At at;
    std::vector<UiCommand> commands;  // without repaints
    Change change = {};               // expected configuration change
    std::function<void(Rig&)> setup = {};
};

// Runs each case on a fresh window on page, with DPI level 3 (index 2) disabled
// and the wheel reversed. The page changes only with a ShowPage command.
void RunPressCases(Page page, const std::vector<PressCase>& cases) {
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(page);
        rig.state.config.dpiEnabled = {true, true, false, true};
        rig.state.config.wheelStatus = 1;
        if (c.setup)
            c.setup(rig);
        // Copied after the setup and before the press. Comparing the whole configuration
        // afterwards also catches a press that alters a field besides the intended one.
        MouseConfig expected = rig.state.config;
        if (c.change)
            c.change(expected);
        EXPECT_EQ(WithoutRepaints(rig.Press(PointOf(rig, c.at))), c.commands);
        EXPECT_EQ(rig.state.config, expected);
        // The macro mode is held both in the configuration and in the shared macroMode, and the
        // two must agree after any press, whether or not it touched them.
        EXPECT_EQ(rig.state.macroMode.load(), rig.state.config.MACRO_MODE2);
        // The expected page comes from the listed commands: it stays as it was unless a ShowPage
        // command names another.
        Page pageAfter = page;
        for (const UiCommand& command : c.commands) {
            if (command.kind == UiCommandKind::ShowPage)
                pageAfter = command.pageSwitch.page;
        }
        EXPECT_EQ(rig.ui.page.load(), pageAfter);
    }
}

TEST(PointerPressTest, MainPageTable) {
    const Rig plain;
    // Button slots count from 1 and their regions follow index 24, so slot 1 is region 25 and slot
    // 6 is region 30. The command carries the region's rectangle along with the slot.
    const auto menu = [&](int slot, bool warn) {
        return UiCommand{.kind = UiCommandKind::OpenFunctionMenu,
                         .slot = slot,
                         .needsWarning = warn,
                         .region = plain.layout.mainRegions[static_cast<std::size_t>(slot + 24)]};
    };
    const auto close = Cmd(UiCommandKind::CloseFunctionMenu);
    // With a menu open, any press asks first to close it and then does its own work, even when
    // that work is opening another menu.
    const auto menuOpen = [](Rig& r) { r.ui.functionMenuOpen = true; };
    // Switching off level 0 while it is current moves the current level on to 1, the next enabled
    // one.
    const auto noLevel1 = [](MouseConfig& c) {
        c.dpiEnabled[0] = false;
        c.dpiLevel = 1;
    };
    // Indexes map to DPI levels by offset: 46 switches level 0 and 48 level 2, while 56 selects
    // level 2 and 57 level 3. The warning depends on whether another slot still has the left
    // click: it is asked for at slot 1 and no longer once buttonFunction[5], which belongs to slot
    // 6, is 1.
    RunPressCases(
        Page::Main,
        {
            {"own tab does nothing", {List::Main, 9}, {}},
            {"advanced tab",
             {List::Main, 10},
             {Show({.page = Page::Advanced, .createChildControls = true})}},
            {"colour tab",
             {List::Main, 11},
             {Show({.page = Page::Color, .startLedPreview = true})}},
            {"only left click: warn", {List::Main, 25}, {menu(1, true)}},
            {"another slot has the left click", {List::Main, 26}, {menu(2, false)}},
            {"left click also on slot 6",
             {List::Main, 25},
             {menu(1, false)},
             {},
             [](Rig& r) { r.state.config.buttonFunction[5] = 1; }},
            {"open menu closes first", {List::Main, 30}, {close, menu(6, false)}, {}, menuOpen},
            {"open menu closes on any press", {List::Main, 20}, {close}, {}, menuOpen},
            {"open menu closes on a drag", {List::None}, {close, Drag(kNowhere)}, {}, menuOpen},
            {"wheel normal", {List::Main, 41}, {}, Field(&MouseConfig::wheelStatus, 0)},
            {"wheel reversed",
             {List::Main, 42},
             {},
             Field(&MouseConfig::wheelStatus, 1),
             [](Rig& r) { r.state.config.wheelStatus = 0; }},
            {"switch off the current level", {List::Main, 46}, {}, noLevel1},
            {"switch on a disabled level",
             {List::Main, 48},
             {},
             [](MouseConfig& c) { c.dpiEnabled[2] = true; }},
            {"select an enabled level", {List::Main, 57}, {}, Field(&MouseConfig::dpiLevel, 3)},
            {"select a disabled level does nothing", {List::Main, 56}, {}},
            {"first step of level 1", {List::Main, 60}, {}, DpiStep(0, 0)},
            {"last step of level 2", {List::Main, 69}, {}, DpiStep(1, 4)},
            {"first step of level 4", {List::Main, 75}, {}, DpiStep(3, 0)},
            {"upload acts at release", {List::Main, 3}, {}},
            {"picture-only region", {List::Main, 90}, {}},
            {"outside every region", {List::None}, {Drag(kNowhere)}},
        });
}

TEST(PointerPressTest, AdvancedPageTable) {
    const auto cmd = [](UiCommandKind kind) { return std::vector<UiCommand>{Cmd(kind)}; };
    // Regions 8 to 17 set pointer speeds 0 to 9, and regions 18 to 27 do the same for the wheel.
    // The plus and minus cases expect 51 and 49 because the factory fire time is 50. Leaving for
    // another page also asks for the child controls to be destroyed.
    RunPressCases(
        Page::Advanced,
        {
            {"main tab",
             {List::Main, 9},
             {Show({.page = Page::Main, .startBlink = true, .destroyChildControls = true})}},
            {"colour tab",
             {List::Main, 11},
             {Show({.page = Page::Color, .startLedPreview = true, .destroyChildControls = true})}},
            {"own tab does nothing", {List::Main, 10}, {}},
            {"import macros", {List::Adv, 0}, cmd(UiCommandKind::ImportMacros)},
            {"export macros", {List::Adv, 1}, cmd(UiCommandKind::ExportMacros)},
            {"add macro", {List::Adv, 2}, cmd(UiCommandKind::AddMacro)},
            {"delete macro", {List::Adv, 3}, cmd(UiCommandKind::DeleteMacro)},
            {"record", {List::Adv, 4}, cmd(UiCommandKind::StartRecording)},
            {"stop",
             {List::Adv, 4},
             cmd(UiCommandKind::StopRecording),
             {},
             [](Rig& r) { r.ui.recording = true; }},
            {"repeat count", {List::Adv, 5}, cmd(UiCommandKind::ApplyRepeatCountAndSave)},
            {"repeat switch", {List::Adv, 6}, cmd(UiCommandKind::ToggleRepeat)},
            {"macro mode on", {List::Adv, 7}, {}, Field(&MouseConfig::MACRO_MODE2, 1)},
            {"macro mode off",
             {List::Adv, 7},
             {},
             Field(&MouseConfig::MACRO_MODE2, 0),
             [](Rig& r) {
                 // Any value other than 0 counts as on, so a press takes 5 to 0 and not to another
                 // non-zero value.
                 r.state.config.MACRO_MODE2 = 5;
                 // The setup writes the configuration directly, so the shared copy has to be
                 // brought in line by hand.
                 r.state.SyncMacroMode();
             }},
            {"slowest pointer", {List::Adv, 8}, {}, Field(&MouseConfig::pointerSpeed, 0)},
            {"fastest pointer", {List::Adv, 17}, {}, Field(&MouseConfig::pointerSpeed, 9)},
            {"slowest wheel", {List::Adv, 18}, {}, Field(&MouseConfig::wheelSpeed, 0)},
            {"fastest wheel", {List::Adv, 27}, {}, Field(&MouseConfig::wheelSpeed, 9)},
            {"fire slider middle", {List::Adv, 30}, {}, Field(&MouseConfig::fireTime, 150)},
            {"fire plus", {List::Adv, 31}, {}, Field(&MouseConfig::fireTime, 51)},
            {"fire minus", {List::Adv, 32}, {}, Field(&MouseConfig::fireTime, 49)},
            {"no command", {List::Adv, 28}, {}},
            {"shared bar region does not drag", {List::Main, 4}, {}},
            {"outside every region", {List::None}, {Drag(kNowhere)}},
        });
}

TEST(PointerPressTest, ColorPageTable) {
    // Regions 0 to 3 store their own index as the lighting mode. The first case starts from mode
    // 2, so that storing 0 is a visible change. Main region 41 sets the wheel on the main page but
    // is not searched here, so a press on it drags the window.
    RunPressCases(
        Page::Color,
        {
            {"main tab", {List::Main, 9}, {Show({.page = Page::Main, .startBlink = true})}},
            {"advanced tab",
             {List::Main, 10},
             {Show({.page = Page::Advanced, .createChildControls = true})}},
            {"own tab does nothing", {List::Main, 11}, {}},
            {"first lighting mode",
             {List::Color, 0},
             {},
             Field(&MouseConfig::ledStatus, 0),
             [](Rig& r) { r.state.config.ledStatus = 2; }},
            {"last lighting mode", {List::Color, 3}, {}, Field(&MouseConfig::ledStatus, 3)},
            {"region without command", {List::Color, 4}, {}},
            {"shared bar region does not drag", {List::Main, 5}, {}},
            {"main-page region is not there",
             {List::Main, 41},
             {Drag(CentreOf(testing::TestLayout().mainRegions[41]))}},
            {"outside every region", {List::None}, {Drag(kNowhere)}},
        });
}

// Switching off the current level moves to the next enabled one upward, going round from 3 to 0.
// Other switches leave the current level alone, and the last enabled level can't be switched off,
// so the current level is enabled after every case.
TEST(PointerPressTest, DpiLevelSwitchRules) {
    using Flags = std::array<bool, kDpiLevels>;
    struct Case {
        Flags enabled;
        int level;
        int toggled;
        Flags enabledAfter;
        int levelAfter;
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, 0, 2, {1, 1, 0, 1}, 0},  // not the current level
        {{1, 0, 1, 0}, 0, 1, {1, 1, 1, 0}, 0},  // switched on
        {{0, 1, 1, 0}, 1, 1, {0, 0, 1, 0}, 2},  // current: next enabled upward
        {{1, 0, 0, 1}, 3, 3, {1, 0, 0, 0}, 0},  // wraps from 3 to 0
        {{0, 1, 0, 1}, 3, 3, {0, 1, 0, 0}, 1},  // wraps past a disabled 0
        {{1, 0, 0, 0}, 0, 0, {1, 0, 0, 0}, 0},  // the last enabled level stays on
        {{0, 0, 1, 0}, 2, 2, {0, 0, 1, 0}, 2}, {{0, 0, 1, 1}, 2, 2, {0, 0, 0, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " toggled " << c.toggled);
        MouseConfig config;
        config.dpiEnabled = c.enabled;
        config.dpiLevel = c.level;
        // Called directly rather than through a press, because the cases need flags and current
        // levels of their own.
        ToggleDpiLevel(config, c.toggled);
        EXPECT_EQ(config.dpiEnabled, c.enabledAfter);
        EXPECT_EQ(config.dpiLevel, c.levelAfter);
    }
}

// The slider gives 300 times the offset divided by the width, rounded down: the last pixel of a
// slider 7 wide gives 6 * 300 / 7 = 257. A point inside it thus stays below 300, and it takes the
// plus region to reach the upper limit.
TEST(PointerPressTest, FireTimeStaysWithinItsRange) {
    struct SliderCase {
        SkinRegion slider;
        std::int32_t x;
        std::int32_t fireTime;
    };
    const SliderCase slider[] = {
        {kFireSlider, kFireSlider.x, 0},          // left edge
        {kFireSlider, kFireSlider.x + 1, 1},      // 1.5 rounds down
        {kFireSlider, kFireSlider.x + 199, 298},  // right-most pixel
        {{40, 0, 300, 5}, 339, 299},              // 0 ... 299 inside
        {{40, 0, 7, 5}, 46, 257},
    };
    for (const SliderCase& c : slider)
        EXPECT_EQ(FireTimeAt(c.slider, c.x), c.fireTime) << c.x;

    Rig rig(Page::Advanced);
    // Presses the slider's first pixel, which belongs to it, to show that the value from
    // FireTimeAt is the one stored.
    rig.Press({kFireSlider.x, kFireSlider.y});
    EXPECT_EQ(rig.state.config.fireTime, 0);

    struct StepCase {
        std::int32_t start;
        int region;
        std::int32_t after3;
    };
    const StepCase steps[] = {
        {299, 31, 300}, {1, 32, 0},     {0, 32, 0},
        {300, 31, 300}, {500, 31, 300},  // a hand-edited value is pulled into range
        {-7, 32, 0},
    };
    for (const StepCase& c : steps) {
        Rig r(Page::Advanced);
        r.state.config.fireTime = c.start;
        // Three presses show that the value stops at the limit instead of passing it: 299 becomes
        // 300 and stays there, and 1 becomes 0 and stays there.
        for (int i = 0; i < 3; ++i) {
            r.Press(r.Adv(c.region));
            r.Release(r.Adv(c.region));
        }
        EXPECT_EQ(r.state.config.fireTime, c.after3) << c.start << " region " << c.region;
    }
}

// Showing a page marks its worker as running at once, so a second call before the worker ends does
// not ask for another. No worker runs in this test, so the flag is cleared by hand where one would
// have ended.
TEST(PageSwitchTest, WorkersStartOnlyWhenNoneRuns) {
    UiState ui;
    HandshakeState handshake;
    EXPECT_TRUE(ShowColorPage(ui).startLedPreview);
    EXPECT_TRUE(ui.ledPreviewRunning);
    EXPECT_FALSE(ShowColorPage(ui).startLedPreview);
    ui.ledPreviewRunning = false;  // the preview ended
    EXPECT_TRUE(ShowColorPage(ui).startLedPreview);

    EXPECT_TRUE(ShowMainPage(ui, handshake).startBlink);
    EXPECT_TRUE(handshake.blinkThreadRunning);
    EXPECT_FALSE(ShowMainPage(ui, handshake).startBlink);

    // Child controls go with the advanced page, and only with it.
    EXPECT_EQ(ShowAdvancedPage(ui),
              (PageSwitch{.page = Page::Advanced, .createChildControls = true}));
    // Neither this switch nor the next starts a worker, since the preview and the blink are still
    // marked as running from the calls above. What remains is the removal of the child controls,
    // asked for once on leaving the advanced page.
    EXPECT_EQ(ShowColorPage(ui), (PageSwitch{.page = Page::Color, .destroyChildControls = true}));
    EXPECT_EQ(ShowMainPage(ui, handshake), (PageSwitch{.page = Page::Main}));
    EXPECT_EQ(ui.page.load(), Page::Main);
}

TEST(PageSwitchTest, EnteringTheAdvancedPageRepaintsOnlyThePaintRegion) {
    Rig rig;
    const auto toAdvanced = rig.Press(rig.Main(10));
    // Without this check a shorter list would make size() - 2 wrap round to a huge index.
    ASSERT_GE(toAdvanced.size(), 2u);
    // The page switch comes just before the final repaint, so commands run in order redraw the new
    // page and not the old one.
    EXPECT_EQ(toAdvanced[toAdvanced.size() - 2].kind, UiCommandKind::ShowPage);
    EXPECT_EQ(toAdvanced.back(),
              (UiCommand{.kind = UiCommandKind::Repaint, .area = RepaintArea::PaintRegion}));
}

// The command follows from the region under the pointer: 4 to 8 load profiles 1 to 5, so the
// profile is the index less 3. The three regions that take the window away, 2, 12 and 13, also
// clear the hover index, while the others leave it on the region.
TEST(PointerReleaseTest, ActsOnTheRegionUnderThePointer) {
    struct Case {
        int region;
        std::vector<UiCommand> commands;
        int hoverAfter;
        int profileAfter;
    };
    const Rig plain;
    const std::vector<Case> cases = {
        {2, {Cmd(UiCommandKind::RevertAndHide)}, kNoRegion, 2},
        {3, {Cmd(UiCommandKind::Upload)}, 3, 2},
        {4, {UiCommand{.kind = UiCommandKind::LoadProfile, .profile = 1}}, 4, 1},
        {8, {UiCommand{.kind = UiCommandKind::LoadProfile, .profile = 5}}, 8, 5},
        {12, {UiCommand{.kind = UiCommandKind::Minimise, .point = plain.Main(12)}}, kNoRegion, 2},
        {13, {Cmd(UiCommandKind::HideToTray)}, kNoRegion, 2},
        {14, {Cmd(UiCommandKind::ImportProfile)}, 14, 2},
        {15, {Cmd(UiCommandKind::ExportProfile)}, 15, 2},
        {16, {Cmd(UiCommandKind::RestoreFactory)}, 16, 2},
        {17,
         {UiCommand{.kind = UiCommandKind::SwitchLanguage, .language = Language::Chinese}},
         17,
         2},
        {18,
         {UiCommand{.kind = UiCommandKind::SwitchLanguage, .language = Language::English}},
         18,
         2},
        {19, {Cmd(UiCommandKind::OpenSupportPage)}, 19, 2},
        {0, {}, 0, 2},
        {1, {}, 1, 2},
        {9, {}, 9, 2},  // tabs act at press
        {25, {}, 25, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        Rig rig;
        // Profile 2 is none of the profiles the table loads, so a change to 1 or 5 can be told
        // from no change.
        rig.state.currentProfile = 2;
        // Set directly, since a real press on these regions could bring commands and state changes
        // of its own.
        rig.ui.pressed = true;
        const MouseConfig before = rig.state.config;
        const auto commands = rig.Release(rig.Main(c.region));
        EXPECT_FALSE(rig.ui.pressed);
        EXPECT_EQ(commands.front(), UiCommand{.kind = UiCommandKind::Repaint});
        EXPECT_EQ(WithoutRepaints(commands), c.commands);
        EXPECT_EQ(rig.ui.hoverMain, c.hoverAfter);
        EXPECT_EQ(rig.state.currentProfile.load(), c.profileAfter);
        // A release only asks for work such as a factory reset or a profile load; the
        // configuration must still be untouched when it returns.
        EXPECT_EQ(rig.state.config, before);
    }
}

// A release does not look back at where the press was: pressed on region 4 and released on 5, it
// loads profile 5 - 3 = 2. The shared bar's release commands also work on the advanced page.
TEST(PointerReleaseTest, ReleaseElsewhereThanThePressAndOnOtherPages) {
    Rig rig;
    EXPECT_TRUE(WithoutRepaints(rig.Press(rig.Main(4))).empty());
    EXPECT_EQ(
        WithoutRepaints(rig.Release(rig.Main(5))),
        (std::vector<UiCommand>{UiCommand{.kind = UiCommandKind::LoadProfile, .profile = 2}}));
    EXPECT_EQ(rig.state.currentProfile.load(), 2);

    Rig advanced(Page::Advanced);
    EXPECT_EQ(WithoutRepaints(advanced.Release(advanced.Main(3))),
              std::vector<UiCommand>{Cmd(UiCommandKind::Upload)});
    // Advanced regions have no release command.
    EXPECT_TRUE(WithoutRepaints(advanced.Release(advanced.Adv(0))).empty());
}

}  // namespace
}  // namespace pelorix
