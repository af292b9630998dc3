/*
 * Toggles the status blink flag until the upload is confirmed, page 0 is left or the sleep hook
 * returns false.
 */
#include "device/blink.h"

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
    // Cleared last, so TryStartBlink cannot admit a second blink while this one still writes
    // statusBlinkOn.
    handshake.blinkThreadRunning.store(false);
}

}  // namespace pelorix
