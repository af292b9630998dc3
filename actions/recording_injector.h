#pragma once
// A backend for tests: keeps the lines the log backend would write, each with
// the time it arrived, and lets a test wait for them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "actions/clock.h"
#include "actions/injector.h"
#include "actions/log_injector.h"

namespace pelorix {

class RecordingInjector : public InputInjector, public ShellLauncher {
  public:
    struct Entry {
        std::string line;
        Clock::TimePoint at;
    };

    // Times come from clock (a test's simulated clock), or the steady clock.
    explicit RecordingInjector(Clock* clock = nullptr) : clock_(clock) {}

    void Key(int vk, bool down) override { Add(KeyEventLine(vk, down)); }
    void Button(MouseButton button, bool down) override { Add(ButtonEventLine(button, down)); }
    void Open(const std::string& target) override { Add(OpenLine(target)); }
    void Lock() override { Add(LockLine()); }
    void StartCalculator() override { Add(StartCalculatorLine()); }
    void StartTerminal() override { Add(StartTerminalLine()); }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> lines;
        lines.reserve(entries_.size());
        for (const Entry& e : entries_) {
            lines.push_back(e.line);
        }
        return lines;
    }

    std::vector<Entry> Entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

    void Clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

    // Waits until at least count lines are there; false if timeout passed
    // first. Real time, whatever clock stamps the entries.
    bool WaitForLines(std::size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return entries_.size() >= count; });
    }

  private:
    void Add(std::string line) {
        const Clock::TimePoint at =
            clock_ != nullptr ? clock_->Now() : std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex_);
            entries_.push_back({std::move(line), at});
        }
        changed_.notify_all();
    }

    Clock* clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Entry> entries_;
};

}  // namespace pelorix
