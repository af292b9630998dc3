#pragma once
// Finding the mouse and holding its two vendor collections: the read
// collection (usage page 0xFF00, usage 1) delivers input reports, the write
// collection (usage page 0xFF01, usage 1) takes feature reports.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/mouse_identity.h"
#include "platform/hid.h"

namespace pelorix {

inline constexpr std::uint16_t kReadUsagePage = 0xFF00;
inline constexpr std::uint16_t kWriteUsagePage = 0xFF01;
inline constexpr std::uint16_t kVendorUsage = 1;

// Report lengths of one collection in bytes, the report ID byte included
// (0 when the collection has no report of that kind).
struct HidReportLengths {
    int input = 0;
    int output = 0;
    int feature = 0;
    bool operator==(const HidReportLengths&) const = default;
};

struct DeviceLink {
    std::unique_ptr<HidHandle> readHandle;
    std::unique_ptr<HidHandle> writeHandle;
    HidReportLengths readCaps;
    HidReportLengths writeCaps;
    // The read collection's input report IDs (empty: it uses none); the node
    // also carries the pointer's reports, which the listener passes over.
    std::vector<std::uint8_t> readReportIds;
    std::string devicePath;  // the mouse's node; removal notices are compared with it
};

struct FindResult {
    bool present = false;
    // For the user when the mouse is there but cannot be used (for example no
    // access rights to its node); empty otherwise.
    std::string problem;
};

// Searches the backend for the mouse, opens both vendor collections and takes
// their report lengths from the device's report descriptor.
FindResult FindAndOpenDevice(HidBackend& backend, DeviceLink& link);

// Whether a removed device node is the mouse's (compared without regard to case).
bool IsOwnDevicePath(std::string_view removedPath, std::string_view devicePath);

}  // namespace pelorix
