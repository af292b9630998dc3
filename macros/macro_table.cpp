/*
 * Converts a macro slot to and from its fixed byte layout and its name to and from UTF-8. ToBytes
 * and FromBytes share the offsets and the 16-bit helpers and mirror each other, so a layout change
 * has to be made in both.
 */
#include "macros/macro_table.h"

#include <algorithm>

#include "config/utf16_text.h"

namespace pelorix {

namespace {

// The name fills bytes 0 to 39. repeatCount then starts at the odd offset 41, so the fields are
// placed one by one rather than by copying the struct.
constexpr std::size_t kRepeatOnOffset = 40;
constexpr std::size_t kRepeatCountOffset = 41;
constexpr std::size_t kEventCountOffset = 43;
constexpr std::size_t kKeyActionOffset = 44;
// 255 delays of 2 bytes from here end at 554 + 510 = 1064, exactly kMacroSlotSize.
constexpr std::size_t kDelayOffset = kKeyActionOffset + 2 * kMaxEvents;  // 554

// Low byte first on any host: 300 is stored as 44, 1.
void PutU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t GetU16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

}  // namespace

std::string MacroSlot::NameUtf8() const {
    const auto end = std::find(name.begin(), name.end(), u'\0');
    return Utf16ToUtf8(
        std::u16string_view(name.data(), static_cast<std::size_t>(end - name.begin())));
}

bool MacroSlot::SetName(std::string_view utf8) {
    bool valid = false;
    const std::u16string units = Utf8ToUtf16(utf8, &valid);
    // One unit is kept for the NUL, so 19 units fit and 20 are refused. An inner NUL would make
    // NameUtf8 return a shortened name.
    if (!valid || units.size() >= kMacroNameUnits || units.find(u'\0') != std::u16string::npos) {
        return false;
    }
    // Clears the old tail, which ToBytes would otherwise write out and operator== would compare.
    name.fill(u'\0');
    std::copy(units.begin(), units.end(), name.begin());
    return true;
}

std::array<std::uint8_t, kMacroSlotSize> MacroSlot::ToBytes() const {
    std::array<std::uint8_t, kMacroSlotSize> bytes{};
    for (std::size_t i = 0; i < kMacroNameUnits; ++i) {
        PutU16(&bytes[2 * i], name[i]);
    }
    bytes[kRepeatOnOffset] = repeatOn;
    PutU16(&bytes[kRepeatCountOffset], repeatCount);
    bytes[kEventCountOffset] = eventCount;
    for (std::size_t j = 0; j < kMaxEvents; ++j) {
        bytes[kKeyActionOffset + 2 * j] = events[j].keyCode;
        bytes[kKeyActionOffset + 2 * j + 1] = events[j].action;
        PutU16(&bytes[kDelayOffset + 2 * j], events[j].delay);
    }
    return bytes;
}

MacroSlot MacroSlot::FromBytes(std::span<const std::uint8_t, kMacroSlotSize> bytes) {
    MacroSlot slot;
    for (std::size_t i = 0; i < kMacroNameUnits; ++i) {
        slot.name[i] = static_cast<char16_t>(GetU16(&bytes[2 * i]));
    }
    slot.repeatOn = bytes[kRepeatOnOffset];
    slot.repeatCount = GetU16(&bytes[kRepeatCountOffset]);
    slot.eventCount = bytes[kEventCountOffset];
    for (std::size_t j = 0; j < kMaxEvents; ++j) {
        slot.events[j].keyCode = bytes[kKeyActionOffset + 2 * j];
        slot.events[j].action = bytes[kKeyActionOffset + 2 * j + 1];
        slot.events[j].delay = GetU16(&bytes[kDelayOffset + 2 * j]);
    }
    return slot;
}

// With eventCount 0 the old cells no longer count as steps, so they need no clearing.
void FreeSlot(MacroSlot& slot) {
    slot.repeatOn = 0;
    slot.repeatCount = 1;
    slot.eventCount = 0;
}

}  // namespace pelorix
