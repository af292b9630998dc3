// Arbitrary input reports through the listener's rules: whatever the mouse
// sends, at most one event is latched, it is a press code, the confirmation
// only ever sets driverReady, and a stop is only requested while the rules
// allow one.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "device/handshake.h"
#include "device/input_listener.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    pelorix::HandshakeState handshake;
    handshake.driverReady = (data[0] & 1) != 0;
    std::atomic<int> mode{data[0] >> 1};
    pelorix::ButtonEvents events;
    int invalidations = 0;
    pelorix::InputReportListener listener(handshake, events, mode,
                                          {[&] { ++invalidations; }, nullptr});
    // Reports follow as [length][bytes...].
    std::size_t at = 1;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        const bool readyBefore = handshake.driverReady.load();
        const bool pendingBefore = events.eventPending();
        const std::uint8_t codeBefore = events.pendingEventCode();
        listener.ProcessReport(data + at + 1, length);
        Check(!readyBefore || handshake.driverReady.load());
        if (events.eventPending()) {
            Check(events.pendingEventCode() >= 241);
            if (pendingBefore)
                Check(events.pendingEventCode() == codeBefore);
        }
        if (!readyBefore)
            Check(!events.eventPending() || pendingBefore);
        at += 1 + length;
    }
    Check(invalidations <= 1);
    return 0;
}
