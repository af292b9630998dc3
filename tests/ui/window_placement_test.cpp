// Where the window and the menus go on the screens, and when a restore is
// done, asks again or gives up.

#include <gtest/gtest.h>

#include <vector>

#include "ui/window_placement.h"
#include "ui/window_restore.h"

namespace pelorix {
namespace {

// Two screens side by side, the left one with a panel at its bottom.
const std::vector<PlaceRect> kScreens = {{0, 0, 1280, 876}, {1280, 0, 1920, 1080}};

TEST(WindowPlacement, KeptInsideMovesTheLeastAndKeepsTheTopLeftOfWhatDoesNotFit) {
    const PlaceRect area{0, 0, 1280, 876};
    struct Case {
        PlaceRect in;
        PlaceRect out;
    };
    const Case cases[] = {
        {{100, 100, 860, 580}, {100, 100, 860, 580}},  // inside: unchanged
        {{700, 500, 860, 580}, {420, 296, 860, 580}},  // past right and bottom
        {{-50, -20, 860, 580}, {0, 0, 860, 580}},      // past left and top
        {{300, 10, 1400, 1000}, {0, 0, 1400, 1000}},   // larger than the area
        {{1500, 300, 100, 40}, {1180, 300, 100, 40}},  // wholly off to the right
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeptInside(c.in, area), c.out) << c.in.x << "," << c.in.y;
}

TEST(WindowPlacement, TheFirstShowCentresOnThePointersScreenLaterShowsStayOnAScreen) {
    const PlaceRect window{0, 0, 860, 580};
    EXPECT_EQ(PlaceWindow(window, kScreens, {10, 10}, true), (PlaceRect{210, 148, 860, 580}));
    EXPECT_EQ(PlaceWindow(window, kScreens, {2000, 500}, true), (PlaceRect{1810, 250, 860, 580}));
    // Mostly on the right screen, hanging off its bottom: pulled up there.
    EXPECT_EQ(PlaceWindow({1400, 900, 860, 580}, kScreens, {10, 10}, false),
              (PlaceRect{1400, 500, 860, 580}));
    // Straddling: the screen with more of it wins.
    EXPECT_EQ(PlaceWindow({1000, 100, 860, 580}, kScreens, {10, 10}, false),
              (PlaceRect{1280, 100, 860, 580}));
    // On no screen at all: onto the pointer's.
    EXPECT_EQ(PlaceWindow({-3000, 100, 860, 580}, kScreens, {10, 10}, false),
              (PlaceRect{0, 100, 860, 580}));
    EXPECT_EQ(PlaceWindow(window, {}, {10, 10}, true), window);
}

TEST(WindowPlacement, ThePointIsOnTheScreenHoldingItOrTheNearest) {
    EXPECT_EQ(ScreenIndexAt(kScreens, {1279, 0}), 0);
    EXPECT_EQ(ScreenIndexAt(kScreens, {1280, 0}), 1);
    EXPECT_EQ(ScreenIndexAt(kScreens, {100, 880}), 0);  // on the panel below the area
    EXPECT_EQ(ScreenIndexAt(kScreens, {4000, 10}), 1);
    EXPECT_EQ(ScreenIndexAt({}, {0, 0}), -1);
}

// The window manager's answers check by check, and the steps taken.
TEST(WindowRestore, AskAgainWhileTheWindowStaysIconicDoneOnceShown) {
    RestoreProgress progress;
    const ShownFacts iconic{.visible = true, .exposed = false, .minimised = true};
    std::vector<RestoreStep> steps;
    for (int i = 0; i < kRestoreReassertEvery; ++i)
        steps.push_back(NextRestoreStep(progress, iconic));
    EXPECT_EQ(steps.back(), RestoreStep::Reassert);
    steps.pop_back();
    for (RestoreStep s : steps)
        EXPECT_EQ(s, RestoreStep::Wait);
    const ShownFacts shown{.visible = true, .exposed = true, .minimised = false, .active = true};
    EXPECT_EQ(NextRestoreStep(progress, shown), RestoreStep::Done);
}

TEST(WindowRestore, AShownWindowIsDoneWithoutTheFocusAfterAWhile) {
    RestoreProgress progress;
    const ShownFacts unfocused{.visible = true, .exposed = true, .minimised = false};
    int waits = 0;
    while (NextRestoreStep(progress, unfocused) == RestoreStep::Wait)
        ++waits;
    EXPECT_EQ(waits, kRestoreReassertEvery);
}

TEST(WindowRestore, AWindowThatNeverComesGivesUpSoTheIconStays) {
    RestoreProgress progress;
    const ShownFacts withdrawn{};
    RestoreStep step = RestoreStep::Wait;
    int reasserts = 0;
    int checks = 0;
    while ((step = NextRestoreStep(progress, withdrawn)) != RestoreStep::GiveUp && checks < 1000) {
        reasserts += step == RestoreStep::Reassert;
        ++checks;
    }
    EXPECT_EQ(step, RestoreStep::GiveUp);
    EXPECT_EQ(checks, kRestoreChecks);
    EXPECT_EQ(reasserts, kRestoreChecks / kRestoreReassertEvery);
}

}  // namespace
}  // namespace pelorix
