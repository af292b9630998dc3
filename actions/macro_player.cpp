#include "actions/macro_player.h"

#include <chrono>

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
    Clock::TimePoint deadline = clock.Now();
    for (int r = 0; r < repetitions; ++r) {
        for (int j = 0; j < macro.eventCount; ++j) {
            const MacroEvent& step = macro.events[static_cast<std::size_t>(j)];
            InjectMacroStep(step, injector);
            // A late wake-up shortens the next pause rather than shifting the rest.
            const Clock::TimePoint now = clock.Now();
            if (now - deadline > kMaxCatchUp)
                deadline = now;
            deadline += std::chrono::milliseconds(step.delay);
            if (step.delay > 0)
                clock.SleepUntil(deadline);
            if (events.stopRequested())
                return;
        }
        if (events.stopRequested())
            return;
    }
}

}  // namespace pelorix
