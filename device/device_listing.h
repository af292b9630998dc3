#pragma once
// A readable list of the mouse's HID collections, for diagnosing discovery
// problems from the command line.

#include <string>
#include <vector>

#include "device/device_link.h"
#include "platform/hid.h"

namespace pelorix {

// One of the mouse's collections with its report lengths in bytes, from the
// node's report descriptor.
struct CollectionListing {
    HidCollection collection;
    HidReportLengths lengths;
};

// The collections with the mouse's IDs, in the backend's order.
std::vector<CollectionListing> ListCollections(HidBackend& backend);

// One line per collection of ListCollections:
// "PATH usage_page=0xFF00 usage=0x0001 input=N output=N feature=N", or a
// single line saying that no such mouse was found. Every line ends with a newline.
std::string DescribeCollections(HidBackend& backend);

}  // namespace pelorix
