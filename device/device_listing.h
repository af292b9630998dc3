#pragma once
// A readable list of the mouse's HID collections, for diagnosing discovery
// problems from the command line.

#include <string>

#include "platform/hid.h"

namespace pelorix {

// One line per collection with the mouse's IDs, in the backend's order:
// "PATH usage_page=0xFF00 usage=0x0001 input=N output=N feature=N" (lengths in
// bytes from the node's report descriptor), or a single line saying that no
// such mouse was found. Every line ends with a newline.
std::string DescribeCollections(HidBackend& backend);

}  // namespace pelorix
