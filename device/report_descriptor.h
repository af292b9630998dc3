#pragma once
// Report lengths from a raw HID report descriptor, per top-level collection,
// the way the operating system computes a collection's capabilities: the
// longest report of each kind, plus one byte for the report ID when the
// collection uses report IDs.

#include <cstdint>
#include <span>

#include "device/device_link.h"

namespace pelorix {

HidReportLengths ReportLengthsOf(std::span<const std::uint8_t> descriptor, std::uint16_t usagePage,
                                 std::uint16_t usage);

}  // namespace pelorix
