#pragma once
// Time for the executor: real in the program, simulated in tests. Every wait
// ends early when a stop is requested, so closing never waits for a pause.

#include <chrono>

#include "device/handshake.h"

namespace pelorix {

class Clock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint Now() = 0;
    // Waits until deadline; false when events asked for a stop first (or had).
    virtual bool SleepUntil(TimePoint deadline, const ButtonEvents& events) = 0;
};

class SteadyClock : public Clock {
  public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    bool SleepUntil(TimePoint deadline, const ButtonEvents& events) override {
        return !events.WaitForStop(deadline);
    }
};

}  // namespace pelorix
