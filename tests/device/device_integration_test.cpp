// The device layer end to end: the real pelorix-virtual-mouse process on a
// Unix socket, reached through the socket HID backend. Also the backend's own
// failure paths and its handling of frames that arrive in pieces.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "actions/action_executor.h"
#include "actions/recording_injector.h"
#include "child_process.h"
#include "config/mouse_config.h"
#include "device/device_link.h"
#include "device/feature_report.h"
#include "device/handshake.h"
#include "device/input_listener.h"
#include "device/upload.h"
#include "platform/hid_socket.h"
#include "test_support.h"

namespace pelorix {
namespace {

using namespace std::chrono_literals;
using test::Clock;
using Bytes = std::vector<std::uint8_t>;
using test::ScratchDir;

// Every wait in this file is bounded by this, so a fault fails instead of hanging.
constexpr auto kWait = test::kChildWait;
using test::MillisLeft;
using test::WaitUntil;

// sun_path holds 107 characters; scratch folders are named after the test.
bool FitsSocketAddress(const std::filesystem::path& path) {
    return path.string().size() < sizeof(sockaddr_un::sun_path);
}

// A listening socket of the test's own at path, or -1.
int ListenAt(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, text.data(), text.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The virtual mouse as a child process. The child is killed and reaped with
// the object.
class MouseProcess {
  public:
    explicit MouseProcess(const std::filesystem::path& socket)
        : socket_(socket),
          process_(PELORIX_BUILD_DIR "/pelorix-virtual-mouse", {socket.string()}) {}

    bool started() const { return process_.started(); }

    // Until the mouse answers on its socket; false when the child ended first.
    bool WaitForListening() {
        return WaitUntil([this] {
                   if (process_.Exited())
                       return true;
                   sockaddr_un address{};
                   address.sun_family = AF_UNIX;
                   const std::string path = socket_.string();
                   std::memcpy(address.sun_path, path.data(), path.size());
                   const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                   const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                                                   sizeof(address)) == 0;
                   ::close(fd);
                   return answered;
               }) &&
               !process_.Exited();
    }

    bool Send(const std::string& line) { return process_.WriteLine(line); }
    void CloseInput() { process_.CloseInput(); }
    // The next line of the child's standard output, or nothing after kWait.
    std::optional<std::string> ReadLine() { return process_.ReadLine(); }
    std::vector<std::string> ReadLines(std::size_t count) { return process_.ReadLines(count); }
    // The exit status once the child has ended within kWait.
    std::optional<int> WaitForExit() { return process_.WaitForExit(); }

  private:
    std::filesystem::path socket_;
    test::ChildProcess process_;
};

std::vector<std::string> PaddedLines(const std::vector<std::string>& meaningful) {
    std::vector<std::string> lines;
    for (const auto& m : meaningful)
        lines.push_back(m + " 00 00 00 00 00");
    return lines;
}

class DeviceIntegrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FitsSocketAddress(socket_)) << socket_;
        // The socket file of an earlier run that ended without cleaning up.
        const int stale = ListenAt(socket_);
        ASSERT_GE(stale, 0);
        ::close(stale);
        mouse_ = std::make_unique<MouseProcess>(socket_);
        ASSERT_TRUE(mouse_->started());
        ASSERT_TRUE(mouse_->WaitForListening()) << "the virtual mouse did not start listening";
        backend_ = MakeSocketHidBackend(socket_.string());
    }

    void OpenMouse() {
        const FindResult found = FindAndOpenDevice(*backend_, link_);
        ASSERT_TRUE(found.present) << found.problem;
    }

    void Upload(MouseConfig& config) {
        sender_ =
            std::make_unique<FeatureReportSender>(link_.writeHandle.get(), link_.writeCaps.feature);
        SendProfileUpload(config, *sender_, handshake_);
    }

    void StartListener(ListenerHooks hooks = {}) {
        listener_ = std::make_unique<InputReportListener>(handshake_, events_, macroMode_,
                                                          std::move(hooks));
        listener_->Start(link_.readHandle.get(), link_.readCaps.input, link_.readReportIds);
    }

    // Declared in the order they are needed; destroyed the other way round,
    // so the listener stops before its handle closes and the mouse goes last.
    ScratchDir dir_;
    std::filesystem::path socket_ = dir_ / "m";
    std::unique_ptr<MouseProcess> mouse_;
    std::unique_ptr<HidBackend> backend_;
    DeviceLink link_;
    std::unique_ptr<FeatureReportSender> sender_;
    HandshakeState handshake_;
    ButtonEvents events_;
    std::atomic<int> macroMode_{0};
    std::unique_ptr<InputReportListener> listener_;
};

const std::vector<std::string> kFactoryReports = {
    "07 10 01 01", "07 10 02 02", "07 10 03 03", "07 10 05 05", "07 10 04 04",
    "07 10 06 1F", "07 11 00 00", "07 09 00 90", "07 12 06 00",
};

TEST_F(DeviceIntegrationTest, FindsBothVendorCollectionsWithTheirReportLengths) {
    OpenMouse();
    EXPECT_NE(link_.readHandle, nullptr);
    EXPECT_NE(link_.writeHandle, nullptr);
    EXPECT_EQ(link_.readCaps.input, 8);
    EXPECT_EQ(link_.writeCaps.feature, 9);
    EXPECT_EQ(link_.devicePath, socket_.string());
}

TEST_F(DeviceIntegrationTest, FactoryUploadAndClosingPutExactlyTheseReportsOnTheWire) {
    OpenMouse();
    MouseConfig config;
    config.SetFactoryValues();
    Upload(config);
    EXPECT_EQ(mouse_->ReadLines(kFactoryReports.size()), PaddedLines(kFactoryReports));
    EXPECT_FALSE(handshake_.driverReady);
    EXPECT_EQ(handshake_.startButtonSlot, 6);

    SendClosingReport(*sender_);
    EXPECT_EQ(mouse_->ReadLine(), PaddedLines({"07 20 00 00"})[0]);

    ASSERT_TRUE(mouse_->Send("state"));
    EXPECT_EQ(mouse_->ReadLine(),
              "buttons=01 02 03 04 05 1F wheel=00 level=0 step=1 lighting=0 fire=06 closed=yes "
              "waiting=yes");
}

TEST_F(DeviceIntegrationTest, ClickOfThePcButtonConfirmsAndLaterPressesLatch) {
    OpenMouse();
    MouseConfig config;
    config.SetFactoryValues();
    Upload(config);
    // The mouse has taken the whole upload once it has printed it.
    ASSERT_EQ(mouse_->ReadLines(kFactoryReports.size()).size(), kFactoryReports.size());
    ASSERT_FALSE(handshake_.driverReady);
    StartListener();

    // While waiting, presses are not events.
    ASSERT_TRUE(mouse_->Send("press 3"));
    ASSERT_TRUE(mouse_->Send("click 6"));
    ASSERT_TRUE(WaitUntil([&] { return handshake_.driverReady.load(); }));
    EXPECT_FALSE(handshake_.blinkStarted);
    EXPECT_FALSE(events_.eventPending());

    ASSERT_TRUE(mouse_->Send("press 3"));
    EXPECT_EQ(events_.WaitForEvent(Clock::now() + kWait), 243);
}

TEST_F(DeviceIntegrationTest, BusyPressOrReleaseStopsAMacroByPlaybackMode) {
    struct Case {
        int mode;
        const char* second;  // after "press 1", which latches
    };
    const Case cases[] = {{0, "press 2"}, {1, "release"}};
    OpenMouse();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        events_.Reset();
        macroMode_ = c.mode;
        StartListener();
        ASSERT_TRUE(mouse_->Send("press 1"));
        ASSERT_TRUE(mouse_->Send(c.second));
        EXPECT_TRUE(WaitUntil([&] { return events_.stopRequested(); }));
        EXPECT_EQ(events_.pendingEventCode(), 241);
        listener_.reset();
    }
}

TEST_F(DeviceIntegrationTest, UnplugEndsTheReadsAndTheMouseIsGone) {
    OpenMouse();
    std::atomic<bool> gone{false};
    StartListener({.invalidate = {}, .deviceGone = [&] { gone = true; }});

    ASSERT_TRUE(mouse_->Send("unplug"));
    EXPECT_TRUE(WaitUntil([&] { return gone.load(); }));
    EXPECT_EQ(mouse_->WaitForExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(socket_));

    DeviceLink again;
    EXPECT_FALSE(FindAndOpenDevice(*backend_, again).present);
    // The write handle of a removed mouse fails instead of raising SIGPIPE.
    const Bytes closing = {7, 0x20, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(link_.writeHandle->SendFeatureReport(closing.data(), closing.size()));
}

TEST_F(DeviceIntegrationTest, EndOfInputEndsTheMouse) {
    mouse_->CloseInput();
    EXPECT_EQ(mouse_->WaitForExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(socket_));
}

// What the backend reports when nothing answers on the path, or the caller may
// not connect to it.
TEST(SocketBackendTest, AbsentOrForbiddenMouse) {
    ScratchDir dir;
    const auto missing = dir / "missing";
    const auto stale = dir / "stale";
    const auto plainFile = dir / "file";
    const auto forbidden = dir / "forbidden";
    ASSERT_TRUE(FitsSocketAddress(forbidden));
    const int staleFd = ListenAt(stale);
    ASSERT_GE(staleFd, 0);
    ::close(staleFd);  // the file stays, nobody listens
    test::WriteFile(plainFile, "not a socket");
    // Writable for everybody, so that only the missing listener stands in the way.
    ASSERT_EQ(::chmod(stale.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(plainFile.c_str(), 0666), 0);
    const int forbiddenFd = ListenAt(forbidden);
    ASSERT_GE(forbiddenFd, 0);
    ASSERT_EQ(::chmod(forbidden.c_str(), 0), 0);

    struct Case {
        std::filesystem::path path;
        HidOpenError error;
    };
    const Case cases[] = {
        {missing, HidOpenError::NotFound},
        {stale, HidOpenError::NotFound},
        {plainFile, HidOpenError::NotFound},
        {forbidden, HidOpenError::AccessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        // Permissions do not hold back root: try as an unprivileged user in a
        // child, which reports the open's result as its exit status.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::geteuid() == 0 && ::setuid(65534) != 0)
                ::_exit(100);
            auto backend = MakeSocketHidBackend(c.path.string());
            if (!backend->Enumerate(kMouseVendorId, kMouseProductId).empty())
                ::_exit(101);
            if (!backend->ReportDescriptor(c.path.string()).empty())
                ::_exit(102);
            HidOpenError error = HidOpenError::None;
            if (backend->Open(c.path.string(), error) != nullptr)
                ::_exit(103);
            ::_exit(static_cast<int>(error));
        }
        int status = 0;
        const bool ended = WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ended);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.error));
    }
    ::close(forbiddenFd);
}

// A peer of the test's own that accepts one connection and writes to it one
// byte at a time, to check that reads put whole frames together.
class PiecewisePeer {
  public:
    explicit PiecewisePeer(const std::filesystem::path& path) : listener_(ListenAt(path)) {}
    ~PiecewisePeer() {
        released_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    PiecewisePeer(const PiecewisePeer&) = delete;
    PiecewisePeer& operator=(const PiecewisePeer&) = delete;

    bool listening() const { return listener_ >= 0; }

    // Writes before, waits for Release, writes after, then closes.
    void Serve(Bytes before, Bytes after) {
        thread_ = std::thread([this, before = std::move(before), after = std::move(after)] {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, MillisLeft(Clock::now() + kWait)) != 1)
                return;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            auto trickle = [fd](const Bytes& bytes) {
                for (const std::uint8_t byte : bytes) {
                    std::this_thread::sleep_for(1ms);
                    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
                        return;
                }
            };
            trickle(before);
            WaitUntil([this] { return released_.load(); });
            trickle(after);
            ::close(fd);
        });
    }
    void Release() { released_ = true; }

  private:
    int listener_;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

TEST(SocketBackendTest, FramesArrivingInPiecesAreReadWhole) {
    ScratchDir dir;
    const auto path = dir / "p";
    ASSERT_TRUE(FitsSocketAddress(path));

    SocketHello hello;
    hello.vendorId = kMouseVendorId;
    hello.productId = kMouseProductId;
    hello.collections = {{kReadUsagePage, kVendorUsage}, {kWriteUsagePage, kVendorUsage}};
    hello.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0};
    const Bytes helloFrame = EncodeSocketFrame(kSocketFrameHello, EncodeSocketHello(hello));
    const Bytes press = {6, 0xF3, 0, 0, 0, 0, 0, 0};
    const Bytes longer = {6, 0xF4, 1, 2, 3, 4, 5, 6, 7, 8};
    Bytes inputs = EncodeSocketFrame(kSocketFrameInput, press);
    const Bytes second = EncodeSocketFrame(kSocketFrameInput, longer);
    inputs.insert(inputs.end(), second.begin(), second.end());

    {
        PiecewisePeer peer(path);
        ASSERT_TRUE(peer.listening());
        peer.Serve(helloFrame, {});
        const auto collections =
            MakeSocketHidBackend(path.string())->Enumerate(kMouseVendorId, kMouseProductId);
        ASSERT_EQ(collections.size(), 2u);
        EXPECT_EQ(collections[1].path, path.string());
        EXPECT_EQ(collections[1].usagePage, kWriteUsagePage);
        EXPECT_EQ(collections[1].usage, kVendorUsage);
    }
    std::filesystem::remove(path);

    PiecewisePeer peer(path);
    ASSERT_TRUE(peer.listening());
    peer.Serve(helloFrame, inputs);
    HidOpenError error = HidOpenError::Other;
    auto handle = MakeSocketHidBackend(path.string())->Open(path.string(), error);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(error, HidOpenError::None);

    Bytes buffer(8, 0xEE);
    // The hello is no input report: nothing to read until the peer goes on.
    EXPECT_EQ(handle->ReadInputReport(buffer.data(), buffer.size(), 100), 0);
    peer.Release();
    ASSERT_EQ(handle->ReadInputReport(buffer.data(), buffer.size(), 5000), 8);
    EXPECT_EQ(buffer, press);
    // A report longer than the buffer is cut to it.
    ASSERT_EQ(handle->ReadInputReport(buffer.data(), buffer.size(), 5000), 8);
    EXPECT_EQ(buffer, Bytes(longer.begin(), longer.begin() + 8));
    // The peer has closed: the device is gone, for every later read as well.
    EXPECT_EQ(handle->ReadInputReport(buffer.data(), buffer.size(), 5000), -1);
    EXPECT_EQ(handle->ReadInputReport(buffer.data(), buffer.size(), -1), -1);
}

// A mouse that stops taking feature reports (its socket is never read again):
// each press that sends a report, and the close sequence after it, end within
// a bound instead of waiting for the mouse for ever.
TEST(SocketBackendTest, AMouseThatStopsReadingHoldsUpNeitherPressesNorClosing) {
    ScratchDir dir;
    const auto path = dir / "s";
    ASSERT_TRUE(FitsSocketAddress(path));
    const int listener = ListenAt(path);
    ASSERT_GE(listener, 0);
    HidOpenError error = HidOpenError::Other;
    auto handle = MakeSocketHidBackend(path.string())->Open(path.string(), error);
    ASSERT_NE(handle, nullptr);
    const int peer = ::accept(listener, nullptr, nullptr);  // and never read
    ASSERT_GE(peer, 0);

    std::vector<std::string> logged;
    FeatureReportSender sender(handle.get(), 9, [&](const std::string& m) { logged.push_back(m); });
    DriverState state;
    state.settingsPath = dir / "config.ini";
    state.config.SetFactoryValues();
    state.config.buttonDpiAction = {0, 0, 0, 0, 0, 2};  // as the upload derives it
    RecordingInjector recorder;
    SteadyClock clock;
    ExecutorServices services;
    services.sender = &sender;
    services.injector = &recorder;
    services.shell = &recorder;
    services.clock = &clock;
    ActionExecutor executor(state, services);

    // Slot 6 cycles the DPI level: one report a press, until the stream is full.
    constexpr auto kBound = 2s;
    constexpr std::uint8_t kDpiCycle = 246;
    int presses = 0;
    for (; presses < 20000 && logged.empty(); ++presses) {
        const auto start = Clock::now();
        executor.HandleEvent(kDpiCycle);
        ASSERT_LT(Clock::now() - start, kBound) << "press " << presses;
    }
    ASSERT_EQ(logged.size(), 1u) << "the mouse took " << presses << " reports";
    EXPECT_NE(logged[0].find("did not take a feature report"), std::string::npos);

    const auto start = Clock::now();
    executor.HandleEvent(kDpiCycle);
    executor.Stop();
    SendClosingReport(sender);
    EXPECT_LT(Clock::now() - start, kBound);
    EXPECT_EQ(logged.size(), 1u);  // one message for the whole run of failures
    ::close(peer);
    ::close(listener);
}

}  // namespace
}  // namespace pelorix
