#pragma once
// The Windows virtual-key codes that macro files store and the button
// functions send, each with its name in the macro event list and the Linux
// keys it is typed as: one row per code, for the key names and for the key
// mapping alike.

#include <cstdint>
#include <span>
#include <string_view>

namespace pelorix {

struct VirtualKey {
    int vk = 0;
    // The Windows constant's name without "VK_" (letters and digits as
    // themselves, the punctuation keys as their characters); empty for a
    // key the recorder does not take.
    std::string_view name;
    // The evdev key code (linux/input-event-codes.h) and the X keysym
    // (X11/keysymdef.h, XF86keysym.h); 0 for a code with no Linux key.
    int evdev = 0;
    std::uint32_t keysym = 0;
};

// Every row, by ascending code.
std::span<const VirtualKey> VirtualKeys();

// The row of vk, or nullptr for a code no row has.
const VirtualKey* FindVirtualKey(int vk);

}  // namespace pelorix
