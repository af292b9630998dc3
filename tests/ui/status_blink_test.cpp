/*
 * Runs the status blink against a scripted page and mouse confirmation, with no real waiting. The
 * first test drives RunBlink through hooks whose sleep only counts half periods and changes the
 * state at a chosen count. The second plays the same kind of script through RunBlink and then
 * through repeated BlinkStep calls, and requires equal counts and the same final state.
 */
#include "ui/status_blink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace pelorix {
namespace {

using std::chrono::milliseconds;

TEST(BlinkTest, BlinksWhileWaitingOnTheMainPageAndLeavesTheNumberVisible) {
    struct Case {
        const char* name;
        int page;
        // Zero sets driverReady before the blink starts; the sleep hook counts from 1, so it never
        // matches zero.
        int confirmAfterSleeps;  // the mouse confirms after this many half periods
        int expectedSleeps;
    };
    // The end conditions count only between rounds of six half periods (6 x 500 ms = 3 s). A
    // confirmation at sleep 7 falls in the second round, so the blink runs on to sleep 12.
    const Case cases[] = {
        {"another page: ends at once", 1, 100, 0},
        {"already confirmed: ends at once", 0, 0, 0},
        {"confirmation is noticed at the next three-second check", 0, 7, 12},
        {"page left during a round: ends after that round", 0, 100, 6},
    };
    for (const auto& c : cases) {
        HandshakeState handshake;
        handshake.driverReady = c.confirmAfterSleeps == 0;
        handshake.blinkThreadRunning = true;
        int sleeps = 0;
        int page = c.page;
        BlinkHooks hooks;
        hooks.page = [&] { return page; };
        hooks.invalidate = [] {};
        hooks.sleep = [&](std::chrono::milliseconds d) {
            EXPECT_EQ(d, std::chrono::milliseconds(500));
            ++sleeps;
            if (sleeps == c.confirmAfterSleeps)
                handshake.driverReady = true;
            // This case is picked by the start of its name, so rewording the name would stop the
            // page from changing.
            if (std::string(c.name).find("page left") == 0 && sleeps == 3)
                page = 2;
            // Returning false at the 50th sleep keeps a blink that misses its end condition from
            // looping forever.
            return sleeps < 50;
        };
        RunBlink(handshake, hooks);
        EXPECT_EQ(sleeps, c.expectedSleeps) << c.name;
        EXPECT_TRUE(handshake.statusBlinkOn) << c.name;
        EXPECT_FALSE(handshake.blinkThreadRunning) << c.name;
    }
}

// The timer-driven blink ends where the thread does and blinks as often.
TEST(BlinkStepTest, MatchesTheBlinkThread) {
    struct Case {
        const char* name;
        int page;
        int confirmAfter;    // half periods before the mouse confirms; 0: confirmed already
        int leavePageAfter;  // 0: stays
    };
    // Confirming at 6 tests the boundary: the check right after the first round should already see
    // it, while 7 costs a whole second round.
    const Case cases[] = {
        {"another page", 1, 100, 0},
        {"already confirmed", 0, 0, 0},
        {"confirmed during the second round", 0, 7, 0},
        {"confirmed at a round's end", 0, 6, 0},
        {"page left during a round", 0, 100, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both runs call this after counting a half period, so changes land at the same point in
        // each.
        auto scenario = [&](int halfPeriods, HandshakeState& handshake, int& page) {
            if (halfPeriods == c.confirmAfter)
                handshake.driverReady = true;
            if (halfPeriods == c.leavePageAfter)
                page = 2;
        };

        HandshakeState threaded;
        threaded.driverReady = c.confirmAfter == 0;
        threaded.blinkThreadRunning = true;
        int threadPage = c.page;
        int threadSleeps = 0;
        BlinkHooks hooks;
        hooks.page = [&] { return threadPage; };
        hooks.invalidate = [] {};
        hooks.sleep = [&](milliseconds) {
            scenario(++threadSleeps, threaded, threadPage);
            return threadSleeps < 50;
        };
        RunBlink(threaded, hooks);

        HandshakeState timed;
        timed.driverReady = c.confirmAfter == 0;
        ASSERT_TRUE(timed.TryStartBlink());
        int timerPage = c.page;
        int delays = 0;
        BlinkCursor cursor;
        bool phase = timed.statusBlinkOn;
        while (const auto delay = BlinkStep(timed, timerPage, cursor)) {
            EXPECT_EQ(*delay, kBlinkHalfPeriod);
            // Every step that asks for another delay must have flipped the visible state.
            EXPECT_NE(timed.statusBlinkOn.load(), phase);
            phase = timed.statusBlinkOn;
            scenario(++delays, timed, timerPage);
            ASSERT_LT(delays, 50);
        }
        EXPECT_EQ(delays, threadSleeps);
        EXPECT_TRUE(timed.statusBlinkOn);
        EXPECT_FALSE(timed.blinkThreadRunning);
    }
}

}  // namespace
}  // namespace pelorix
