// The Linux HID backend and removal monitor, as far as they can be checked
// without the mouse or a running udev.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "child_process.h"
#include "device/device_link.h"
#include "platform/bounded_sender.h"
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

// A device whose feature-report calls block until it is let go.
struct StalledDevice {
    std::mutex mutex;
    std::condition_variable changed;
    bool stalled = true;
    int calls = 0;
    std::vector<std::uint8_t> last;

    BoundedSender::SendFunction Function(const std::shared_ptr<StalledDevice>& self) {
        return [self](const std::vector<std::uint8_t>& report) {
            std::unique_lock lock(self->mutex);
            ++self->calls;
            self->last = report;
            self->changed.wait(lock, [&] { return !self->stalled; });
            return report[0] != 0;  // report ID 0: the device refuses it
        };
    }
    void LetGo() {
        {
            std::lock_guard lock(mutex);
            stalled = false;
        }
        changed.notify_all();
    }
};

std::size_t ThreadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

using std::chrono::milliseconds;
using SteadyTime = std::chrono::steady_clock;

TEST(BoundedSenderTest, SendsToAStalledDeviceFailAtOnceOnOneThread) {
    const std::size_t before = ThreadCount();
    auto device = std::make_shared<StalledDevice>();
    {
        const milliseconds timeout(50);
        BoundedSender sender(device->Function(device), timeout);
        EXPECT_FALSE(sender.Send({7, 1}));  // hangs in the device past its time

        const auto start = SteadyTime::now();
        for (std::uint8_t i = 0; i < 40; ++i)
            EXPECT_FALSE(sender.Send({7, i}));
        // Each would otherwise wait out a timeout of its own (2 s in all), or start a thread.
        EXPECT_LT(SteadyTime::now() - start, 10 * timeout);
        EXPECT_EQ(ThreadCount(), before + 1);
        {
            std::lock_guard lock(device->mutex);
            EXPECT_EQ(device->calls, 1);  // given-up reports never reach the device later
        }

        // Once the hanging call returns, the device takes reports again and
        // the sender passes on its answers.
        device->LetGo();
        EXPECT_TRUE(test::WaitUntil([&] { return sender.Send({7, 2}); }));
        EXPECT_FALSE(sender.Send({0, 3}));
        std::lock_guard lock(device->mutex);
        EXPECT_EQ(device->last, (std::vector<std::uint8_t>{0, 3}));
    }
    EXPECT_EQ(ThreadCount(), before);  // joined at close
}

TEST(BoundedSenderTest, ClosingDoesNotWaitForAHangingCall) {
    const std::size_t before = ThreadCount();
    auto device = std::make_shared<StalledDevice>();
    auto sender = std::make_unique<BoundedSender>(device->Function(device), milliseconds(20));
    EXPECT_FALSE(sender->Send({7, 1}));
    // Should closing wait for the call, the device answers after a while, so
    // that the fault fails the test instead of hanging it.
    std::thread answerLate([&] {
        std::this_thread::sleep_for(milliseconds(800));
        device->LetGo();
    });
    const auto start = SteadyTime::now();
    sender.reset();
    EXPECT_LT(SteadyTime::now() - start, milliseconds(400));
    answerLate.join();
    // The call returns late into state it still owns, and its thread ends.
    EXPECT_TRUE(test::WaitUntil([&] { return ThreadCount() == before; }));
}

TEST(DeviceRemovalMonitorTest, StopsWithoutAnyEvent) {
    EventLoop loop;
    DeviceRemovalMonitor monitor(loop);
    if (!monitor.Start([](const std::string&) {}, nullptr))
        GTEST_SKIP() << "udev not reachable here";
    EXPECT_TRUE(monitor.running());
    EXPECT_FALSE(monitor.Start([](const std::string&) {}, nullptr));
    monitor.Stop();
    EXPECT_FALSE(monitor.running());
    // Restartable after a stop.
    EXPECT_TRUE(monitor.Start([](const std::string&) {}, nullptr));
    monitor.Stop();
}

}  // namespace
}  // namespace pelorix
