/*
 * Steps the LED preview by hand, without a thread or real waiting, and compares the colour shown
 * and the delay asked for at each step. Preview claims the running flag, sets up the cursor and
 * then feeds StepLedPreview a level and an applied lighting mode; Shown turns the resulting
 * UiState into a colour name. The cursor and the UiState carry the progress from step to step, so
 * consecutive runs on one Preview continue where the last one stopped.
 */
#include "ui/led_preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pelorix {
namespace {

using std::chrono::milliseconds;

// What the preview area shows.
std::string Shown(const UiState& ui) {
    // The stored colour is the level itself, 0 for blue up to 3 for purple. The dark flag hides it
    // behind gray without changing it.
    static const char* const kColours[] = {"blue", "pink", "red", "purple"};
    return ui.ledPreviewDark ? "gray" : kColours[ui.ledPreviewColor.load()];
}

struct Phase {
    std::string shown;
    milliseconds delay;
    friend bool operator==(const Phase&, const Phase&) = default;
};

// With this a failed comparison prints its phases as text, such as "pink 800ms".
std::ostream& operator<<(std::ostream& out, const Phase& p) {
    return out << p.shown << " " << p.delay.count() << "ms";
}

// A preview started on the colour page.
struct Preview {
    explicit Preview(int level) {
        ui.page = Page::Color;
        EXPECT_TRUE(ui.TryStartLedPreview());
        cursor = BeginLedPreview(ui, level);
    }
    // Every step here must return a delay. If the preview ends early, the failure is noted and the
    // phase gets 0 ms, so the list keeps its length.
    std::vector<Phase> Run(int steps, int level, int appliedLed) {
        std::vector<Phase> phases;
        for (int i = 0; i < steps; ++i) {
            const auto delay = StepLedPreview(ui, cursor, level, appliedLed);
            EXPECT_TRUE(delay.has_value());
            phases.push_back({Shown(ui), delay.value_or(milliseconds(0))});
        }
        return phases;
    }
    UiState ui;
    LedPreviewCursor cursor;
};

std::vector<Phase> Cycle(std::vector<std::string> shown, milliseconds period) {
    std::vector<Phase> phases;
    for (auto& s : shown)
        phases.push_back({std::move(s), period});
    return phases;
}

TEST(LedPreviewTest, CyclesThroughTheColoursWithGrayBetween) {
    const std::vector<std::string> sequence = {"gray",   "pink", "gray", "red",  "gray",
                                               "purple", "gray", "blue", "gray", "pink"};
    struct Case {
        int appliedLed;
        milliseconds period;
    };
    // Mode 1 steps every 800 ms and mode 0 every 1200 ms through the same sequence. Ten steps pass
    // one full round of eight and reach pink again.
    for (const Case c : {Case{1, milliseconds(800)}, Case{0, milliseconds(1200)}}) {
        SCOPED_TRACE(c.appliedLed);
        Preview preview(0);
        EXPECT_EQ(Shown(preview.ui), "blue");  // the level's colour before the first step
        EXPECT_EQ(preview.Run(10, 0, c.appliedLed), Cycle(sequence, c.period));
    }
}

TEST(LedPreviewTest, LevelChangeShowsItsColourAndHolds) {
    Preview preview(0);
    preview.Run(3, 0, 1);  // gray, pink, gray (red next)
    const std::vector<Phase> expected = {
        {"purple", milliseconds(2000)},  // level 3
        {"purple", milliseconds(800)},   // the period after the hold
        {"gray", milliseconds(800)},
        {"blue", milliseconds(800)},
    };
    EXPECT_EQ(preview.Run(4, 3, 1), expected);

    // Leaving the page during the hold ends the preview only after it.
    Preview left(0);
    EXPECT_EQ(left.Run(1, 2, 1), (std::vector<Phase>{{"red", milliseconds(2000)}}));
    left.ui.page = Page::Main;
    // The step that ends the hold still returns the normal period although the page has changed;
    // the step after it notices and returns nothing.
    EXPECT_EQ(StepLedPreview(left.ui, left.cursor, 2, 1), milliseconds(800));
    EXPECT_EQ(StepLedPreview(left.ui, left.cursor, 2, 1), std::nullopt);
}

TEST(LedPreviewTest, SteadyAndUnlitModesFollowTheLevel) {
    Preview steady(1);
    EXPECT_EQ(steady.Run(3, 1, 2), Cycle({"pink", "pink", "pink"}, milliseconds(1200)));
    EXPECT_EQ(steady.Run(1, 3, 2), Cycle({"purple"}, milliseconds(1200)));  // no hold
    EXPECT_EQ(steady.Run(2, 3, 3), Cycle({"gray", "gray"}, milliseconds(1200)));
    // Mode 3 shows gray, yet the level's colour stays stored underneath.
    EXPECT_EQ(steady.ui.ledPreviewColor.load(), 3);
    // Back to cycling: the level differs from the one the cycle started from.
    EXPECT_EQ(steady.Run(1, 3, 1), (std::vector<Phase>{{"purple", milliseconds(2000)}}));
}

TEST(LedPreviewTest, EndsOffTheColourPageKeepingWhatItShowed) {
    Preview preview(0);
    preview.Run(2, 0, 1);
    preview.ui.page = Page::Advanced;
    EXPECT_EQ(StepLedPreview(preview.ui, preview.cursor, 0, 1), std::nullopt);
    EXPECT_FALSE(preview.ui.ledPreviewRunning);
    EXPECT_EQ(Shown(preview.ui), "pink");
    // Now a new preview may start.
    EXPECT_TRUE(preview.ui.TryStartLedPreview());
}

}  // namespace
}  // namespace pelorix
