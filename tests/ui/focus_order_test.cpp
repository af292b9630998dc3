// Keyboard use of the shipped skin: the Tab order of each page in both
// languages against the pointer tables.

#include "ui/focus_order.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/pointer_input.h"

namespace pelorix {
namespace {

// The skins are read from the build directory compiled into the test, so they must be in place
// there before it runs.
const std::string kSkinFolder = std::string(PELORIX_BUILD_DIR) + "/skins";
constexpr std::array kPages = {Page::Main, Page::Advanced, Page::Color};
constexpr std::array kLanguages = {Language::Chinese, Language::English};

// Both layouts are loaded on the first call and kept until the program ends, so the references
// that callers and Rig hold stay valid. The language's enum value is the array index, which
// requires the two languages to have the values 0 and 1.
const SkinLayout& LayoutOf(Language language) {
    static const std::array<SkinLayout, 2> layouts = [] {
        std::array<SkinLayout, 2> loaded;
        // A failed load is reported in whichever test calls first and does not stop it; later
        // calls get the same layouts without a new attempt.
        for (Language l : kLanguages)
            EXPECT_TRUE(LoadSkinLayout(kSkinFolder, l, loaded[static_cast<int>(l)]));
        return loaded;
    }();
    return layouts[static_cast<int>(language)];
}

std::string Name(Language language, Page page) {
    return std::string(language == Language::English ? "English" : "Chinese") + " page " +
           std::to_string(static_cast<int>(page));
}

// One window's state on a page, as the pointer tables see it.
struct Rig {
    // Starts from the factory settings and profile 1, so two Rigs of one page are equal until one
    // is clicked. The layout is kept by reference and must outlive the Rig.
    Rig(const SkinLayout& l, Page page) : layout(l) {
        ui.page = page;
        state.config.SetFactoryValues();
        state.currentProfile = 1;
    }
    // A full click is a press and a release at the same point. The commands of both are returned
    // in that order; changes to settings stay in ui and state, where SameEffectAs looks for them.
    std::vector<UiCommand> Click(SkinPoint p) {
        std::vector<UiCommand> out = OnPointerPress(ui, layout, state, p);
        for (const UiCommand& c : OnPointerRelease(ui, layout, state, p))
            out.push_back(c);
        return out;
    }
    // Only the settings, the page and the current profile count. Whatever else a click leaves
    // behind in ui or state, such as the hovered region, is not compared.
    bool SameEffectAs(const Rig& other) const {
        return state.config == other.state.config && ui.page.load() == other.ui.page.load() &&
               state.currentProfile.load() == other.state.currentProfile.load();
    }
    const SkinLayout& layout;
    UiState ui;
    DriverState state;
};

// Tells whether a click had an effect, seen either in its commands or in the state. The before Rig
// must be an unclicked one of the same page.
bool DoesSomething(const std::vector<UiCommand>& commands, const Rig& after, const Rig& before) {
    for (const UiCommand& c : commands) {
        // A repaint or the start of a window drag follows from clicks on plain background too, so
        // neither makes a region worth a Tab stop.
        if (c.kind != UiCommandKind::Repaint && c.kind != UiCommandKind::MoveWindowByDrag)
            return true;
    }
    return !after.SameEffectAs(before);
}

// A point of the region where the page's hit test gives it alone.
std::optional<SkinPoint> PointOf(const SkinLayout& layout, Page page, FocusList list, int index) {
    // The same index means a different region in each list, so the list has to choose the array
    // first.
    const SkinRegion r = list == FocusList::Main       ? layout.mainRegions[index]
                         : list == FocusList::Advanced ? layout.advancedRegions[index]
                                                       : layout.colorRegions[index];
    // Where a user aims first: the middle; then row by row.
    std::vector<SkinPoint> points = {{r.x + r.width / 2, r.y + r.height / 2}};
    // The scan covers x to x + width - 1 and y to y + height - 1. A region at x 10 with width 4
    // has its middle at 12 and is scanned from 10 to 13.
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x)
            points.push_back({x, y});
    }
    for (const SkinPoint p : points) {
        {
            // The main list is tested on each page, because the shared bar is part of all of them.
            // On the other pages the test ends at the last shared region, so that main page
            // regions do not take part there.
            const int main =
                HitTestRegions(p, layout.mainRegions,
                               page == Page::Main ? kLastMainPageRegion : kLastSharedBarRegion);
            const int adv = page == Page::Advanced
                                ? HitTestRegions(p, layout.advancedRegions, kLastAdvancedRegion)
                                : kNoRegion;
            const int color = page == Page::Color
                                  ? HitTestRegions(p, layout.colorRegions, kLastColorRegion)
                                  : kNoRegion;
            const std::array<int, 3> hits = {main, adv, color};
            // The point must hit this region in its own list and nothing in the other two. A
            // region that loses the hit test to an overlapping one at some pixel is tried at the
            // next pixel.
            bool alone = hits[static_cast<int>(list)] == index;
            for (int k = 0; k < 3; ++k)
                alone = alone && (k == static_cast<int>(list) || hits[k] == kNoRegion);
            if (alone)
                return p;
        }
    }
    // No pixel belongs to the region alone, for example when others cover it entirely. Callers
    // must test the result before using it.
    return std::nullopt;
}

TEST(FocusOrderTest, EveryRegionAClickActsOnIsReachedOnceInReadingOrder) {
    for (Language language : kLanguages) {
        const SkinLayout& layout = LayoutOf(language);
        for (Page page : kPages) {
            SCOPED_TRACE(Name(language, page));
            FocusCursor cursor;
            cursor.Reset(FocusOrderOf(layout, page));
            const std::vector<FocusStop>& order = cursor.order();
            ASSERT_FALSE(order.empty());

            // Tab visits each stop once and comes back to the first; Shift+Tab
            // walks back. A slider or list is one stop, entered at its current
            // value: a click there changes nothing (the fire slider at its slider).
            Rig rig(layout, page);
            // This rig is never clicked. It holds the factory settings that decide where a group
            // is entered and that the clicked copies are compared with.
            const auto isCurrent = [&rig](const FocusStop& stop) {
                return IsCurrentValue(stop, rig.state.config, rig.state.currentProfile.load());
            };
            // Gives order.size() for a stop that is not in the order, which the ASSERT_LT on the
            // position turns into a failure.
            const auto positionOf = [&order](const FocusStop& stop) {
                for (std::size_t i = 0; i < order.size(); ++i) {
                    if (order[i] == stop)
                        return i;
                }
                return order.size();
            };
            std::vector<FocusStop> walk;
            std::set<std::pair<FocusList, int>> visited;
            std::set<int> groups;
            // The walk starts without a focus and ends when the first stop comes round again or
            // Step has nothing to give. The first stop is not added a second time.
            for (const FocusStop* stop = cursor.Step(true, isCurrent);
                 stop != nullptr && (walk.empty() || !(*stop == walk.front()));
                 stop = cursor.Step(true, isCurrent)) {
                // Bounds a walk that never returns to its first stop. With three stops in the
                // order the sizes 0 to 3 pass and the check fails at 4, instead of the loop
                // running for ever.
                ASSERT_LE(walk.size(), order.size());
                walk.push_back(*stop);
                EXPECT_TRUE(visited.insert({stop->list, stop->index}).second)
                    << "twice: " << stop->index;
                // Regions of one slider or list share a group number. A stop with kOwnStop belongs
                // to no group, so the checks on groups do not apply to it.
                const int group = FocusGroupOf(*stop);
                if (group == kOwnStop)
                    continue;
                EXPECT_TRUE(groups.insert(group).second) << "group twice: " << stop->index;
                const bool fire = stop->list == FocusList::Advanced && stop->index == 30;
                if (!fire && stop->list != FocusList::ChildControl) {
                    // Each click gets a Rig of its own, because it may write to the state. Being
                    // equal to rig afterwards shows that the group was entered at the value
                    // already set.
                    Rig clicked(layout, page);
                    const std::optional<SkinPoint> p = ActivationPoint(layout, page, *stop);
                    ASSERT_TRUE(p.has_value());
                    clicked.Click(*p);
                    EXPECT_TRUE(clicked.SameEffectAs(rig))
                        << "not the current value: " << stop->index;
                }
            }
            ASSERT_FALSE(walk.empty());
            // The forward walk left the cursor on the first stop again, so the first step back
            // must give the last one. After A, B, C, A the steps back give C, B, A.
            for (auto it = walk.rbegin(); it != walk.rend(); ++it)
                EXPECT_EQ(*cursor.Step(false, isCurrent), *it);
            // In reading order: each stop (a group at its first region) after the one before.
            std::size_t previous = 0;
            for (std::size_t k = 0; k < walk.size(); ++k) {
                std::size_t at = positionOf(walk[k]);
                const int group = FocusGroupOf(walk[k]);
                // A group is entered at its current value, which may lie anywhere in it, so its
                // place is that of its first region. A group at positions 4 to 9 entered at 7
                // counts as 4. Stops of their own skip the loop and keep their position.
                for (std::size_t i = 0; i < order.size() && group != kOwnStop; ++i) {
                    if (FocusGroupOf(order[i]) == group) {
                        at = i;
                        break;
                    }
                }
                ASSERT_LT(at, order.size());
                // The first stop has nothing before it; the initial 0 in previous is not a
                // position to compare with.
                if (k > 0) {
                    EXPECT_GT(at, previous) << walk[k].index;
                }
                previous = at;
            }
            // The other regions of each group are the arrows' to reach.
            for (const FocusStop& stop : order) {
                // From here on visited means reachable by Tab or arrows. Only groups that Tab
                // entered are added, so a group the walk missed still fails the check on clickable
                // regions.
                if (FocusGroupOf(stop) != kOwnStop && groups.count(FocusGroupOf(stop)))
                    visited.insert({stop.list, stop.index});
            }

            // Reading order: area by area (header, sidebar, cards, footer),
            // within one no stop lies wholly above an earlier one, and along a
            // row the stops go from left to right.
            for (std::size_t i = 0; i < order.size(); ++i) {
                // Each stop is compared with all later ones, not just its neighbour. With this one
                // at y 100, a later stop of the same area covering rows 60 to 89 lies wholly above
                // and fails, while one covering 60 to 109 overlaps its rows and passes.
                const SkinRegion& a = order[i].region;
                const int area = ReadingAreaOf(layout, page, a);
                for (std::size_t j = i + 1; j < order.size(); ++j) {
                    const SkinRegion& b = order[j].region;
                    EXPECT_GE(ReadingAreaOf(layout, page, b), area) << order[j].index;
                    if (ReadingAreaOf(layout, page, b) == area) {
                        EXPECT_GT(b.y + b.height, a.y)
                            << order[j].index << " above " << order[i].index;
                    }
                }
                // On one line: each middle lies within the other's rows.
                if (i + 1 < order.size()) {
                    const SkinRegion& b = order[i + 1].region;
                    // Asked in both directions, so that a tall region does not count as being on
                    // one line with a small one at its top. For rows 0 to 99 and 0 to 19 the
                    // middle 10 lies in the tall region, but the middle 50 does not lie in the
                    // small one.
                    const auto within = [](const SkinRegion& r, const SkinRegion& of) {
                        const int middle = r.y + r.height / 2;
                        return middle >= of.y && middle < of.y + of.height;
                    };
                    if (within(a, b) && within(b, a)) {
                        EXPECT_GT(b.x, a.x) << order[i + 1].index << " after " << order[i].index;
                    }
                }
            }

            // Every region whose click does something is a stop, and has a point to act at.
            const std::array<std::pair<FocusList, int>, 3> lists = {
                std::pair{FocusList::Main,
                          page == Page::Main ? kLastMainPageRegion : kLastSharedBarRegion},
                std::pair{FocusList::Advanced, page == Page::Advanced ? kLastAdvancedRegion : -1},
                std::pair{FocusList::Color, page == Page::Color ? kLastColorRegion : -1}};
            for (const auto& [list, last] : lists) {
                // A list that the page does not show has -1 as its last index, so the loop does
                // not run for it.
                for (int index = 0; index <= last; ++index) {
                    const std::optional<SkinPoint> p = PointOf(layout, page, list, index);
                    // A region without a point of its own cannot be clicked as itself, so it need
                    // not be reachable.
                    if (!p)
                        continue;
                    // Two equal Rigs, of which only one is clicked, so that any difference between
                    // them comes from the click.
                    Rig before(layout, page);
                    Rig after(layout, page);
                    if (DoesSomething(after.Click(*p), after, before)) {
                        EXPECT_TRUE(visited.count({list, index}))
                            << "not reachable: list " << static_cast<int>(list) << " region "
                            << index;
                    }
                }
            }
            // The advanced page's own controls join the order.
            int children = 0;
            for (const FocusStop& stop : order)
                children += stop.list == FocusList::ChildControl;
            EXPECT_EQ(children, page == Page::Advanced ? 4 : 0);
        }
    }
}

TEST(FocusOrderTest, TheWindowIsReadHeaderSidebarCardsFooter) {
    // Stops of the main page named by their region, in the order they must come.
    const std::vector<int> expected = {
        9,   // the Main tab, in the header
        19,  // help, the header's last but two
        4,   // Profile 1, the sidebar's first
        16,  // Factory reset, the sidebar's last
        25,  // button 1's field: the first card
        30,  // button 6's field
        46,  // DPI level 1's switch: the second card
        41,  // Normal: the third card, beside the second
        2,   // Cancel, in the footer
        3,   // Apply
    };
    for (Language language : kLanguages) {
        SCOPED_TRACE(Name(language, Page::Main));
        const std::vector<FocusStop> order = FocusOrderOf(LayoutOf(language), Page::Main);
        std::vector<std::size_t> positions;
        for (const int region : expected) {
            std::size_t at = 0;
            // The list is compared as well as the index, since stops of other lists can carry the
            // same number. Stops that are not in expected may lie between two that are; only the
            // relative order is checked.
            while (at < order.size() &&
                   !(order[at].list == FocusList::Main && order[at].index == region))
                ++at;
            ASSERT_LT(at, order.size()) << region;
            positions.push_back(at);
        }
        for (std::size_t k = 1; k < positions.size(); ++k)
            EXPECT_LT(positions[k - 1], positions[k]) << expected[k];
    }
    // Without areas in the layout the rows of the whole window give the order.
    SkinLayout bare = LayoutOf(Language::English);
    // bare is a copy, so clearing its areas leaves the shared layout of the other tests as it was.
    bare.frameAreas.clear();
    bare.mainPanels.clear();
    const std::vector<FocusStop> rows = FocusOrderOf(bare, Page::Main);
    // Areas may change the order of the stops but not which regions are stops.
    ASSERT_EQ(rows.size(), FocusOrderOf(LayoutOf(Language::English), Page::Main).size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = i + 1; j < rows.size(); ++j)
            EXPECT_GT(rows[j].region.y + rows[j].region.height, rows[i].region.y) << rows[j].index;
    }
}

TEST(FocusOrderTest, ActingOnAStopHasTheEffectOfAClickOnItsRegion) {
    for (Language language : kLanguages) {
        const SkinLayout& layout = LayoutOf(language);
        for (Page page : kPages) {
            SCOPED_TRACE(Name(language, page));
            for (const FocusStop& stop : FocusOrderOf(layout, page)) {
                if (stop.list == FocusList::ChildControl)
                    continue;
                SCOPED_TRACE("region " + std::to_string(stop.index));
                // The point the keyboard uses comes from the code under test, the other from the
                // search in PointOf. They may be different pixels of one region, so what is
                // compared is their effect.
                const std::optional<SkinPoint> key = ActivationPoint(layout, page, stop);
                const std::optional<SkinPoint> pointer =
                    PointOf(layout, page, stop.list, stop.index);
                ASSERT_TRUE(key.has_value());
                ASSERT_TRUE(pointer.has_value());
                Rig byKey(layout, page);
                Rig byPointer(layout, page);
                std::vector<UiCommand> keyCommands = byKey.Click(*key);
                std::vector<UiCommand> pointerCommands = byPointer.Click(*pointer);
                // Commands carry the point only for a drag or the minimise animation.
                for (auto* list : {&keyCommands, &pointerCommands}) {
                    // Without this, two clicks at different pixels of the same region would give
                    // unequal commands.
                    for (UiCommand& c : *list)
                        c.point = {};
                }
                EXPECT_EQ(keyCommands, pointerCommands);
                EXPECT_TRUE(byKey.SameEffectAs(byPointer));
            }
        }
    }
}

TEST(FocusOrderTest, ArrowsStepWithinSlidersAndListsOnly) {
    const SkinLayout& layout = LayoutOf(Language::English);
    const auto main = [&](int i) {
        return FocusStop{FocusList::Main, i, layout.mainRegions[static_cast<std::size_t>(i)]};
    };
    const auto adv = [&](int i) {
        return FocusStop{FocusList::Advanced, i,
                         layout.advancedRegions[static_cast<std::size_t>(i)]};
    };
    // The target is an index in the list of the starting stop; no value means that the arrow leads
    // nowhere.
    struct Case {
        FocusStop from;
        bool forward;
        std::optional<int> to;
    };
    // Neighbouring numbers are not enough for a step: 64 and 65 belong to different sliders, so
    // neither leads to the other. The fire slider is the exception to counting by one: from 30
    // forward leads to 31 and back to 32, and forward from 31 stays on 31.
    const Case cases[] = {
        {main(60), true, 61},
        {main(61), false, 60},
        {main(64), true, std::nullopt},
        {main(65), false, std::nullopt},
        {main(41), true, 42},
        {main(4), true, 5},
        {main(9), true, std::nullopt},
        {adv(8), true, 9},
        {adv(17), true, std::nullopt},
        {adv(30), true, 31},
        {adv(30), false, 32},
        {adv(31), true, 31},
        {adv(0), true, std::nullopt},
        {FocusStop{FocusList::Color, 3, layout.colorRegions[3]}, false, 2},
        {FocusStop{FocusList::ChildControl, 0, {}}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from.index));
        const std::optional<FocusStop> to = ArrowTarget(layout, c.from, c.forward);
        // Has to stop the test on a mismatch, because the lines below read c.to whenever there is
        // a target.
        ASSERT_EQ(to.has_value(), c.to.has_value());
        if (to) {
            EXPECT_EQ(to->index, *c.to);
            EXPECT_EQ(to->list, c.from.list);
        }
    }
}

TEST(FocusOrderTest, TheFocusStaysOnItsRegionAcrossALanguageSwitchAndLeavesOtherPages) {
    FocusCursor cursor;
    cursor.Reset(FocusOrderOf(LayoutOf(Language::Chinese), Page::Main));
    // The stop is given with an empty region, so FocusOn has to find it by list and index. The
    // same holds for the switch of language, where a region may have other coordinates.
    ASSERT_TRUE(cursor.FocusOn(FocusStop{FocusList::Main, 27, {}}));
    cursor.Reset(FocusOrderOf(LayoutOf(Language::English), Page::Main));
    ASSERT_NE(cursor.current(), nullptr);
    EXPECT_EQ(cursor.current()->index, 27);
    // Main region 27 is not among the stops of the colour page, so the focus is dropped rather
    // than moved to another stop, and asking for that region again is refused.
    cursor.Reset(FocusOrderOf(LayoutOf(Language::English), Page::Color));
    EXPECT_EQ(cursor.current(), nullptr);
    EXPECT_FALSE(cursor.FocusOn(FocusStop{FocusList::Main, 27, {}}));
}

}  // namespace
}  // namespace pelorix
