/*
 * Passes one button event at a time from the latching thread to the executor. Latch sets
 * eventPending_, which turns away further events, and offers the code to the immediate handler;
 * what that leaves is marked by handedOver_ for WaitForEvent. The executor must call FinishEvent
 * afterwards, or no later event is accepted.
 */
#include "device/handshake.h"

namespace pelorix {

bool ButtonEvents::Latch(std::uint8_t code) {
    bool immediate = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (eventPending_.load())
            return false;
        // A stop request that came while nothing was being handled is discarded.
        stopRequested_.store(false);
        // The code is written before the flags, so a reader that sees a flag sees the code.
        pendingEventCode_.store(code);
        immediate = immediate_ && !shutdown_.load();
        // Set under the same lock that read immediate_, so SetImmediateHandler cannot replace the
        // handler between this point and the call.
        immediateRunning_ = immediate;
        handedOver_.store(!immediate);
        eventPending_.store(true);
    }
    if (immediate) {
        // Called outside the lock: SetImmediateHandler waits for immediateRunning_.
        const bool done = immediate_(code);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            immediateRunning_ = false;
            if (done) {
                stopRequested_.store(false);
                eventPending_.store(false);
            } else {
                // eventPending_ and any stop request made meanwhile stay set, so the executor sees
                // that stop.
                handedOver_.store(true);
            }
        }
        immediateDone_.notify_all();
        if (done)
            return true;
    }
    wake_.notify_all();
    eventWake_.WakeAll();
    return true;
}

void ButtonEvents::SetImmediateHandler(ImmediateHandler handler) {
    std::unique_lock<std::mutex> lock(mutex_);
    immediateDone_.wait(lock, [this] { return !immediateRunning_; });
    immediate_ = std::move(handler);
}

void ButtonEvents::RequestStop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Changed under the mutex so that a waiter between its check and its sleep cannot miss the
        // notification.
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
    wake_.wait_until(lock, deadline, [this] { return handedOver_.load() || shutdown_.load(); });
    // An event already handed over is still returned after Shutdown.
    if (!handedOver_.load())
        return std::nullopt;
    return pendingEventCode_.load();
}

std::optional<std::uint8_t> ButtonEvents::WaitForEvent() {
    for (;;) {
        // Taken before the flags are checked, so a wake that falls between the check and Wait
        // shows as a changed value.
        const std::uint32_t seen = eventWake_.Current();
        if (handedOver_.load() || shutdown_.load())
            break;
        eventWake_.Wait(seen);
    }
    if (!handedOver_.load())
        return std::nullopt;
    return pendingEventCode_.load();
}

void ButtonEvents::FinishEvent() {
    std::lock_guard<std::mutex> guard(mutex_);
    stopRequested_.store(false);
    handedOver_.store(false);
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

// Leaves shutdown_ set; a shut-down object stays so.
void ButtonEvents::Reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    handedOver_.store(false);
    eventPending_.store(false);
    stopRequested_.store(false);
}

}  // namespace pelorix
