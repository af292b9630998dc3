#pragma once
// Which HID backend a program uses: the virtual mouse when a socket is named
// (--virtual-mouse SOCKET, or PELORIX_VIRTUAL_MOUSE in the environment),
// hidapi on hidraw otherwise.

#include <memory>
#include <string>

#include "platform/hid.h"

namespace pelorix {

inline constexpr const char* kVirtualMouseEnv = "PELORIX_VIRTUAL_MOUSE";

// virtualSocket: the socket given on the command line, or empty.
std::unique_ptr<HidBackend> MakeHidBackend(const std::string& virtualSocket);

}  // namespace pelorix
