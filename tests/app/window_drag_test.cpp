// The background drag that moves the window: when the window manager is
// asked to move, and when a move asked for is taken back.

#include "app/window/window_drag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorix {
namespace {

// Each case replays its steps on a fresh drag with a distance of 10 and compares what the two
// callbacks recorded. A move of (3, 4) from the press is still short of that distance, while (100,
// 100) is well past it but starts nothing once a move with the button up has come between.
TEST(WindowDragTest, TheMoveStartsPastTheDragDistanceAndALateReleaseCancelsIt) {
    struct Step {
        enum Kind { Press, Move, MoveUp, Release } kind;
        // Release steps leave this out, as Released() takes no position.
        QPoint at{};
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Order and repeats count: two moves in one drag must still give a single "start".
        std::vector<std::string> calls;  // what the window manager was told
    };
    const Case cases[] = {
        {"a click", {{Step::Press, {100, 100}}, {Step::Release}}, {}},
        {"a jitter short of the distance",
         {{Step::Press, {100, 100}}, {Step::Move, {103, 104}}, {Step::Release}},
         {}},
        {"a drag, the release reaching the window",
         {{Step::Press, {100, 100}},
          {Step::Move, {106, 104}},
          {Step::Move, {140, 120}},
          {Step::Release}},
         {"start", "cancel"}},
        {"a drag whose release the window manager took",
         {{Step::Press, {100, 100}}, {Step::Move, {90, 90}}, {Step::Press, {300, 300}}},
         {"start"}},
        {"moves with the button up after the release went elsewhere",
         {{Step::Press, {100, 100}}, {Step::MoveUp, {100, 100}}, {Step::Move, {200, 200}}},
         {}},
        {"no press on the background", {{Step::Move, {200, 200}}, {Step::Release}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the drag, whose callbacks hold a reference to it.
        std::vector<std::string> calls;
        WindowDrag drag({[&] {
                             calls.push_back("start");
                             // True means the window manager took the move, so a later release has
                             // something to cancel.
                             return true;
                         },
                         [&] { calls.push_back("cancel"); }},
                        10);
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case Step::Press:
                    drag.Pressed(s.at);
                    break;
                case Step::Move:
                    drag.Moved(s.at, true);
                    break;
                case Step::MoveUp:
                    // The false says the button is no longer held during this move.
                    drag.Moved(s.at, false);
                    break;
                case Step::Release:
                    drag.Released();
                    break;
            }
        }
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(WindowDragTest, AMoveTheWindowManagerRefusedIsNotCancelled) {
    int cancels = 0;
    WindowDrag drag({[] { return false; }, [&] { ++cancels; }}, 4);
    drag.Pressed({0, 0});
    // 20 is past the distance of 4, so the start callback is asked and refuses.
    drag.Moved({20, 0}, true);
    // A refused start must not count as asked, or the release below would cancel a move that never
    // began.
    EXPECT_FALSE(drag.moveAsked());
    drag.Released();
    EXPECT_EQ(cancels, 0);
}

}  // namespace
}  // namespace pelorix
