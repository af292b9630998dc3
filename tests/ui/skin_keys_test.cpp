// Keyboard use of the skinned window on the shipped skin, with a window that
// passes clicks to the pointer tables as both front ends do.

#include "ui/skin_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/skin_regions.h"
#include "ui/pointer_input.h"

namespace pelorix {
namespace {

namespace mr = main_region;

const std::string kSkinFolder = std::string(PELORIX_BUILD_DIR) + "/skins";

const SkinLayout& EnglishLayout() {
    static const SkinLayout layout = [] {
        SkinLayout loaded;
        EXPECT_TRUE(LoadSkinLayout(kSkinFolder, Language::English, loaded));
        return loaded;
    }();
    return layout;
}

class Window : public SkinKeysView {
  public:
    Window() {
        state.config.SetFactoryValues();
        state.currentProfile = 1;
    }
    void Click(SkinPoint p) override {
        for (auto* handler : {&OnPointerPress, &OnPointerRelease}) {
            for (const UiCommand& c : handler(ui, layout, state, p))
                commands.push_back(c);
        }
    }
    int FocusedChildControl() override { return focusedChild; }
    void TakeFocus(const FocusStop& stop) override {
        focusedChild = stop.list == FocusList::ChildControl ? stop.index : -1;
    }
    bool PassToMenu(MenuKey key) override {
        if (!menuOpen)
            return false;
        menuKeys.push_back(key);
        return true;
    }
    bool IsCurrentValue(const FocusStop& stop) override {
        return pelorix::IsCurrentValue(stop, state.config, state.currentProfile.load());
    }
    void FocusMoved(const FocusStop& stop) override { moves.push_back(stop); }
    void Repaint(const SkinRegion& area) override { repainted.push_back(area); }
    void RepaintAll() override { ++wholeRepaints; }

    bool Key(SkinKeyCode key, bool shift = false, bool control = false) {
        return keys.KeyPress(SkinKeyPress{key, shift, control, false});
    }
    // Tab until the focus is on region index of list; false when it never comes.
    bool TabTo(FocusList list, int index) {
        for (int i = 0; i < 200; ++i) {
            keys.FocusNext(true);
            const FocusStop* at = keys.Current();
            if (at != nullptr && at->list == list && at->index == index)
                return true;
        }
        return false;
    }
    bool Opened(UiCommandKind kind) const {
        for (const UiCommand& c : commands) {
            if (c.kind == kind)
                return true;
        }
        return false;
    }

    const SkinLayout& layout = EnglishLayout();
    UiState ui;
    DriverState state;
    SkinKeys keys{layout, ui, *this};
    int focusedChild = -1;
    bool menuOpen = false;
    std::vector<UiCommand> commands;
    std::vector<MenuKey> menuKeys;
    std::vector<FocusStop> moves;
    std::vector<SkinRegion> repainted;
    int wholeRepaints = 0;
};

TEST(SkinKeysTest, CtrlTabSwitchesPagesBothWaysRoundTheTabs) {
    Window w;
    const Page forward[] = {Page::Advanced, Page::Color, Page::Main};
    for (Page page : forward) {
        EXPECT_TRUE(w.Key(SkinKeyCode::Tab, false, true));
        EXPECT_EQ(w.ui.page.load(), page);
    }
    const Page back[] = {Page::Color, Page::Advanced, Page::Main};
    for (Page page : back) {
        EXPECT_TRUE(w.Key(SkinKeyCode::Tab, true, true));
        EXPECT_EQ(w.ui.page.load(), page);
    }
}

TEST(SkinKeysTest, ReturnOnASlotOpensItsMenuWhoseKeysThenGoToTheMenu) {
    Window w;
    const int slot2 = mr::kButtons.first + 1;
    ASSERT_TRUE(w.TabTo(FocusList::Main, slot2));
    EXPECT_TRUE(w.Key(SkinKeyCode::Return));
    ASSERT_TRUE(w.Opened(UiCommandKind::OpenFunctionMenu));
    for (const UiCommand& c : w.commands) {
        if (c.kind == UiCommandKind::OpenFunctionMenu) {
            EXPECT_EQ(c.slot, 2);
        }
    }
    // The window opens the menu; from then on the menu's keys are its own,
    // Space and Tab are not.
    w.menuOpen = true;
    w.commands.clear();
    for (SkinKeyCode key : {SkinKeyCode::Down, SkinKeyCode::Right, SkinKeyCode::Up,
                            SkinKeyCode::Left, SkinKeyCode::Return, SkinKeyCode::Escape})
        EXPECT_TRUE(w.Key(key));
    EXPECT_EQ(w.menuKeys, (std::vector<MenuKey>{MenuKey::Down, MenuKey::Right, MenuKey::Up,
                                                MenuKey::Left, MenuKey::Return, MenuKey::Escape}));
    EXPECT_TRUE(w.commands.empty());
    EXPECT_TRUE(w.Key(SkinKeyCode::Space));
    EXPECT_EQ(w.menuKeys.size(), 6U);
}

TEST(SkinKeysTest, ArrowsChangeAListsValueAndTheFocusFollowsIt) {
    Window w;
    // The wheel direction: one Tab stop entered at the current direction.
    w.state.config.wheelStatus = 0;
    ASSERT_TRUE(w.TabTo(FocusList::Main, mr::kWheel.first));
    EXPECT_TRUE(w.Key(SkinKeyCode::Right));
    EXPECT_EQ(w.state.config.wheelStatus, 1);
    EXPECT_EQ(w.keys.Current()->index, mr::kWheel.first + 1);
    // At the end of the list an arrow is taken and changes nothing.
    EXPECT_TRUE(w.Key(SkinKeyCode::Down));
    EXPECT_EQ(w.state.config.wheelStatus, 1);
    EXPECT_TRUE(w.Key(SkinKeyCode::Left));
    EXPECT_EQ(w.state.config.wheelStatus, 0);
    // Tab leaves the list and Shift+Tab comes back at its current value.
    w.keys.FocusNext(true);
    w.state.config.wheelStatus = 1;
    w.keys.FocusNext(false);
    EXPECT_EQ(w.keys.Current()->index, mr::kWheel.first + 1);
}

TEST(SkinKeysTest, KeysWithModifiersAndKeysOnChildControlsStayTheWindows) {
    Window w;
    ASSERT_TRUE(w.TabTo(FocusList::Main, mr::kRevert));
    // key, Shift, Ctrl, Alt or the logo key
    const SkinKeyPress left[] = {
        {SkinKeyCode::Space, true, false, false},  {SkinKeyCode::Return, false, true, false},
        {SkinKeyCode::Return, false, false, true}, {SkinKeyCode::Tab, false, true, true},
        {SkinKeyCode::Other, false, false, false},
    };
    for (const SkinKeyPress& press : left)
        EXPECT_FALSE(w.keys.KeyPress(press));
    EXPECT_TRUE(w.commands.empty());
    EXPECT_EQ(w.ui.page.load(), Page::Main);

    // On the advanced page the name box the user clicked into is where Tab
    // goes on from; its keys (Space, arrows) are the box's.
    w.Key(SkinKeyCode::Tab, false, true);
    ASSERT_EQ(w.ui.page.load(), Page::Advanced);
    w.focusedChild = 1;
    EXPECT_FALSE(w.Key(SkinKeyCode::Space));
    EXPECT_FALSE(w.Key(SkinKeyCode::Left));
    ASSERT_NE(w.keys.Current(), nullptr);
    EXPECT_EQ(w.keys.Current()->list, FocusList::ChildControl);
    EXPECT_EQ(w.keys.Current()->index, 1);
    EXPECT_EQ(w.keys.Ring(), std::nullopt);
    w.keys.FocusNext(true);
    EXPECT_NE(*w.keys.Current(),
              (FocusStop{FocusList::ChildControl, 1, w.layout.macroNameEditRect.region}));
}

TEST(SkinKeysTest, TheRingShowsFromTheFirstKeyUntilAPointerPress) {
    Window w;
    EXPECT_EQ(w.keys.Ring(), std::nullopt);
    w.keys.FocusNext(true);
    ASSERT_NE(w.keys.Current(), nullptr);
    // A copy: the next call brings the order, and the stop it points into, up to date.
    const FocusStop first = *w.keys.Current();
    EXPECT_EQ(w.keys.Ring(), first.region);
    EXPECT_EQ(w.moves.back(), first);
    EXPECT_GT(w.wholeRepaints, 0);
    // A press repaints only the ring's pixels: 1 beyond the region each side.
    w.keys.PointerPressed();
    EXPECT_EQ(w.keys.Ring(), std::nullopt);
    ASSERT_EQ(w.repainted.size(), 1U);
    const SkinRegion& r = first.region;
    EXPECT_EQ(w.repainted[0], (SkinRegion{r.x - 1, r.y - 1, r.width + 2, r.height + 2}));
    // The focus stays where it was; Space brings the ring back.
    EXPECT_TRUE(w.Key(SkinKeyCode::Space));
    EXPECT_EQ(w.keys.Ring(), first.region);
}

}  // namespace
}  // namespace pelorix
