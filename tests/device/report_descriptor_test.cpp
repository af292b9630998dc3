#include "device/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "device/fake_hid.h"

namespace pelorix {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct UsageCase {
    std::uint16_t usagePage;
    std::uint16_t usage;
    HidReportLengths expected;
};

void ExpectLengths(const Bytes& descriptor, std::initializer_list<UsageCase> cases) {
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "usage page 0x" << c.usagePage << " usage 0x" << c.usage);
        const HidReportLengths got = ReportLengthsOf(descriptor, c.usagePage, c.usage);
        EXPECT_EQ(got.input, c.expected.input);
        EXPECT_EQ(got.output, c.expected.output);
        EXPECT_EQ(got.feature, c.expected.feature);
    }
}

TEST(ReportLengthsOfTest, KeepsTheMouseCollectionsApart) {
    ExpectLengths(test::kMouseReportDescriptor,
                  {
                      {0xFF00, 0x0001, {8, 0, 0}},
                      {0xFF01, 0x0001, {0, 0, 9}},
                      {0x0001, 0x0002, {5, 0, 0}},
                      // The pointer is a nested collection, not a top-level one.
                      {0x0001, 0x0001, {0, 0, 0}},
                      {0xFF00, 0x0002, {0, 0, 0}},
                      {0xFF02, 0x0001, {0, 0, 0}},
                  });
    // The read collection's own input report IDs, which the listener keeps to.
    EXPECT_EQ(InputReportIdsOf(test::kMouseReportDescriptor, 0xFF00, 1), Bytes{6});
    EXPECT_TRUE(InputReportIdsOf(test::kMouseReportDescriptor, 0xFF01, 1).empty());
}

TEST(ReportLengthsOfTest, CountsTheIdByteWithoutReportIds) {
    const Bytes descriptor = {
        0x06, 0x00, 0xFF,  // Usage Page (Vendor 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x75, 0x08,        //   Report Size (8)
        0x95, 0x03,        //   Report Count (3)
        0x81, 0x02,        //   Input: 3 bytes
        0x95, 0x01,        //   Report Count (1)
        0x91, 0x02,        //   Output: 1 byte
        0xC0,              // End Collection
    };
    ExpectLengths(descriptor, {{0xFF00, 0x0001, {4, 2, 0}}});
    EXPECT_TRUE(InputReportIdsOf(descriptor, 0xFF00, 1).empty());
}

TEST(ReportLengthsOfTest, TakesTheLongestReportOfEachKind) {
    const Bytes descriptor = {
        0x06, 0x00, 0xFF,  // Usage Page (Vendor 0xFF00)
        0x09, 0x01,        // Usage (1)
        0xA1, 0x01,        // Collection (Application)
        0x75, 0x08,        //   Report Size (8)
        0x85, 0x02,        //   Report ID (2)
        0x95, 0x03,        //   Report Count (3)
        0x81, 0x02,        //   Input: report 2 has 3 bytes so far
        0x85, 0x04,        //   Report ID (4)
        0x95, 0x0A,        //   Report Count (10)
        0x81, 0x02,        //   Input: report 4, 10 bytes
        0x85, 0x02,        //   Report ID (2)
        0x95, 0x09,        //   Report Count (9)
        0x81, 0x02,        //   Input: report 2 grows to 12 bytes, the longest
        0x85, 0x05,        //   Report ID (5)
        0x95, 0x02,        //   Report Count (2)
        0xB1, 0x02,        //   Feature: report 5, 2 bytes
        0x85, 0x03,        //   Report ID (3)
        0x95, 0x10,        //   Report Count (16)
        0xB1, 0x02,        //   Feature: report 3, 16 bytes
        0x85, 0x02,        //   Report ID (2)
        0x75, 0x01,        //   Report Size (1)
        0x95, 0x0C,        //   Report Count (12)
        0x91, 0x02,        //   Output: 12 bits
        0x75, 0x03,        //   Report Size (3)
        0x95, 0x01,        //   Report Count (1)
        0x91, 0x03,        //   Output: 3 more bits, 15 in all: 2 bytes
        0xC0,              // End Collection
    };
    ExpectLengths(descriptor, {{0xFF00, 0x0001, {13, 3, 17}}});
}

TEST(ReportLengthsOfTest, HonoursExtendedUsagesPushPopAndLongItems) {
    const Bytes descriptor = {
        0x05, 0x01,                    // Usage Page (Generic Desktop)
        0x0B, 0x01, 0x00, 0x01, 0xFF,  // Usage (0xFF01:0x0001), page in the high half
        0xA1, 0x01,                    // Collection (Application)
        0x85, 0x07,                    //   Report ID (7)
        0x75, 0x08,                    //   Report Size (8)
        0x95, 0x04,                    //   Report Count (4)
        0xA4,                          //   Push
        0x75, 0x10,                    //   Report Size (16)
        0x95, 0x08,                    //   Report Count (8)
        0xB1, 0x02,                    //   Feature: 16 bytes
        0xB4,                          //   Pop: back to 4 x 8 bits
        0xB1, 0x02,                    //   Feature: 4 bytes
        0xFE, 0x02, 0x00, 0xB1, 0x02,  //   Long item whose data looks like a Feature item
        0xC0,                          // End Collection
    };
    ExpectLengths(descriptor, {
                                  {0xFF01, 0x0001, {0, 0, 21}},
                                  {0x0001, 0x0001, {0, 0, 0}},
                              });
}

TEST(ReportLengthsOfTest, DescriptorCutInsideACollectionDescribesNothing) {
    const Bytes& whole = test::kMouseReportDescriptor;
    const HidReportLengths mouse{5, 0, 0};
    const HidReportLengths read{8, 0, 0};
    // Cuts between items outside any collection leave a shorter, valid
    // descriptor: the collections completed before the cut still count.
    const std::map<std::size_t, std::pair<HidReportLengths, HidReportLengths>> clean = {
        {54, {mouse, {}}},   {57, {mouse, {}}},   {59, {mouse, {}}},
        {77, {mouse, read}}, {80, {mouse, read}}, {82, {mouse, read}},
    };
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "first " << length << " bytes");
        // A copy of exactly the prefix, so that a read past its end is caught
        // by the sanitizers instead of landing in the rest of the descriptor.
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const auto it = clean.find(length);
        const auto expected =
            it == clean.end() ? std::pair<HidReportLengths, HidReportLengths>{} : it->second;
        ExpectLengths(cut, {
                               {0x0001, 0x0002, expected.first},
                               {0xFF00, 0x0001, expected.second},
                               {0xFF01, 0x0001, {}},
                           });
    }
}

TEST(ReportLengthsOfTest, MalformedDescriptorsDescribeNothing) {
    // Each starts with a complete read collection; what follows spoils it.
    const Bytes readCollection = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85,
                                  0x06, 0x75, 0x08, 0x95, 0x07, 0x81, 0x02, 0xC0};
    ASSERT_EQ(ReportLengthsOf(readCollection, 0xFF00, 0x0001), (HidReportLengths{8, 0, 0}));

    const struct {
        const char* what;
        Bytes tail;
    } cases[] = {
        {"End Collection without a collection", {0xC0}},
        {"Pop without Push", {0xB4}},
        {"collection left open", {0x09, 0x01, 0xA1, 0x01}},
        {"four-byte item cut short", {0x0B, 0x01, 0x00}},
        {"long item cut short", {0xFE, 0x05, 0x00, 0x01, 0x02}},
        {"long item without its header", {0xFE, 0x05}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes descriptor = readCollection;
        descriptor.insert(descriptor.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(ReportLengthsOf(descriptor, 0xFF00, 0x0001), HidReportLengths{});
    }
}

// hidraw carries at most 4096 bytes a report, the ID byte included; a longer
// one would have the listener allocate what the descriptor says (2 GiB here).
TEST(ReportLengthsOfTest, ReportsLongerThanHidrawCarriesMakeTheDescriptorMalformed) {
    const auto collection = [](std::uint8_t mainItem, Bytes sizeAndCount) {
        Bytes d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x06};
        d.reserve(32);
        for (const std::uint8_t b : sizeAndCount)
            d.push_back(b);
        for (const std::uint8_t b : {mainItem, std::uint8_t{0x02}, std::uint8_t{0xC0}})
            d.push_back(b);
        return d;
    };
    const Bytes absurd = {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes longest = {0x75, 0x08, 0x96, 0xFF, 0x0F};  // 4095 bytes and the ID: 4096
    const Bytes tooLong = {0x75, 0x08, 0x96, 0x00, 0x10};  // 4096 bytes and the ID
    EXPECT_EQ(ReportLengthsOf(collection(0x81, absurd), 0xFF00, 1), HidReportLengths{});
    EXPECT_EQ(ReportLengthsOf(collection(0xB1, absurd), 0xFF00, 1), HidReportLengths{});
    EXPECT_TRUE(InputReportIdsOf(collection(0x81, absurd), 0xFF00, 1).empty());
    EXPECT_EQ(ReportLengthsOf(collection(0x81, longest), 0xFF00, 1),
              (HidReportLengths{4096, 0, 0}));
    EXPECT_EQ(ReportLengthsOf(collection(0x91, tooLong), 0xFF00, 1), HidReportLengths{});
}

}  // namespace
}  // namespace pelorix
