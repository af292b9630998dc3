#include "device/handshake.h"

namespace pelorix {

bool ButtonEvents::Latch(std::uint8_t code) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (eventPending_.load())
            return false;
        // A stop request that came while nothing was being handled is discarded.
        stopRequested_.store(false);
        // The code is written before the flag, so a reader that sees the flag sees the code.
        pendingEventCode_.store(code);
        eventPending_.store(true);
    }
    wake_.notify_all();
    eventWake_.WakeAll();
    return true;
}

void ButtonEvents::RequestStop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopRequested_.store(true);
    }
    wake_.notify_all();
}

bool ButtonEvents::WaitForStop(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return wake_.wait_until(lock, deadline, [this] { return stopRequested_.load(); });
}

std::optional<std::uint8_t> ButtonEvents::WaitForEvent(
    std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_until(lock, deadline, [this] { return eventPending_.load() || shutdown_.load(); });
    if (!eventPending_.load())
        return std::nullopt;
    return pendingEventCode_.load();
}

std::optional<std::uint8_t> ButtonEvents::WaitForEvent() {
    for (;;) {
        const std::uint32_t seen = eventWake_.Current();
        if (eventPending_.load() || shutdown_.load())
            break;
        eventWake_.Wait(seen);
    }
    if (!eventPending_.load())
        return std::nullopt;
    return pendingEventCode_.load();
}

void ButtonEvents::FinishEvent() {
    std::lock_guard<std::mutex> guard(mutex_);
    stopRequested_.store(false);
    eventPending_.store(false);
}

void ButtonEvents::Shutdown() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        shutdown_.store(true);
        // A playing macro ends at its next check.
        stopRequested_.store(true);
    }
    wake_.notify_all();
    eventWake_.WakeAll();
}

void ButtonEvents::Reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    eventPending_.store(false);
    stopRequested_.store(false);
}

}  // namespace pelorix
