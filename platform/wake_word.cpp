#include "platform/wake_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace pelorix {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void WakeWord::Wait(std::uint32_t seen) {
    waiters_.fetch_add(1);
    // The kernel compares the count with seen before it sleeps, so a WakeAll
    // between this check and the sleep makes the call return at once.
    if (count_.load() == seen)
        ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&count_), FUTEX_WAIT_PRIVATE, seen,
                  nullptr, nullptr, 0);
    waiters_.fetch_sub(1);
}

void WakeWord::WakeAll() {
    count_.fetch_add(1);
    if (waiters_.load() != 0)
        ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&count_), FUTEX_WAKE_PRIVATE, INT_MAX,
                  nullptr, nullptr, 0);
}

}  // namespace pelorix
