#pragma once
// The real mouse on Windows: SetupAPI finds the HID interfaces, hid.dll tells
// their IDs, usages and report lengths and sends feature reports, overlapped
// ReadFile reads input reports.

#include <memory>

#include "platform/hid.h"

namespace pelorix {

std::unique_ptr<HidBackend> MakeSetupApiHidBackend();

}  // namespace pelorix
