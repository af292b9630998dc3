/*
 * Finds the mouse among the enumerated HID collections, opens its read and write sides and fills a
 * DeviceLink with the handles, report lengths and input report IDs. The search picks the two
 * collections first, then opens both, and only then moves anything into the link, so a failed
 * search leaves the link empty. A result that is not present and has no problem text means that no
 * mouse is there; a text means it was seen but cannot be used. The stored path later serves
 * IsOwnDevicePath to recognise a removal.
 */
#include "device/device_link.h"

#include <cstdio>
#include <map>
#include <vector>

#include "device/report_descriptor.h"

namespace pelorix {

namespace {

// A match on preferredPath wins at once; otherwise the first collection with the right usage is
// the fallback. Without a preferred path the first match is returned, and null means there was
// none. The pointer refers into collections, which must outlive it unchanged.
const HidCollection* FindCollection(const std::vector<HidCollection>& collections,
                                    std::uint16_t usagePage, const std::string* preferredPath) {
    const HidCollection* found = nullptr;
    for (const HidCollection& c : collections) {
        if (c.usagePage != usagePage || c.usage != kVendorUsage)
            continue;
        if (preferredPath == nullptr || c.path == *preferredPath)
            return &c;
        if (found == nullptr)
            found = &c;
    }
    return found;
}

std::string UsageText(std::uint16_t usagePage) {
    char text[48];
    std::snprintf(text, sizeof text, "usage page 0x%04X, usage 0x%04X", usagePage, kVendorUsage);
    return text;
}

// An empty text makes the caller's result the same as when no mouse was found.
std::string OpenProblem(const std::string& path, HidOpenError error) {
    switch (error) {
        case HidOpenError::AccessDenied:
            return "Pelorix cannot open " + path +
                   ": permission denied. Install the udev rule (resources/udev/70-pelorix.rules, "
                   "see README) or add your user to the group that owns the node, then plug the "
                   "mouse in again.";
        case HidOpenError::NotFound:
            // Unplugged between the search and the open: simply not there.
            return "";
        default:
            return "Pelorix cannot open " + path + ". Plug the mouse in again.";
    }
}

// Paths are byte strings; folding only ASCII keeps the result independent of the locale.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

FindResult FindAndOpenDevice(HidBackend& backend, DeviceLink& link) {
    // Destroys the handles of an earlier search before anything is opened, and gives every early
    // return below an empty link.
    link = DeviceLink{};
    FindResult result;

    std::vector<HidCollection> collections;
    for (HidCollection& c : backend.Enumerate(kMouseVendorId, kMouseProductId)) {
        // Some backends filter loosely; only the mouse's own collections count.
        if (c.vendorId == kMouseVendorId && c.productId == kMouseProductId) {
            collections.push_back(std::move(c));
        }
    }
    if (collections.empty())
        return result;

    // With two such mice plugged in, take both collections from one node where
    // possible instead of pairing one mouse's read side with the other's write side.
    const HidCollection* write = FindCollection(collections, kWriteUsagePage, nullptr);
    const HidCollection* read =
        FindCollection(collections, kReadUsagePage, write != nullptr ? &write->path : nullptr);
    if (read == nullptr || write == nullptr) {
        // Serves only to name a node in the message. The list is not empty here, so collections[0]
        // exists even when both sides are missing.
        const HidCollection& seen = write != nullptr  ? *write
                                    : read != nullptr ? *read
                                                      : collections[0];
        std::string missing;
        if (read == nullptr)
            missing = UsageText(kReadUsagePage);
        if (write == nullptr) {
            missing += (missing.empty() ? "" : " and ") + UsageText(kWriteUsagePage);
        }
        result.problem = std::string("The ") + kMouseName + " mouse at " + seen.path +
                         " does not show its vendor collection (" + missing +
                         "); Pelorix cannot talk to it.";
        return result;
    }

    // Collections of one node share its descriptor: read it once per node.
    std::map<std::string, std::vector<std::uint8_t>> descriptors;
    // The returned reference stays valid when a later call adds another node, because inserting
    // into a std::map does not move its elements.
    auto descriptorOf = [&](const std::string& path) -> const std::vector<std::uint8_t>& {
        auto it = descriptors.find(path);
        if (it == descriptors.end())
            it = descriptors.emplace(path, backend.ReportDescriptor(path)).first;
        return it->second;
    };

    HidOpenError error = HidOpenError::None;
    std::unique_ptr<HidHandle> readHandle = backend.Open(read->path, error);
    if (readHandle == nullptr) {
        result.problem = OpenProblem(read->path, error);
        return result;
    }
    error = HidOpenError::None;
    // If this open fails, the read handle is released on return, so the mouse is never left half
    // open.
    std::unique_ptr<HidHandle> writeHandle = backend.Open(write->path, error);
    if (writeHandle == nullptr) {
        result.problem = OpenProblem(write->path, error);
        return result;
    }

    link.readHandle = std::move(readHandle);
    link.writeHandle = std::move(writeHandle);
    // Read and write may share a node; the second lookup then comes from the cache. The lengths
    // are still taken per usage page, so each side gets its own.
    const auto& readDescriptor = descriptorOf(read->path);
    link.readCaps = ReportLengthsOf(readDescriptor, kReadUsagePage, kVendorUsage);
    link.readReportIds = InputReportIdsOf(readDescriptor, kReadUsagePage, kVendorUsage);
    link.writeCaps = ReportLengthsOf(descriptorOf(write->path), kWriteUsagePage, kVendorUsage);
    link.devicePath = write->path;
    result.present = true;
    return result;
}

bool IsOwnDevicePath(std::string_view removedPath, std::string_view devicePath) {
    // An empty stored path means no mouse was found; nothing is its removal.
    if (devicePath.empty() || removedPath.size() != devicePath.size())
        return false;
    // Both strings have the same length by now, so one index is in range for both.
    for (std::size_t i = 0; i < devicePath.size(); ++i) {
        if (AsciiLower(removedPath[i]) != AsciiLower(devicePath[i]))
            return false;
    }
    return true;
}

}  // namespace pelorix
