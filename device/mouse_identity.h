#pragma once
// Who the mouse is: its USB ids and the name users know it by. Programs,
// tools and tests take them from here instead of writing them again.

#include <cstdint>
#include <string>

namespace pelorix {

inline constexpr std::uint16_t kMouseVendorId = 0x18F8;
inline constexpr std::uint16_t kMouseProductId = 0x0F99;
inline constexpr char kMouseName[] = "ZENKO Z910K";

// The USB id as lsusb writes it, upper case: "18F8:0F99".
std::string MouseUsbIdText();

// "no ZENKO Z910K mouse (18F8:0F99) found": what a command says when the
// mouse is not there; as a sentence of its own it starts upper case and ends
// with a full stop.
std::string NoMouseFoundText(bool sentence = false);

}  // namespace pelorix
