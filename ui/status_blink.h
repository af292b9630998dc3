#pragma once
// The blinking slot number of the status line while an upload waits for the
// mouse's confirmation: half a second on, half a second off, checked against
// the page and the confirmation every three seconds. The caller owns
// blinkThreadRunning (HandshakeState::TryStartBlink) before running it; the
// blink gives it back as its last action and leaves the number visible.

#include <chrono>
#include <functional>
#include <optional>

#include "device/handshake.h"

namespace pelorix {

struct BlinkHooks {
    std::function<int()> page;         // the page shown; the blink runs on page 0 only
    std::function<void()> invalidate;  // repaint the status line
    // Sleeps for the given time; false when the program is ending.
    std::function<bool(std::chrono::milliseconds)> sleep;
};

inline constexpr std::chrono::milliseconds kBlinkHalfPeriod{500};
inline constexpr int kBlinkPhasesPerCheck = 6;

void RunBlink(HandshakeState& handshake, const BlinkHooks& hooks);

// The same blink driven by a timer instead of a thread. Call BlinkStep once
// when the blink has been taken and again after each delay it returns,
// repainting the status line after each call that returns one; nothing means
// the blink has ended and given back blinkThreadRunning.
struct BlinkCursor {
    int phase = 0;  // half periods done in the current three-second round
};
std::optional<std::chrono::milliseconds> BlinkStep(HandshakeState& handshake, int page,
                                                   BlinkCursor& cursor);

}  // namespace pelorix
