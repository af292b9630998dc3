#pragma once
// A wake-up for one idle waiter without a mutex: a counter the waiter sleeps
// on in the kernel (futex) and a notifier bumps. A condition variable's waiter
// has to take its mutex again on waking, and glibc takes it as contended, so
// each hand-off costs one more system call; this keeps the executor's wake-up
// to the one futex call the listener makes, and none when nobody sleeps.

#include <atomic>
#include <cstdint>

namespace pelorix {

class WakeWord {
  public:
    // The count to pass to Wait, read before checking the condition waited for.
    std::uint32_t Current() const { return count_.load(); }
    // Sleeps unless WakeAll was called since seen was read (spurious returns possible).
    void Wait(std::uint32_t seen);
    // Ends every Wait whose seen was read before this call.
    void WakeAll();

  private:
    std::atomic<std::uint32_t> count_{0};
    std::atomic<std::uint32_t> waiters_{0};
};

}  // namespace pelorix
