#include "platform/waker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace pelorix {

Waker::Waker() : handle_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waker::~Waker() {
    if (handle_ >= 0)
        close(handle_);
}

void Waker::Set() {
    const std::uint64_t one = 1;
    if (write(handle_, &one, sizeof one) < 0) {
        // Only an overflowing counter fails, and one write never overflows it.
    }
}

void Waker::Clear() {
    std::uint64_t count = 0;
    while (read(handle_, &count, sizeof count) > 0) {
    }
}

bool IsWakeSet(WakeHandle handle) {
    pollfd p{handle, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace pelorix
