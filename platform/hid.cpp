#include "platform/hid.h"

#include <poll.h>

namespace pelorix {

namespace {
// Only handles without a descriptor of their own use the default; this is how
// late their wait ends.
constexpr int kWakeCheckMs = 50;
}  // namespace

bool IsReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

int HidHandle::ReadInputReportUntilWoken(std::uint8_t* buffer, std::size_t length, int wakeFd) {
    while (!IsReadable(wakeFd)) {
        const int n = ReadInputReport(buffer, length, kWakeCheckMs);
        if (n != 0)
            return n;
    }
    return 0;
}

}  // namespace pelorix
