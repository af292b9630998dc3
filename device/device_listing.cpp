#include "device/device_listing.h"

#include <cstdio>
#include <map>
#include <vector>

#include "device/device_link.h"
#include "device/report_descriptor.h"

namespace pelorix {

std::string DescribeCollections(HidBackend& backend) {
    std::map<std::string, std::vector<std::uint8_t>> descriptors;
    std::string text;
    for (const HidCollection& c : backend.Enumerate(kMouseVendorId, kMouseProductId)) {
        if (c.vendorId != kMouseVendorId || c.productId != kMouseProductId)
            continue;
        auto it = descriptors.find(c.path);
        if (it == descriptors.end()) {
            it = descriptors.emplace(c.path, backend.ReportDescriptor(c.path)).first;
        }
        const HidReportLengths lengths = ReportLengthsOf(it->second, c.usagePage, c.usage);
        char line[128];
        std::snprintf(line, sizeof line,
                      " usage_page=0x%04X usage=0x%04X input=%d output=%d feature=%d\n",
                      c.usagePage, c.usage, lengths.input, lengths.output, lengths.feature);
        text += c.path + line;
    }
    if (text.empty())
        text = "No ZENKO Z910K mouse (18F8:0F99) found.\n";
    return text;
}

}  // namespace pelorix
