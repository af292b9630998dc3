// The wake word on Windows: WaitOnAddress and WakeByAddressAll, which compare
// and sleep in one step like the futex.
#include <windows.h>

#include "platform/wake_word.h"

namespace pelorix {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void WakeWord::Wait(std::uint32_t seen) {
    waiters_.fetch_add(1);
    if (count_.load() == seen) {
        WaitOnAddress(reinterpret_cast<volatile void*>(&count_), &seen, sizeof seen, INFINITE);
    }
    waiters_.fetch_sub(1);
}

void WakeWord::WakeAll() {
    count_.fetch_add(1);
    if (waiters_.load() != 0)
        WakeByAddressAll(reinterpret_cast<void*>(&count_));
}

}  // namespace pelorix
