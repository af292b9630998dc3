#pragma once
// The LED colour preview of the colour page as a step function, for a timer
// on the user-interface thread: while the lighting cycles, a colour shows for
// one period, then the unlit picture, then the next colour (blue, pink, red,
// purple); a DPI level change shows that level's colour and holds it.

#include <chrono>
#include <optional>

#include "ui/ui_state.h"

namespace pelorix {

inline constexpr std::chrono::milliseconds kLedFastPeriod{800};  // appliedLed 1
inline constexpr std::chrono::milliseconds kLedSlowPeriod{1200};
inline constexpr std::chrono::milliseconds kLedLevelHold{2000};

// What the preview remembers between steps.
struct LedPreviewCursor {
    int shownLevel = 0;    // the DPI level whose colour the cycle started from
    bool holding = false;  // a level change is being held
};

// Begins a preview whose ledPreviewRunning the caller has taken
// (UiState::TryStartLedPreview): shows the colour of dpiLevel. Call
// StepLedPreview at once afterwards.
LedPreviewCursor BeginLedPreview(UiState& ui, int dpiLevel);

// One step with the current DPI level and the lighting value of the last
// upload. When it returns a delay, repaint the whole window now and step again
// after the delay; nothing means the page is no longer the colour page: the
// preview has then ended and given back ledPreviewRunning.
std::optional<std::chrono::milliseconds> StepLedPreview(UiState& ui, LedPreviewCursor& cursor,
                                                        int dpiLevel, int appliedLed);

}  // namespace pelorix
