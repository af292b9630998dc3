/*
 * Checks device discovery and the fake HID layer that the discovery tests run on, without real
 * hardware. Most tests fill a FakeHidBackend with nodes and listed collections, let
 * FindAndOpenDevice search it and fill a DeviceLink, then compare the result and the link with
 * expected values. Setup has to come before the search, because the backend answers from what has
 * been added so far. Handles in the link share state with the backend's nodes, so a test can push
 * a report on a node and read it through the link, or send through the link and look at the node's
 * record.
 */
#include "device/device_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "device/device_listing.h"
#include "device/fake_hid.h"

namespace pelorix {
namespace {

using test::FakeHidBackend;
using test::FakeHidHandle;
using Bytes = std::vector<std::uint8_t>;

// A descriptor with one vendor collection holding one report of count bytes
// after report ID id; mainItem is 0x81 (input) or 0xB1 (feature).
Bytes VendorDescriptor(std::uint16_t usagePage, std::uint8_t id, std::uint8_t mainItem,
                       std::uint8_t count) {
    // The usage page goes in low byte first: 0xFF00 becomes 0x00, 0xFF after the 0x06 prefix. The
    // report size is fixed at 8 bits, so count is a number of data bytes and leaves out the report
    // ID.
    return {0x06,
            static_cast<std::uint8_t>(usagePage & 0xFF),
            static_cast<std::uint8_t>(usagePage >> 8),
            0x09,
            0x01,
            0xA1,
            0x01,
            0x85,
            id,
            0x75,
            0x08,
            0x95,
            count,
            mainItem,
            0x02,
            0xC0};
}

// The mouse with its read collection on one node and its write collection on another.
void SplitMouse(FakeHidBackend& backend) {
    // With the ID byte added, 15 data bytes make a 16-byte input report and 63 make a 64-byte
    // feature report. The split-node case below expects these lengths.
    backend.AddNode("/dev/hidraw3", VendorDescriptor(kReadUsagePage, 6, 0x81, 15));
    backend.AddNode("/dev/hidraw4", VendorDescriptor(kWriteUsagePage, 7, 0xB1, 63));
    // AddNode alone leaves a node out of the enumeration; these calls make it findable.
    backend.AddCollection("/dev/hidraw3", kReadUsagePage, kVendorUsage);
    backend.AddCollection("/dev/hidraw4", kWriteUsagePage, kVendorUsage);
}

const std::string kAccessDeniedOn3 =
    "Pelorix cannot open /dev/hidraw3: permission denied. Install the udev rule "
    "(resources/udev/70-pelorix.rules, see README) or add your user to the group that owns the "
    "node, then plug the mouse in again.";

// The cast is unchecked, so the handle must come from a FakeHidBackend. A null handle gives an
// empty string, which lets the table state "nothing opened" as an empty path.
std::string PathOf(const std::unique_ptr<HidHandle>& handle) {
    return handle == nullptr ? "" : static_cast<FakeHidHandle&>(*handle).node().path();
}

// Each case names the expected state of both the result and the link. Where present is false, the
// link must hold no handles, no path and zero lengths, even if part of the search succeeded.
TEST(FindAndOpenDeviceTest, FindsTheMouseAmongTheEnumeratedCollections) {
    struct Case {
        const char* name;
        std::function<void(FakeHidBackend&)> setup;
        bool present;
        std::string problem;
        std::string readPath;
        std::string writePath;  // also the expected devicePath
        HidReportLengths readCaps;
        HidReportLengths writeCaps;
    };
    const Case cases[] = {
        {"no device", [](FakeHidBackend&) {}, false, "", "", "", {}, {}},
        {"other devices only",
         [](FakeHidBackend& b) {
             // The node carries the mouse's own descriptor, so only the IDs tell it apart. One
             // collection has a different vendor, the other the right vendor with a product ID one
             // too low; neither is a match, and no problem is reported.
             b.AddNode("/dev/hidraw0", test::kMouseReportDescriptor);
             b.AddCollection("/dev/hidraw0", kReadUsagePage, kVendorUsage, 0x046D, 0xC077);
             b.AddCollection("/dev/hidraw0", kWriteUsagePage, kVendorUsage, kMouseVendorId,
                             kMouseProductId - 1);
         },
         false,
         "",
         "",
         "",
         {},
         {}},
        {"both collections on one node",
         [](FakeHidBackend& b) { b.AddMouse("/dev/hidraw2"); },
         true,
         "",
         "/dev/hidraw2",
         "/dev/hidraw2",
         {8, 0, 0},
         {0, 0, 9}},
        {"collections on separate nodes",
         SplitMouse,
         true,
         "",
         "/dev/hidraw3",
         "/dev/hidraw4",
         {16, 0, 0},
         {0, 0, 64}},
        {"two mice: both collections from one of them",
         [](FakeHidBackend& b) {
             // The listing order is deliberately crossed: the first read collection is on hidraw2,
             // but the first write collection is on hidraw5. Taking the first of each kind would
             // pair two different mice.
             b.AddNode("/dev/hidraw2", test::kMouseReportDescriptor);
             b.AddNode("/dev/hidraw5", test::kMouseReportDescriptor);
             b.AddCollection("/dev/hidraw2", kReadUsagePage, kVendorUsage);
             b.AddCollection("/dev/hidraw5", kReadUsagePage, kVendorUsage);
             b.AddCollection("/dev/hidraw5", kWriteUsagePage, kVendorUsage);
             b.AddCollection("/dev/hidraw2", kWriteUsagePage, kVendorUsage);
         },
         true,
         "",
         "/dev/hidraw5",
         "/dev/hidraw5",
         {8, 0, 0},
         {0, 0, 9}},
        {"read collection missing",
         [](FakeHidBackend& b) {
             // The standard collection and the write collection are listed, so the mouse is seen
             // and the message names only the missing read collection.
             b.AddNode("/dev/hidraw1", test::kMouseReportDescriptor);
             b.AddCollection("/dev/hidraw1", 0x0001, 0x0002);
             b.AddCollection("/dev/hidraw1", kWriteUsagePage, kVendorUsage);
         },
         false,
         "The ZENKO Z910K mouse at /dev/hidraw1 does not show its vendor collection (usage page "
         "0xFF00, usage 0x0001); Pelorix cannot talk to it.",
         "",
         "",
         {},
         {}},
        {"only the standard mouse collection",
         [](FakeHidBackend& b) {
             b.AddNode("/dev/hidraw1", test::kMouseReportDescriptor);
             b.AddCollection("/dev/hidraw1", 0x0001, 0x0002);
         },
         false,
         "The ZENKO Z910K mouse at /dev/hidraw1 does not show its vendor collection (usage page "
         "0xFF00, usage 0x0001 and usage page 0xFF01, usage 0x0001); Pelorix cannot talk to it.",
         "",
         "",
         {},
         {}},
        {"access denied",
         [](FakeHidBackend& b) {
             b.AddMouse("/dev/hidraw3");
             b.SetOpenError("/dev/hidraw3", HidOpenError::AccessDenied);
         },
         false,
         kAccessDeniedOn3,
         "",
         "",
         {},
         {}},
        {"access denied on the write node only",
         [](FakeHidBackend& b) {
             // The read node can be opened here. The empty readPath expected below means that its
             // handle must not stay in the link when the write node fails.
             SplitMouse(b);
             b.SetOpenError("/dev/hidraw4", HidOpenError::AccessDenied);
         },
         false,
         "Pelorix cannot open /dev/hidraw4: permission denied. Install the udev rule "
         "(resources/udev/70-pelorix.rules, see README) or add your user to the group that owns "
         "the node, then plug the mouse in again.",
         "",
         "",
         {},
         {}},
        {"open fails for another reason",
         [](FakeHidBackend& b) {
             b.AddMouse("/dev/hidraw3");
             b.SetOpenError("/dev/hidraw3", HidOpenError::Other);
         },
         false,
         "Pelorix cannot open /dev/hidraw3. Plug the mouse in again.",
         "",
         "",
         {},
         {}},
        {"unplugged between listing and opening",
         [](FakeHidBackend& b) {
             // Collections are listed without a node behind them, so Enumerate finds them but Open
             // reports NotFound. Unlike the other open errors, this counts as no device and gives
             // no message.
             b.AddCollection("/dev/hidraw3", kReadUsagePage, kVendorUsage);
             b.AddCollection("/dev/hidraw3", kWriteUsagePage, kVendorUsage);
         },
         false,
         "",
         "",
         "",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new backend and link for each case keep nodes, open errors and handles from carrying
        // over to the next.
        FakeHidBackend backend;
        c.setup(backend);
        DeviceLink link;
        const FindResult result = FindAndOpenDevice(backend, link);
        EXPECT_EQ(result.present, c.present);
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_EQ(PathOf(link.readHandle), c.readPath);
        EXPECT_EQ(PathOf(link.writeHandle), c.writePath);
        EXPECT_EQ(link.devicePath, c.writePath);
        EXPECT_EQ(link.readCaps, c.readCaps);
        EXPECT_EQ(link.writeCaps, c.writeCaps);
    }
}

TEST(FindAndOpenDeviceTest, HandlesReachTheirOwnNodes) {
    FakeHidBackend backend;
    SplitMouse(backend);
    DeviceLink link;
    ASSERT_TRUE(FindAndOpenDevice(backend, link).present);

    // The report is queued before the read, so the read returns at once instead of using its 1000
    // ms. The result is the report's 2 bytes, not the buffer's 16.
    backend.node("/dev/hidraw3")->PushInputReport({6, 0xF3});
    std::uint8_t buffer[16] = {};
    ASSERT_EQ(link.readHandle->ReadInputReport(buffer, sizeof buffer, 1000), 2);
    EXPECT_EQ(buffer[1], 0xF3);

    const std::uint8_t report[] = {7, 0x10, 3, 0x1F};
    ASSERT_TRUE(link.writeHandle->SendFeatureReport(report, sizeof report));
    EXPECT_EQ(backend.node("/dev/hidraw4")->SentFeatureReports(),
              (std::vector<Bytes>{{7, 0x10, 3, 0x1F}}));
    // The write must reach only its own node; a link with swapped or shared handles would leave a
    // record here.
    EXPECT_TRUE(backend.node("/dev/hidraw3")->SentFeatureReports().empty());
}

TEST(FindAndOpenDeviceTest, OpensASharedNodeOncePerCollection) {
    FakeHidBackend backend;
    backend.AddMouse("/dev/hidraw2");
    DeviceLink link;
    ASSERT_TRUE(FindAndOpenDevice(backend, link).present);
    // Only successful opens are counted, so 2 means one open for reading and one for writing,
    // although both collections have the same path.
    EXPECT_EQ(backend.openCount("/dev/hidraw2"), 2);
    EXPECT_NE(link.readHandle.get(), link.writeHandle.get());
}

// The hidraw3 and hidraw30 pairs, tried both ways round, rule out a prefix match. Two empty paths
// are equal as strings but must still give false, so an empty device path matches nothing.
TEST(IsOwnDevicePathTest, ComparesWholePathsWithoutCase) {
    const struct {
        const char* removed;
        const char* device;
        bool own;
    } cases[] = {
        {"/dev/hidraw3", "/dev/hidraw3", true},
        {"/DEV/HIDRAW3", "/dev/hidraw3", true},
        {"/dev/hidraw3", "/Dev/HidRaw3", true},
        {"/dev/hidraw4", "/dev/hidraw3", false},
        {"/dev/hidraw3", "/dev/hidraw30", false},
        {"/dev/hidraw30", "/dev/hidraw3", false},
        {"", "", false},
        {"/dev/hidraw3", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.removed << " vs " << c.device);
        EXPECT_EQ(IsOwnDevicePath(c.removed, c.device), c.own);
    }
}

TEST(DescribeCollectionsTest, ListsTheMouseCollectionsWithTheirLengths) {
    FakeHidBackend backend;
    backend.AddMouse("/dev/hidraw2");
    // This second node has the same descriptor but foreign IDs, so it must not appear in the
    // output.
    backend.AddNode("/dev/hidraw7", test::kMouseReportDescriptor);
    backend.AddCollection("/dev/hidraw7", kReadUsagePage, kVendorUsage, 0x046D, 0xC077);
    EXPECT_EQ(DescribeCollections(backend),
              "/dev/hidraw2 usage_page=0x0001 usage=0x0002 input=5 output=0 feature=0\n"
              "/dev/hidraw2 usage_page=0xFF00 usage=0x0001 input=8 output=0 feature=0\n"
              "/dev/hidraw2 usage_page=0xFF01 usage=0x0001 input=0 output=0 feature=9\n");

    FakeHidBackend empty;
    EXPECT_EQ(DescribeCollections(empty), "No ZENKO Z910K mouse (18F8:0F99) found.\n");
}

// Other tests lean on the fake's blocking read; a read that never wakes
// would hang them instead of failing.
TEST(FakeHidNodeTest, BlockedReadWakesForAReportAndForRemoval) {
    test::FakeHidNode node;
    std::uint8_t buffer[8] = {};
    // Running out of time gives 0, which callers can tell from the -1 of a removed device.
    EXPECT_EQ(node.ReadInputReport(buffer, sizeof buffer, 10), 0);

    // The async policy is needed: a deferred task would not start until get(), and wait_for would
    // never report ready. The push may come before the read begins to wait; the result is the
    // same, since the read checks the queue first.
    auto read = std::async(std::launch::async,
                           [&] { return node.ReadInputReport(buffer, sizeof buffer, -1); });
    node.PushInputReport({6, 0x00});
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(read.get(), 2);

    // The queue is empty again after the first read, so only the disconnect can end this one.
    read = std::async(std::launch::async,
                      [&] { return node.ReadInputReport(buffer, sizeof buffer, -1); });
    node.Disconnect();
    ASSERT_EQ(read.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(read.get(), -1);
}

}  // namespace
}  // namespace pelorix
