// The Linux HID backend and removal monitor, as far as they can be checked
// without the mouse or a running udev.
#include <gtest/gtest.h>

#include "device/device_link.h"
#include "platform/device_monitor.h"
#include "platform/hid_hidapi.h"
#include "test_support.h"

namespace pelorix {
namespace {

TEST(HidapiBackendTest, EnumeratesOnlyTheRequestedDevice) {
    auto backend = MakeHidapiBackend();
    for (const HidCollection& c : backend->Enumerate(kMouseVendorId, kMouseProductId)) {
        EXPECT_EQ(c.vendorId, kMouseVendorId);
        EXPECT_EQ(c.productId, kMouseProductId);
        EXPECT_FALSE(c.path.empty());
    }
}

TEST(HidapiBackendTest, OpenFailuresSayWhy) {
    test::ScratchDir dir;
    auto backend = MakeHidapiBackend();
    HidOpenError error = HidOpenError::None;

    EXPECT_EQ(backend->Open((dir / "hidraw9").string(), error), nullptr);
    EXPECT_EQ(error, HidOpenError::NotFound);
    EXPECT_TRUE(backend->ReportDescriptor((dir / "hidraw9").string()).empty());

    // Files and devices that are not hidraw nodes are refused, never handed to hidapi.
    const auto plain = dir / "hidraw8";
    test::WriteFile(plain, "not a device");
    for (const std::string& path : {plain.string(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(backend->Open(path, error), nullptr);
        EXPECT_EQ(error, HidOpenError::Other);
    }
}

TEST(DeviceRemovalMonitorTest, StopsWithoutAnyEvent) {
    DeviceRemovalMonitor monitor;
    if (!monitor.Start([](const std::string&) {}))
        GTEST_SKIP() << "udev not reachable here";
    EXPECT_TRUE(monitor.running());
    EXPECT_FALSE(monitor.Start([](const std::string&) {}));
    monitor.Stop();
    EXPECT_FALSE(monitor.running());
    // Restartable after a stop.
    EXPECT_TRUE(monitor.Start([](const std::string&) {}));
    monitor.Stop();
}

}  // namespace
}  // namespace pelorix
