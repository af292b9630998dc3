/*
 * Lists the mouse's HID collections with their report lengths and renders them as text.
 * ListCollections filters the backend's results by vendor and product ID again, and
 * DescribeCollections formats what it returns. No device is opened through HidBackend::Open here.
 */
#include "device/device_listing.h"

#include <cstdio>
#include <map>
#include <vector>

#include "device/report_descriptor.h"

namespace pelorix {

std::vector<CollectionListing> ListCollections(HidBackend& backend) {
    std::map<std::string, std::vector<std::uint8_t>> descriptors;
    std::vector<CollectionListing> listing;
    for (const HidCollection& c : backend.Enumerate(kMouseVendorId, kMouseProductId)) {
        if (c.vendorId != kMouseVendorId || c.productId != kMouseProductId)
            continue;
        // Several collections can share a path, so each node's descriptor is requested once and
        // reused.
        auto it = descriptors.find(c.path);
        if (it == descriptors.end()) {
            it = descriptors.emplace(c.path, backend.ReportDescriptor(c.path)).first;
        }
        listing.push_back({c, ReportLengthsOf(it->second, c.usagePage, c.usage)});
    }
    return listing;
}

std::string DescribeCollections(HidBackend& backend) {
    std::string text;
    for (const CollectionListing& entry : ListCollections(backend)) {
        // The buffer takes only the numeric part; the path, whose length has no fixed bound, is
        // appended outside it.
        char line[128];
        std::snprintf(line, sizeof line,
                      " usage_page=0x%04X usage=0x%04X input=%d output=%d feature=%d\n",
                      entry.collection.usagePage, entry.collection.usage, entry.lengths.input,
                      entry.lengths.output, entry.lengths.feature);
        text += entry.collection.path + line;
    }
    // Each entry adds a line, so empty text means an empty listing.
    if (text.empty())
        text = NoMouseFoundText(true) + "\n";
    return text;
}

}  // namespace pelorix
