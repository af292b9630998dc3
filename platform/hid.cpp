#include "platform/hid.h"

namespace pelorix {

namespace {
// Only handles that cannot wait on the waker use the default; this is how
// late their wait ends.
constexpr int kWakeCheckMs = 50;
}  // namespace

int HidHandle::ReadInputReportUntilWoken(std::uint8_t* buffer, std::size_t length,
                                         WakeHandle wake) {
    while (!IsWakeSet(wake)) {
        const int n = ReadInputReport(buffer, length, kWakeCheckMs);
        if (n != 0)
            return n;
    }
    return 0;
}

int HidHandle::ReadInputReportBlocking(std::uint8_t*, std::size_t) {
    return kReadBlockingUnsupported;
}

}  // namespace pelorix
