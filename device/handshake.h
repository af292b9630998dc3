#pragma once
// The upload handshake and the button-event flags shared by the user-interface
// thread, the input-report listener and the executor. Every flag has one
// setting side and one clearing side; all of them are atomics.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/wake_word.h"

namespace pelorix {

struct HandshakeState {
    // The mouse has confirmed the last upload (or none needed confirming).
    std::atomic<bool> driverReady{true};
    // First slot (1 ... 6) with a PC-side function in the waiting upload.
    std::atomic<int> startButtonSlot{0};
    // Phase of the blinking slot number in the status line.
    std::atomic<bool> statusBlinkOn{false};
    // Set when an upload has started a blink for the current wait.
    std::atomic<bool> blinkStarted{false};
    // At most one blink runs: starters take this with TryStartBlink.
    std::atomic<bool> blinkThreadRunning{false};

    // Test-and-set of blinkThreadRunning as one step: true when the caller
    // now owns the one running blink and must start it.
    bool TryStartBlink() { return !blinkThreadRunning.exchange(true); }
};

// The latched button event handed from the listener to the executor: at most
// one event at a time, no queue. The listener wakes the executor instead of
// the executor polling for it.
//
// Waking a second thread costs more than a key press takes (a context switch,
// dear on a virtual machine), so the latching thread itself may perform a
// function, or the part of it that needs no waiting: the immediate handler.
// It runs only for a latched event, so the one-event-at-a-time rule holds for
// both threads; what it leaves (all of the event, or the rest of what it
// began) goes to the executor, and the event stays latched until the
// executor has finished it.
class ButtonEvents {
  public:
    // Performs the event with the given code at once and returns true, or
    // returns false to leave it, or the rest of it, to the executor.
    using ImmediateHandler = std::function<bool(std::uint8_t code)>;

    // Listener side. Latches code when no event is pending; false when an
    // earlier event is still being handled. A stop request left from the idle
    // time before is dropped with the latch. The immediate handler, if any
    // and not shut down, is offered the event on the calling thread first
    // (the event is finished when it returns true); otherwise the executor
    // is woken.
    bool Latch(std::uint8_t code);
    void RequestStop();

    // Sets (or with an empty one clears) the immediate handler. Waits for a
    // handler still running on the listener's thread, so once it returns the
    // old handler is neither running nor called again.
    void SetImmediateHandler(ImmediateHandler handler);

    // Executor side. Waits until an event is handed to it or the deadline
    // passes (or Shutdown is called); the pending code, or nothing.
    std::optional<std::uint8_t> WaitForEvent(std::chrono::steady_clock::time_point deadline);
    std::optional<std::uint8_t> WaitForEvent();
    // Clears the latch and any stop request once the event's function has finished.
    void FinishEvent();
    bool stopRequested() const { return stopRequested_.load(); }
    // Waits until a stop is requested (or Shutdown) or the deadline passes;
    // true when stopped. Pauses of a playing macro wait here.
    bool WaitForStop(std::chrono::steady_clock::time_point deadline) const;
    bool eventPending() const { return eventPending_.load(); }
    std::uint8_t pendingEventCode() const { return pendingEventCode_.load(); }

    // Wakes every waiter for good and stops a playing macro (the program ends).
    // No immediate handler starts after it.
    void Shutdown();
    bool isShutDown() const { return shutdown_.load(); }

    // Clears both flags (start-up).
    void Reset();

  private:
    // An event is latched and not finished (by either thread).
    std::atomic<bool> eventPending_{false};
    // ... and it is the executor's to perform.
    std::atomic<bool> handedOver_{false};
    std::atomic<std::uint8_t> pendingEventCode_{0};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> shutdown_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    // The executor's untimed wait for an event sleeps on this one.
    WakeWord eventWake_;
    ImmediateHandler immediate_;
    // The listener is inside immediate_; it is not changed meanwhile.
    bool immediateRunning_ = false;
    std::condition_variable immediateDone_;
};

}  // namespace pelorix
