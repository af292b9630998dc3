#include "device/report_descriptor.h"

#include <climits>
#include <cstddef>
#include <map>
#include <vector>

namespace pelorix {

namespace {

// Item types and tags of short items.
constexpr int kTypeMain = 0;
constexpr int kTypeGlobal = 1;
constexpr int kTypeLocal = 2;

constexpr int kMainInput = 0x8;
constexpr int kMainOutput = 0x9;
constexpr int kMainCollection = 0xA;
constexpr int kMainFeature = 0xB;
constexpr int kMainEndCollection = 0xC;

constexpr int kGlobalUsagePage = 0x0;
constexpr int kGlobalReportSize = 0x7;
constexpr int kGlobalReportId = 0x8;
constexpr int kGlobalReportCount = 0x9;
constexpr int kGlobalPush = 0xA;
constexpr int kGlobalPop = 0xB;

constexpr int kLocalUsage = 0x0;

constexpr std::uint8_t kLongItemPrefix = 0xFE;

// Real devices nest a handful of pushes at most (Linux refuses more than 4);
// the bound keeps hostile input from growing the stack without limit.
constexpr std::size_t kMaxPushDepth = 32;

// Sums are capped so that the byte count plus the ID byte still fits an int.
constexpr std::uint64_t kMaxBits = 8ull * (INT_MAX - 1);

struct GlobalState {
    std::uint16_t usagePage = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

enum Kind { kInput, kOutput, kFeature, kKindCount };

int LengthOf(const std::map<std::uint32_t, std::uint64_t>& bitsById) {
    if (bitsById.empty())
        return 0;
    std::uint64_t longest = 0;
    for (const auto& [id, bits] : bitsById) {
        if (bits > longest)
            longest = bits;
    }
    // The ID byte counts even for a collection without report IDs, whose
    // reports travel with ID 0 in front.
    return static_cast<int>((longest + 7) / 8 + 1);
}

using BitsById = std::map<std::uint32_t, std::uint64_t>;
struct CollectionReports {
    BitsById bits[kKindCount];
};

// The reports of the top-level collection with this usage, by kind and report
// ID; empty for a malformed descriptor (one with a report longer than
// kMaxHidReportLength among them) or a missing collection.
CollectionReports ParseCollection(std::span<const std::uint8_t> descriptor, std::uint16_t usagePage,
                                  std::uint16_t usage) {
    GlobalState global;
    std::vector<GlobalState> pushed;
    bool haveUsage = false;
    std::uint32_t firstUsage = 0;
    bool firstUsageExtended = false;
    int depth = 0;
    enum { kBefore, kInside, kAfter } target = kBefore;
    CollectionReports found;
    BitsById* bits = found.bits;

    const std::size_t size = descriptor.size();
    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t prefix = descriptor[pos];
        if (prefix == kLongItemPrefix) {
            // Long items carry no information we need; skip their data.
            if (size - pos < 3)
                return {};
            const std::size_t dataSize = descriptor[pos + 1];
            if (size - pos - 3 < dataSize)
                return {};
            pos += 3 + dataSize;
            continue;
        }
        std::size_t dataSize = prefix & 0x3;
        if (dataSize == 3)
            dataSize = 4;
        if (size - pos - 1 < dataSize)
            return {};
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < dataSize; ++i) {
            value |= static_cast<std::uint32_t>(descriptor[pos + 1 + i]) << (8 * i);
        }
        pos += 1 + dataSize;

        const int type = (prefix >> 2) & 0x3;
        const int tag = prefix >> 4;
        if (type == kTypeMain) {
            switch (tag) {
                case kMainCollection:
                    if (depth == 0 && target == kBefore && haveUsage) {
                        // A one- or two-byte usage takes the page in force now;
                        // a four-byte one carries its page in the high half.
                        const std::uint16_t page =
                            firstUsageExtended ? static_cast<std::uint16_t>(firstUsage >> 16)
                                               : global.usagePage;
                        if (page == usagePage && (firstUsage & 0xFFFF) == usage)
                            target = kInside;
                    }
                    ++depth;
                    break;
                case kMainEndCollection:
                    if (depth == 0)
                        return {};
                    --depth;
                    if (depth == 0 && target == kInside)
                        target = kAfter;
                    break;
                case kMainInput:
                case kMainOutput:
                case kMainFeature:
                    if (target == kInside) {
                        const Kind kind = tag == kMainInput    ? kInput
                                          : tag == kMainOutput ? kOutput
                                                               : kFeature;
                        std::uint64_t& sum = bits[kind][global.reportId];
                        const std::uint64_t added =
                            static_cast<std::uint64_t>(global.reportSize) * global.reportCount;
                        sum = added >= kMaxBits - sum ? kMaxBits : sum + added;
                    }
                    break;
                default:
                    break;
            }
            // Local items apply to the next main item only.
            haveUsage = false;
        } else if (type == kTypeGlobal) {
            switch (tag) {
                case kGlobalUsagePage:
                    global.usagePage = static_cast<std::uint16_t>(value);
                    break;
                case kGlobalReportSize:
                    global.reportSize = value;
                    break;
                case kGlobalReportId:
                    global.reportId = value;
                    break;
                case kGlobalReportCount:
                    global.reportCount = value;
                    break;
                case kGlobalPush:
                    if (pushed.size() >= kMaxPushDepth)
                        return {};
                    pushed.push_back(global);
                    break;
                case kGlobalPop:
                    if (pushed.empty())
                        return {};
                    global = pushed.back();
                    pushed.pop_back();
                    break;
                default:
                    break;
            }
        } else if (type == kTypeLocal && tag == kLocalUsage && !haveUsage) {
            // A collection is named by its first usage.
            haveUsage = true;
            firstUsage = value;
            firstUsageExtended = dataSize == 4;
        }
    }
    // A descriptor that ends inside a collection was cut short; the system's
    // own HID parser refuses it, so it describes no collection here either.
    if (depth != 0)
        return {};
    // hidraw carries no report longer than this; a descriptor that declares
    // one is as unusable as one that does not parse.
    for (const BitsById& kind : found.bits) {
        for (const auto& [id, sum] : kind) {
            if ((sum + 7) / 8 + 1 > kMaxHidReportLength)
                return {};
        }
    }
    return found;
}

}  // namespace

HidReportLengths ReportLengthsOf(std::span<const std::uint8_t> descriptor, std::uint16_t usagePage,
                                 std::uint16_t usage) {
    const CollectionReports reports = ParseCollection(descriptor, usagePage, usage);
    HidReportLengths lengths;
    lengths.input = LengthOf(reports.bits[kInput]);
    lengths.output = LengthOf(reports.bits[kOutput]);
    lengths.feature = LengthOf(reports.bits[kFeature]);
    return lengths;
}

std::vector<std::uint8_t> InputReportIdsOf(std::span<const std::uint8_t> descriptor,
                                           std::uint16_t usagePage, std::uint16_t usage) {
    std::vector<std::uint8_t> ids;
    for (const auto& [id, unused] : ParseCollection(descriptor, usagePage, usage).bits[kInput]) {
        if (id != 0 && id <= 0xFF)
            ids.push_back(static_cast<std::uint8_t>(id));
    }
    return ids;
}

}  // namespace pelorix
