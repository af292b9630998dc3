#pragma once
// Macro recording without the toolkit: keystrokes, as virtual-key codes with
// the time of day, become the steps of the macro selected in the macro list,
// with the measured pauses between them, and their lines in the event list.

#include <array>
#include <cstdint>

#include "config/language.h"
#include "macros/macro_commands.h"
#include "macros/macro_table.h"

namespace pelorix {

inline constexpr int kMaxRecordedEvents = 216;
// Half the events, so every recorded press can still get its release.
inline constexpr int kMaxRecordedPresses = 108;
inline constexpr int kMaxHeldKeys = 9;
// The pause after the newest step until the next key replaces it.
inline constexpr std::uint16_t kProvisionalPause = 30;
inline constexpr int kMillisecondsPerDay = 86400000;

// One key message as a Windows keyboard hook would post it: press or release,
// the system variant (Alt held, or F10), and the virtual-key code.
struct KeyMessage {
    bool press = false;
    bool system = false;
    int vk = 0;

    friend bool operator==(const KeyMessage&, const KeyMessage&) = default;
};

// Whether Windows would send the system variant of this key message.
bool IsSystemKeyMessage(int vk, bool altHeld, bool controlHeld);

struct RecordingState {
    bool recording = false;
    int recordingMacro = 0;
    int recordedCount = 0;
    // Keys pressed and not yet released, in the order they were pressed.
    std::array<std::uint8_t, kMaxHeldKeys> heldKeys{};
    int heldKeyCount = 0;
    // The last message taken; a key held down repeats it, and repeats are dropped.
    KeyMessage lastMessage{};
    // Milliseconds of the day (UTC) of the previous recorded key; kept across recordings.
    int lastEventTime = 0;
};

// Milliseconds since midnight.
constexpr int TimeOfDayMs(int hour, int minute, int second, int millisecond) {
    return ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
}
// The current time of day in UTC.
int CurrentTimeOfDayMs();

// The time since the previous recorded key (across midnight too), at most
// 65535; now becomes the previous key's time.
std::uint16_t ElapsedSinceLastEvent(RecordingState& state, int now);

// Starts recording into the macro selected in the list (the first when none
// is): the slot is cleared except for its name, played once with repeat count
// 1, the repeat box shows a disabled "1" and the event list is emptied. False,
// with nothing changed, when the list has no macros.
bool StartRecording(RecordingState& state, MacroTable& table, MacroPageView& view);

// Ends recording: the macro keeps the recorded steps (unless the list has
// been emptied meanwhile, when no macro is written). Nothing is saved.
void StopRecording(RecordingState& state, MacroTable& table, const MacroPageView& view);

// Takes one key message while recording; only keys with a name of their own
// (KeyName) are recorded. A recorded step gets the provisional
// pause, the step before it the measured one, and its lines are appended to
// the event list, whose last line is selected. Dropped without a trace:
// repeats, keys beyond 216 steps or 108 presses, a tenth key held at once,
// and releases of keys whose press was not recorded. True when recorded.
bool RecordKeyMessage(RecordingState& state, MacroTable& table, MacroPageView& view,
                      Language language, const KeyMessage& message, int now);

// Messages the main window swallows, recording or not: a plain key-down of
// Esc or Enter (they would close a dialog) and anything of F10.
bool PreFilterConsumes(const KeyMessage& message);

}  // namespace pelorix
