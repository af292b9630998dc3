#pragma once
// The macros in memory: up to twelve named sequences of key and mouse-button
// steps. The table is written by the user-interface thread and read during
// playback without a lock, so it is kept as plain values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pelorix {

inline constexpr int kMaxMacros = 12;  // macro function codes 41 ... 52
inline constexpr int kMaxEvents = 255;
inline constexpr std::size_t kMacroNameUnits = 20;  // UTF-16 units, NUL included
inline constexpr std::size_t kMacroSlotSize = 1064;

// Key codes above the virtual-key range that stand for mouse buttons.
inline constexpr std::uint8_t kLeftMouseKey = 240;
inline constexpr std::uint8_t kRightMouseKey = 241;
inline constexpr std::uint8_t kMiddleMouseKey = 242;

inline constexpr std::uint8_t kActionPress = 1;
inline constexpr std::uint8_t kActionRelease = 2;

// One step: a key or mouse button pressed or released, then a pause.
struct MacroEvent {
    std::uint8_t keyCode = 0;  // virtual-key code 1..239, or a mouse key 240..242
    std::uint8_t action = 0;   // kActionPress, kActionRelease; anything else is shown bare
    std::uint16_t delay = 0;   // pause after the step, in milliseconds

    bool operator==(const MacroEvent&) const = default;
};

struct MacroSlot {
    std::array<char16_t, kMacroNameUnits> name{};  // NUL-terminated, zero after the NUL
    std::uint8_t repeatOn = 0;                     // 0 plays once, else repeatCount times
    std::uint16_t repeatCount = 0;
    std::uint8_t eventCount = 0;  // cells beyond it keep whatever they held
    std::array<MacroEvent, kMaxEvents> events{};

    bool operator==(const MacroSlot&) const = default;

    // The name up to its NUL (or all 20 units when a loaded name has none).
    std::string NameUtf8() const;
    // Replaces the name and zeroes the rest of the field. False, with the name
    // unchanged, for text that is not valid UTF-8, contains a NUL or needs more
    // than 19 UTF-16 units.
    bool SetName(std::string_view utf8);

    // The 1064-byte memory layout: name, repeatOn, repeatCount (LE),
    // eventCount, then the 255 key/action pairs, then the 255 delays (LE).
    std::array<std::uint8_t, kMacroSlotSize> ToBytes() const;
    static MacroSlot FromBytes(std::span<const std::uint8_t, kMacroSlotSize> bytes);
};

// Marks a slot as freed: played once, repeat count 1, no events. The name and
// the event cells stay as they were.
void FreeSlot(MacroSlot& slot);

struct MacroTable {
    std::int16_t macroCount = 0;  // macro k is slots[k] for k < macroCount
    std::array<MacroSlot, kMaxMacros> slots{};
    int currentMacro = 0;  // the macro selected in the macro list
};

}  // namespace pelorix
