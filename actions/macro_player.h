#pragma once
// Plays one macro on the executor's thread: every step injected, then its
// pause. Pauses run against absolute deadlines, so a long macro keeps time
// instead of adding up every wake-up's lateness.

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

// Injects one step: a key for codes below 240, a mouse button from 240 on;
// actions other than press (1) and release (2) send nothing.
void InjectMacroStep(const MacroEvent& step, InputInjector& injector);

}  // namespace pelorix
