#pragma once
// Plays one macro on the executor's thread: every step injected, then its
// pause. Pauses run against absolute deadlines, so a long macro keeps time
// instead of adding up every wake-up's lateness.

#include <cstdint>
#include <vector>

#include "actions/clock.h"
#include "actions/injector.h"
#include "device/handshake.h"
#include "macros/macro_table.h"

namespace pelorix {

// Repetitions while the button is held (mode nonzero): ends by itself after these.
inline constexpr int kHeldMacroRepetitions = 100000;

// How many times a macro plays: its own count in mode 0 (once when repeat is
// off), kHeldMacroRepetitions otherwise.
int MacroRepetitions(const MacroSlot& macro, int macroMode);

// Plays macro until its repetitions are done or a stop is requested; a stop
// cuts the running pause short. However the playback ends, every key and
// button it pressed and did not release (a stop between a press and its
// release, or a macro without the release) is then released, last pressed
// first.
void PlayMacro(const MacroSlot& macro, int macroMode, const ButtonEvents& events,
               InputInjector& injector, Clock& clock);

// PlayMacro in two halves, for two threads: Begin injects the first step,
// which needs no waiting, so the thread that read the press sends the first
// key at once; Finish plays the rest (the first step's pause onwards) where
// waiting costs nothing. The macro is copied: edits meanwhile do not reach it.
class MacroPlayback {
  public:
    MacroPlayback(const MacroSlot& macro, int macroMode, InputInjector& injector, Clock& clock);
    MacroPlayback(const MacroPlayback&) = delete;
    MacroPlayback& operator=(const MacroPlayback&) = delete;

    // Injects the first step; nothing for a playback of no steps.
    void Begin();
    // Plays what Begin left (all of it without a Begin) and releases what
    // the playback holds.
    void Finish(const ButtonEvents& events);

  private:
    // Waits the current step's pause; false when the playback stops here.
    bool WaitPause(const ButtonEvents& events);
    // Moves to the next step; false after the last repetition's last step.
    bool Advance();
    void InjectCurrent();

    MacroSlot macro_;
    int repetitions_;
    InputInjector& injector_;
    Clock& clock_;
    Clock::TimePoint deadline_{};
    int repetition_ = 0;
    int step_ = 0;
    bool begun_ = false;  // the first step went out
    // What the playback holds down, so that its end lets go of it.
    std::vector<std::uint8_t> held_;
};

// Injects one step: a key for codes below 240, a mouse button from 240 on;
// actions other than press (1) and release (2) send nothing.
void InjectMacroStep(const MacroEvent& step, InputInjector& injector);

}  // namespace pelorix
