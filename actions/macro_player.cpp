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
    MacroPlayback playback(macro, macroMode, injector, clock);
    playback.Begin();
    playback.Finish(events);
}

MacroPlayback::MacroPlayback(const MacroSlot& macro, int macroMode, InputInjector& injector,
                             Clock& clock)
    : macro_(macro),
      repetitions_(MacroRepetitions(macro, macroMode)),
      injector_(injector),
      clock_(clock) {}

void MacroPlayback::Begin() {
    if (begun_)
        return;
    deadline_ = clock_.Now();
    if (repetitions_ <= 0 || macro_.eventCount == 0)
        return;
    begun_ = true;
    InjectCurrent();
}

void MacroPlayback::Finish(const ButtonEvents& events) {
    Begin();
    if (begun_) {
        while (WaitPause(events) && Advance())
            InjectCurrent();
    }
    // A stop may come between a press and its release, and a macro may press
    // what it never releases: nothing stays down after its playback.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it)
        InjectMacroStep(MacroEvent{*it, static_cast<std::uint8_t>(kActionRelease), 0}, injector_);
    held_.clear();
}

void MacroPlayback::InjectCurrent() {
    const MacroEvent& step = macro_.events[static_cast<std::size_t>(step_)];
    InjectMacroStep(step, injector_);
    if (step.action != kActionPress && step.action != kActionRelease)
        return;
    // Every code from the middle button's on is the middle button.
    const std::uint8_t code = step.keyCode >= kMiddleMouseKey ? kMiddleMouseKey : step.keyCode;
    const auto at = std::find(held_.begin(), held_.end(), code);
    if (step.action == kActionPress && at == held_.end())
        held_.push_back(code);
    else if (step.action == kActionRelease && at != held_.end())
        held_.erase(at);
}

bool MacroPlayback::WaitPause(const ButtonEvents& events) {
    const MacroEvent& step = macro_.events[static_cast<std::size_t>(step_)];
    // A late wake-up shortens the next pause rather than shifting the rest.
    const Clock::TimePoint now = clock_.Now();
    if (now - deadline_ > kMaxCatchUp)
        deadline_ = now;
    deadline_ += std::chrono::milliseconds(step.delay);
    const bool slept = step.delay <= 0 || clock_.SleepUntil(deadline_, events);
    return slept && !events.stopRequested();
}

bool MacroPlayback::Advance() {
    if (++step_ < macro_.eventCount)
        return true;
    step_ = 0;
    return ++repetition_ < repetitions_;
}

}  // namespace pelorix
