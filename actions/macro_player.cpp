#include "actions/macro_player.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace pelorix {

namespace {
constexpr int kFirstMouseCode = 240;
// Lateness beyond this (a suspended machine, a stalled thread) is not caught up
// by playing the following steps without their pauses.
constexpr auto kMaxCatchUp = std::chrono::milliseconds(250);
}  // namespace

int MacroRepetitions(const MacroSlot& macro, int macroMode) {
    if (macroMode != 0)
        return kHeldMacroRepetitions;
    return macro.repeatOn != 0 ? macro.repeatCount : 1;
}

namespace {

// What one playback holds down, so that its end can let go of it.
class HeldByPlayback {
  public:
    void Note(const MacroEvent& step) {
        if (step.action != kActionPress && step.action != kActionRelease)
            return;
        // Every code from the middle button's on is the middle button.
        const std::uint8_t code = step.keyCode >= kMiddleMouseKey ? kMiddleMouseKey : step.keyCode;
        const auto at = std::find(codes_.begin(), codes_.end(), code);
        if (step.action == kActionPress && at == codes_.end())
            codes_.push_back(code);
        else if (step.action == kActionRelease && at != codes_.end())
            codes_.erase(at);
    }
    // Last pressed, first released.
    void ReleaseAll(InputInjector& injector) {
        for (auto it = codes_.rbegin(); it != codes_.rend(); ++it)
            InjectMacroStep(MacroEvent{*it, static_cast<std::uint8_t>(kActionRelease), 0},
                            injector);
        codes_.clear();
    }

  private:
    std::vector<std::uint8_t> codes_;
};

}  // namespace

void InjectMacroStep(const MacroEvent& step, InputInjector& injector) {
    if (step.action != kActionPress && step.action != kActionRelease)
        return;
    const bool down = step.action == kActionPress;
    if (step.keyCode >= kFirstMouseCode) {
        const MouseButton button = step.keyCode == kLeftMouseKey    ? MouseButton::Left
                                   : step.keyCode == kRightMouseKey ? MouseButton::Right
                                                                    : MouseButton::Middle;
        injector.Button(button, down);
    } else {
        injector.Key(step.keyCode, down);
    }
}

void PlayMacro(const MacroSlot& macro, int macroMode, const ButtonEvents& events,
               InputInjector& injector, Clock& clock) {
    const int repetitions = MacroRepetitions(macro, macroMode);
    HeldByPlayback held;
    Clock::TimePoint deadline = clock.Now();
    // Plays the steps until the repetitions are done or a stop comes.
    const auto play = [&] {
        for (int r = 0; r < repetitions; ++r) {
            for (int j = 0; j < macro.eventCount; ++j) {
                const MacroEvent& step = macro.events[static_cast<std::size_t>(j)];
                InjectMacroStep(step, injector);
                held.Note(step);
                // A late wake-up shortens the next pause rather than shifting the rest.
                const Clock::TimePoint now = clock.Now();
                if (now - deadline > kMaxCatchUp)
                    deadline = now;
                deadline += std::chrono::milliseconds(step.delay);
                const bool slept = step.delay <= 0 || clock.SleepUntil(deadline, events);
                if (!slept || events.stopRequested())
                    return;
            }
        }
    };
    play();
    // A stop may come between a press and its release, and a macro may press
    // what it never releases: nothing stays down after its playback.
    held.ReleaseAll(injector);
}

}  // namespace pelorix
