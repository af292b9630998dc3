#include "macros/recording.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "macros/key_names.h"

namespace pelorix {

namespace {

constexpr int kVkReturn = 13;
constexpr int kVkEscape = 27;
constexpr int kVkF10 = 121;
constexpr int kVkMenu = 18;
constexpr int kVkLeftMenu = 164;
constexpr int kVkRightMenu = 165;

bool IsAltKey(int vk) {
    return vk == kVkMenu || vk == kVkLeftMenu || vk == kVkRightMenu;
}

}  // namespace

bool IsSystemKeyMessage(int vk, bool altHeld, bool controlHeld) {
    if (vk == kVkF10)
        return true;
    return (altHeld || IsAltKey(vk)) && !controlHeld;
}

int CurrentTimeOfDayMs() {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
    return static_cast<int>(sinceEpoch.count() % kMillisecondsPerDay);
}

std::uint16_t ElapsedSinceLastEvent(RecordingState& state, int now) {
    int d = now - state.lastEventTime;
    state.lastEventTime = now;
    if (d < 0)
        d += kMillisecondsPerDay;  // midnight has passed
    return static_cast<std::uint16_t>(std::min(d, 65535));
}

bool StartRecording(RecordingState& state, MacroTable& table, MacroPageView& view) {
    const int entries = static_cast<int>(view.macroNames.size());
    if (entries == 0)
        return false;
    state.recording = true;
    const int d = view.macroSelection >= 0 && view.macroSelection < std::min(entries, kMaxMacros)
                      ? view.macroSelection
                      : 0;
    state.heldKeys.fill(0);
    state.heldKeyCount = 0;
    state.recordingMacro = d;
    state.recordedCount = 0;

    MacroSlot& slot = table.slots[static_cast<std::size_t>(d)];
    slot = MacroSlot{};
    slot.SetName(view.macroNames[static_cast<std::size_t>(d)]);
    table.currentMacro = d;
    slot.repeatOn = 0;
    slot.repeatCount = 1;

    // A plain string literal here trips a GCC 12 -Wrestrict false alarm at -O2.
    view.repeatText.assign(1, '1');
    view.repeatEnabled = false;
    view.events = EventLines{};
    view.eventSelection = kNoSelection;
    return true;
}

void StopRecording(RecordingState& state, MacroTable& table, const MacroPageView& view) {
    // Recording always ends, also when an import emptied the list meanwhile:
    // the keyboard must not stay taken.
    const bool wasRecording = std::exchange(state.recording, false);
    if (!wasRecording || view.macroNames.empty())
        return;
    table.slots[static_cast<std::size_t>(state.recordingMacro)].eventCount =
        static_cast<std::uint8_t>(state.recordedCount);
}

bool RecordKeyMessage(RecordingState& state, MacroTable& table, MacroPageView& view,
                      Language language, const KeyMessage& message, int now) {
    // Every key with a virtual-key code is recorded (one without a name shows
    // as not recordable but still plays back); a key no code stands for is
    // 0, and mouse codes never come from keys.
    if (!state.recording || message.vk <= 0 || message.vk >= kLeftMouseKey)
        return false;
    if (message == state.lastMessage || state.recordedCount >= kMaxRecordedEvents) {
        state.lastMessage = message;
        return false;
    }
    // Unrecorded presses and releases leave the last message as it was, so a
    // key's repeats are still recognised after them.
    if (message.press && view.events.pressCount >= kMaxRecordedPresses)
        return false;

    MacroSlot& slot = table.slots[static_cast<std::size_t>(state.recordingMacro)];
    MacroEvent& event = slot.events[static_cast<std::size_t>(state.recordedCount)];
    event.keyCode = static_cast<std::uint8_t>(message.vk & 0xFF);
    if (message.press) {
        // A tenth key held at once has no room and is dropped like any other
        // unrecorded press; so is its release later.
        if (state.heldKeyCount >= kMaxHeldKeys)
            return false;
        state.heldKeys[static_cast<std::size_t>(state.heldKeyCount++)] = event.keyCode;
        event.action = kActionPress;
    } else {
        const auto held = state.heldKeys.begin();
        const auto end = held + state.heldKeyCount;
        const auto found = std::find(held, end, event.keyCode);
        if (found == end)
            return false;  // pressed before recording began, or not recorded
        std::copy(found + 1, end, found);
        --state.heldKeyCount;
        event.action = kActionRelease;
    }

    const std::uint16_t pause = ElapsedSinceLastEvent(state, now);
    if (state.recordedCount > 0) {
        slot.events[static_cast<std::size_t>(state.recordedCount - 1)].delay = pause;
        event.delay = kProvisionalPause;
    }
    AppendEventLines(view.events, slot, state.recordedCount, language);
    view.eventSelection = static_cast<int>(view.events.lines.size()) - 1;
    ++state.recordedCount;
    state.lastMessage = message;
    return true;
}

bool PreFilterConsumes(const KeyMessage& message) {
    if (message.press && !message.system && (message.vk == kVkEscape || message.vk == kVkReturn))
        return true;
    return message.vk == kVkF10;
}

}  // namespace pelorix
