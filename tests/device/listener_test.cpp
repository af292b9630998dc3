#include "device/input_listener.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "device/fake_hid.h"
#include "platform/read_interrupt.h"

namespace pelorix {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ListenerRulesTest, ReportsBecomeConfirmationLatchAndStop) {
    struct Case {
        const char* name;
        bool ready;  // driverReady before the reports
        int mode;    // MACRO_MODE2
        bool busy;   // an event is already latched
        std::vector<Bytes> reports;
        bool readyAfter;
        std::optional<std::uint8_t> latched;
        bool stop;
    };
    const std::optional<std::uint8_t> none;
    const Case cases[] = {
        {"press latches its code", true, 0, false, {{6, 243}}, true, 243, false},
        {"byte 0 is not tested while ready", true, 0, false, {{0, 243}}, true, 243, false},
        {"codes of no slot are latched too", true, 0, false, {{6, 255}}, true, 255, false},
        {"codes 1 ... 240 mean nothing", true, 1, false, {{6, 1}, {6, 240}}, true, none, false},
        {"busy press stops the macro in mode 0", true, 0, true, {{6, 241}}, true, 250, true},
        {"busy press does nothing in mode 1", true, 1, true, {{6, 241}}, true, 250, false},
        {"release stops in mode 1, even when idle", true, 1, false, {{6, 0}}, true, none, true},
        {"release does nothing in mode 0", true, 0, false, {{6, 0}}, true, none, false},
        {"release tests the low bit of the mode", true, 3, false, {{6, 0}}, true, none, true},
        {"waiting: presses are ignored, 06 00 confirms",
         false,
         0,
         false,
         {{6, 241}, {6, 0}},
         true,
         none,
         false},
        {"waiting: only report ID 6 confirms", false, 1, false, {{5, 0}}, false, none, false},
        {"a press after the confirmation latches",
         false,
         0,
         false,
         {{6, 0}, {6, 242}},
         true,
         242,
         false},
        {"short reports are ignored", true, 0, false, {{6}}, true, none, false},
    };
    for (const auto& c : cases) {
        HandshakeState handshake;
        handshake.driverReady = c.ready;
        handshake.blinkStarted = !c.ready;
        handshake.statusBlinkOn = !c.ready;
        ButtonEvents events;
        if (c.busy)
            events.Latch(250);
        std::atomic<int> mode{c.mode};
        int invalidations = 0;
        InputReportListener listener(handshake, events, mode, {[&] { ++invalidations; }, nullptr});
        for (const auto& r : c.reports)
            listener.ProcessReport(r.data(), r.size());

        EXPECT_EQ(handshake.driverReady.load(), c.readyAfter) << c.name;
        const std::optional<std::uint8_t> latched =
            events.eventPending() ? std::optional(events.pendingEventCode()) : std::nullopt;
        EXPECT_EQ(latched, c.latched) << c.name;
        EXPECT_EQ(events.stopRequested(), c.stop) << c.name;
        if (!c.ready && c.readyAfter) {
            EXPECT_FALSE(handshake.blinkStarted) << c.name;
            EXPECT_FALSE(handshake.statusBlinkOn) << c.name;
            EXPECT_EQ(invalidations, 1) << c.name;
        }
    }
}

// Voluntary context switches of every thread of this process but the calling one.
long OtherThreadsSwitches() {
    namespace fs = std::filesystem;
    const std::string self = std::to_string(gettid());
    long total = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self)
            continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("voluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

TEST(ListenerThreadTest, WakesTheExecutorAndReportsRemovalWithoutPolling) {
    HandshakeState handshake;
    ButtonEvents events;
    std::atomic<int> mode{0};
    std::promise<void> gone;
    InputReportListener listener(handshake, events, mode, {nullptr, [&] { gone.set_value(); }});
    auto node = std::make_shared<test::FakeHidNode>();
    test::FakeHidHandle device(node);
    listener.Start(&device, 8, {6});

    // The executor's side: blocked until the listener latches, no polling loop.
    auto executor = std::async(std::launch::async, [&] { return events.WaitForEvent(); });
    // The pointer collection's reports share the node; they are not the mouse's events.
    node->PushInputReport({1, 250, 0, 0, 0});
    node->PushInputReport({6, 244, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(executor.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(executor.get(), 244);

    // Idle: the thread sleeps in its read and never wakes by itself. First let
    // it reach that read (under a sanitizer it may still be finishing the
    // event): no new wait for 200 ms, at most 5 s.
    int before = node->waits();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int settled = 0; settled < 10 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int now = node->waits();
        settled = now == before ? settled + 1 : 0;
        before = now;
    }
    const long switches = OtherThreadsSwitches();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(node->waits(), before);
    EXPECT_EQ(OtherThreadsSwitches(), switches) << "idle wake-ups in one second";

    node->Disconnect();
    EXPECT_EQ(gone.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    listener.Stop();
}

TEST(ListenerThreadTest, StopEndsTheWaitingReadAtOnceAndTheListenerStartsAgain) {
    HandshakeState handshake;
    ButtonEvents events;
    std::atomic<int> mode{0};
    InputReportListener listener(handshake, events, mode, {});
    auto node = std::make_shared<test::FakeHidNode>();
    test::FakeHidHandle device(node);
    for (int round = 0; round < 2; ++round) {
        listener.Start(&device, 8, {6});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // in its read
        const auto start = std::chrono::steady_clock::now();
        listener.Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    }
    // A report that comes while nothing listens waits for the next start.
    node->PushInputReport({6, 243, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(node->PendingInputReports(), 1u);
    listener.Start(&device, 8, {6});
    EXPECT_EQ(events.WaitForEvent(std::chrono::steady_clock::now() + std::chrono::seconds(5)), 243);
    listener.Stop();
}

// A node read the way hidraw is: one report per read, the system's blocking
// read alone (a sequenced-packet socket keeps each report whole). A signal
// ends the read with 0, as on the real node.
class BlockingNode : public HidHandle {
  public:
    BlockingNode() { ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds_); }
    ~BlockingNode() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    void Push(const Bytes& report) {
        ASSERT_EQ(::send(fds_[1], report.data(), report.size(), 0),
                  static_cast<ssize_t>(report.size()));
    }
    bool SendFeatureReport(const std::uint8_t*, std::size_t) override { return false; }
    int ReadInputReport(std::uint8_t*, std::size_t, int) override { return 0; }
    int ReadInputReportUntilWoken(std::uint8_t*, std::size_t, WakeHandle) override {
        ++wakerReads;
        return -1;  // not the way this node is read: ends the listener
    }
    int ReadInputReportBlocking(std::uint8_t* buffer, std::size_t length) override {
        ++blockingReads;
        // A thread held up between its check for the stop and the read: a
        // signal sent meanwhile ends the sleep, not the read.
        if (lateRead)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const ssize_t n = ::read(fds_[0], buffer, length);
        if (n < 0 && errno == EINTR)
            return 0;
        return n < 0 ? -1 : static_cast<int>(n);
    }
    std::atomic<int> blockingReads{0};
    std::atomic<int> wakerReads{0};
    std::atomic<bool> lateRead{false};

  private:
    int fds_[2] = {-1, -1};
};

TEST(ListenerThreadTest, TheBlockingReadEndsAtEveryStopAndStartsAgain) {
    HandshakeState handshake;
    ButtonEvents events;
    std::atomic<int> mode{0};
    InputReportListener listener(handshake, events, mode, {});
    BlockingNode node;
    // In its read, and on its way there: a signal sent before the thread is
    // in its read must not leave it there.
    for (const bool late : {false, true, false, true}) {
        node.lateRead = late;
        listener.Start(&node, 8, {6});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        listener.Stop();
    }
    node.lateRead = false;
    EXPECT_GT(node.blockingReads.load(), 0);
    EXPECT_EQ(node.wakerReads.load(), 0);
    // A report that came while nothing listened is the next start's.
    node.Push({6, 243, 0, 0, 0, 0, 0, 0});
    listener.Start(&node, 8, {6});
    EXPECT_EQ(events.WaitForEvent(std::chrono::steady_clock::now() + std::chrono::seconds(5)), 243);
    listener.Stop();
}

TEST(ListenerThreadTest, BlockingReadsLoseNoPressOfAFastRunAndIgnorePressesWhileBusy) {
    HandshakeState handshake;
    ButtonEvents events;
    std::atomic<int> mode{0};
    InputReportListener listener(handshake, events, mode, {});
    BlockingNode node;
    // Functions that finish at once on the listener's thread, until busy is
    // set: then the executor's, which has not finished them yet.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> performed;
    bool busy = false;
    events.SetImmediateHandler([&](std::uint8_t code) {
        std::lock_guard<std::mutex> guard(mutex);
        performed.push_back(code);
        changed.notify_all();
        return !busy;
    });
    listener.Start(&node, 8, {6});
    const auto waitFor = [&](std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5),
                                [&] { return performed.size() >= count; });
    };

    // Five presses (with their releases) as fast as they can be sent: every one is performed.
    for (std::uint8_t code = 241; code <= 245; ++code) {
        node.Push({6, code, 0, 0, 0, 0, 0, 0});
        node.Push({6, 0, 0, 0, 0, 0, 0, 0});
    }
    ASSERT_TRUE(waitFor(5));
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(performed, (std::vector<int>{241, 242, 243, 244, 245}));
        busy = true;
    }
    // One left to the executor: presses until it finishes are not latched
    // (in this mode each asks the playing macro to stop instead).
    node.Push({6, 246, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(waitFor(6));
    ASSERT_EQ(events.WaitForEvent(std::chrono::steady_clock::now() + std::chrono::seconds(5)), 246);
    node.Push({6, 247, 0, 0, 0, 0, 0, 0});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!events.stopRequested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(events.stopRequested());
    EXPECT_EQ(events.pendingEventCode(), 246);
    events.FinishEvent();
    {
        std::lock_guard<std::mutex> guard(mutex);
        busy = false;
    }
    node.Push({6, 248, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(waitFor(7));
    listener.Stop();
    std::lock_guard<std::mutex> guard(mutex);
    EXPECT_EQ(performed, (std::vector<int>{241, 242, 243, 244, 245, 246, 248}));
    EXPECT_EQ(node.wakerReads.load(), 0);
}

TEST(ButtonEventsTest, OneEventAtATimeAndShutdownWakesWaiters) {
    ButtonEvents events;
    EXPECT_TRUE(events.Latch(241));
    EXPECT_FALSE(events.Latch(242));
    EXPECT_EQ(events.WaitForEvent(std::chrono::steady_clock::now()), 241);
    events.FinishEvent();
    EXPECT_EQ(events.WaitForEvent(std::chrono::steady_clock::now()), std::nullopt);
    EXPECT_TRUE(events.Latch(242));
    events.FinishEvent();

    auto waiter = std::async(std::launch::async, [&] { return events.WaitForEvent(); });
    events.Shutdown();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), std::nullopt);
}

TEST(ButtonEventsTest, NoLatchIsLostBetweenTheExecutorsCheckAndItsSleep) {
    // Many hand-offs, each latched while the executor may be anywhere between
    // finding nothing and going to sleep: a lost wake-up leaves it asleep.
    constexpr int kHandOffs = 3000;
    ButtonEvents events;
    auto executor = std::async(std::launch::async, [&] {
        int handled = 0;
        while (const auto code = events.WaitForEvent()) {
            EXPECT_EQ(*code, 240 + handled % 8);
            ++handled;
            events.FinishEvent();
        }
        return handled;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < kHandOffs && std::chrono::steady_clock::now() < deadline; ++i) {
        while (!events.Latch(static_cast<std::uint8_t>(240 + i % 8)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    // The last event is handled before Shutdown ends the wait.
    while (events.eventPending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    events.Shutdown();
    ASSERT_EQ(executor.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(executor.get(), kHandOffs);
}

}  // namespace
}  // namespace pelorix
