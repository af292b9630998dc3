#pragma once
// Report lengths from a raw HID report descriptor, per top-level collection,
// the way the operating system computes a collection's capabilities: the
// longest report of each kind, plus one byte for the report ID (counted also
// for a collection without report IDs, whose reports carry ID 0 in front).

#include <cstdint>
#include <span>
#include <vector>

#include "device/device_link.h"

namespace pelorix {

HidReportLengths ReportLengthsOf(std::span<const std::uint8_t> descriptor, std::uint16_t usagePage,
                                 std::uint16_t usage);

// The report IDs of that collection's input reports; empty when it uses none.
// A hidraw node delivers the input reports of all its collections, so these
// tell the read collection's own reports from the pointer's.
std::vector<std::uint8_t> InputReportIdsOf(std::span<const std::uint8_t> descriptor,
                                           std::uint16_t usagePage, std::uint16_t usage);

}  // namespace pelorix
