/*
 * Flips statusBlinkOn once per half period, in RunBlink's own loop or one flip per BlinkStep call,
 * until a check finds another page or driverReady set.
 */
#include "ui/status_blink.h"

namespace pelorix {

void RunBlink(HandshakeState& handshake, const BlinkHooks& hooks) {
    bool running = hooks.page() == 0;
    while (running && !handshake.driverReady.load()) {
        for (int i = 0; i < kBlinkPhasesPerCheck && running; ++i) {
            handshake.statusBlinkOn.store(!handshake.statusBlinkOn.load());
            hooks.invalidate();
            running = hooks.sleep(kBlinkHalfPeriod);
        }
        running = running && hooks.page() == 0;
    }
    handshake.statusBlinkOn.store(true);
    // Released last: once this is false another blink may start, and a later store to
    // statusBlinkOn would disturb its phase.
    handshake.blinkThreadRunning.store(false);
}

std::optional<std::chrono::milliseconds> BlinkStep(HandshakeState& handshake, int page,
                                                   BlinkCursor& cursor) {
    // The page and the confirmation are looked at only between rounds, as
    // the thread does.
    if (cursor.phase == 0 && (page != 0 || handshake.driverReady.load())) {
        handshake.statusBlinkOn.store(true);
        handshake.blinkThreadRunning.store(false);
        return std::nullopt;
    }
    handshake.statusBlinkOn.store(!handshake.statusBlinkOn.load());
    // Counts 0 to 5 and wraps, so the page is looked at every sixth call.
    cursor.phase = (cursor.phase + 1) % kBlinkPhasesPerCheck;
    return kBlinkHalfPeriod;
}

}  // namespace pelorix
