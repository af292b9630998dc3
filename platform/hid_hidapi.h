#pragma once
// The HID backend of the real mouse: hidapi lists the Linux hidraw nodes;
// opened nodes are read and written directly.

#include <memory>

#include "platform/hid.h"

namespace pelorix {

// Collections come from hid_enumerate (one entry per top-level collection,
// usually several on one /dev/hidrawN); report descriptors are read from sysfs
// because the hidapi of the supported distributions cannot return them.
std::unique_ptr<HidBackend> MakeHidapiBackend();

}  // namespace pelorix
