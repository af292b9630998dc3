/*
 * Moves the preview on by one state per call and returns how long that state lasts. UiState holds
 * the shown colour and the unlit flag, the cursor the level and the hold. An appliedLed of 2 keeps
 * the level's colour lit, 3 keeps it unlit, and other values alternate.
 */
#include "ui/led_preview.h"

namespace pelorix {
namespace {

constexpr int kLedColours = 4;

std::chrono::milliseconds PeriodOf(int appliedLed) {
    return appliedLed == 1 ? kLedFastPeriod : kLedSlowPeriod;
}

}  // namespace

LedPreviewCursor BeginLedPreview(UiState& ui, int dpiLevel) {
    ui.ledPreviewColor.store(dpiLevel);
    return LedPreviewCursor{.shownLevel = dpiLevel};
}

std::optional<std::chrono::milliseconds> StepLedPreview(UiState& ui, LedPreviewCursor& cursor,
                                                        int dpiLevel, int appliedLed) {
    // The page is not looked at during a hold: the hold and the period after
    // it are one wait.
    if (cursor.holding) {
        // Changes nothing on screen: the 2000 ms hold is extended by 800 or 1200 ms, so a new
        // level's colour stays for 2800 or 3200 ms.
        cursor.holding = false;
        return PeriodOf(appliedLed);
    }
    if (ui.page.load() != Page::Color) {
        ui.ledPreviewRunning.store(false);
        return std::nullopt;
    }
    if (appliedLed == 3) {
        ui.ledPreviewDark.store(true);
        ui.ledPreviewColor.store(dpiLevel);
    } else if (appliedLed == 2) {
        ui.ledPreviewDark.store(false);
        ui.ledPreviewColor.store(dpiLevel);
    } else if (dpiLevel != cursor.shownLevel) {
        ui.ledPreviewColor.store(dpiLevel);
        ui.ledPreviewDark.store(false);
        cursor.shownLevel = dpiLevel;
        cursor.holding = true;
        return kLedLevelHold;
    } else if (ui.ledPreviewDark.load()) {
        ui.ledPreviewDark.store(false);
    } else {
        ui.ledPreviewDark.store(true);
        const int colour = ui.ledPreviewColor.load();
        // The colour advances while the picture goes dark, so the next lit step shows the new one;
        // after 3 comes 0.
        ui.ledPreviewColor.store(colour >= kLedColours - 1 ? 0 : colour + 1);
    }
    return PeriodOf(appliedLed);
}

}  // namespace pelorix
