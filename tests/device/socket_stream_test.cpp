// The virtual mouse's protocol over a scripted stream: what every system's
// socket may do (take part of a frame, have nothing yet, end) and what the
// device handle makes of it.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <future>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "platform/hid_socket_stream.h"
#include "platform/read_interrupt.h"
#ifndef _WIN32
#include "test_support.h"
#endif

namespace pelorix {
namespace {

// Each call takes the next scripted step; an empty script means "nothing now"
// and a wait that times out.
class ScriptedStream : public SocketStream {
  public:
    struct Step {
        Io io = Io::WouldBlock;
        std::vector<std::uint8_t> bytes;  // received, or how many to take when sending (size)
    };
    std::deque<Step> sends;
    std::deque<Step> receives;
    std::deque<Wait> sendWaits;
    std::deque<Wait> receiveWaits;
    std::vector<std::uint8_t> sent;
    int wokenWaits = 0;

    Io SendSome(std::span<const std::uint8_t> bytes, std::size_t& moved) override {
        if (sends.empty())
            return Io::WouldBlock;
        Step step = sends.front();
        sends.pop_front();
        if (step.io == Io::Done) {
            moved = std::min(step.bytes.size(), bytes.size());
            sent.insert(sent.end(), bytes.begin(), bytes.begin() + static_cast<long>(moved));
        }
        return step.io;
    }
    Io ReceiveSome(std::span<std::uint8_t> buffer, std::size_t& moved) override {
        if (receives.empty())
            return Io::WouldBlock;
        Step step = receives.front();
        receives.pop_front();
        if (step.io == Io::Done) {
            moved = step.bytes.size();
            std::copy(step.bytes.begin(), step.bytes.end(), buffer.begin());
        }
        return step.io;
    }
    Wait WaitSendable(int) override { return Next(sendWaits); }
    Wait WaitReceivable(int, const WakeHandle* wake) override {
        if (wake != nullptr)
            ++wokenWaits;
        return Next(receiveWaits);
    }

  private:
    static Wait Next(std::deque<Wait>& waits) {
        if (waits.empty())
            return Wait::TimedOut;
        const Wait w = waits.front();
        waits.pop_front();
        return w;
    }
};

using Io = SocketStream::Io;
using Wait = SocketStream::Wait;

std::vector<std::uint8_t> Frame(std::uint8_t type, std::vector<std::uint8_t> payload) {
    return EncodeSocketFrame(type, payload);
}

TEST(SocketStreamTest, AFeatureReportGoesOutWholeThroughPartSendsAndWaits) {
    auto owned = std::make_unique<ScriptedStream>();
    ScriptedStream& stream = *owned;
    // 3 bytes, then a full socket until it drains, then the rest (the stream
    // takes at most what is offered).
    stream.sends = {{Io::Done, std::vector<std::uint8_t>(3)},
                    {Io::WouldBlock, {}},
                    {Io::Done, std::vector<std::uint8_t>(64)}};
    stream.sendWaits = {Wait::Ready};
    const auto handle = MakeSocketHidHandle(std::move(owned));
    const std::vector<std::uint8_t> report = {0x07, 0x10, 0x03, 0x1F};
    ASSERT_TRUE(handle->SendFeatureReport(report.data(), report.size()));
    EXPECT_EQ(stream.sent, Frame(kSocketFrameFeature, report));
}

TEST(SocketStreamTest, AHalfSentFrameBreaksTheStreamForEveryLaterReport) {
    struct Case {
        const char* name;
        ScriptedStream::Step secondStep;
        Wait wait;
    };
    const Case cases[] = {
        {"the mouse stops reading", {Io::WouldBlock, {}}, Wait::TimedOut},
        {"the wait fails", {Io::WouldBlock, {}}, Wait::Failed},
        {"the connection ends", {Io::Ended, {}}, Wait::Ready},
    };
    for (const Case& c : cases) {
        auto owned = std::make_unique<ScriptedStream>();
        ScriptedStream& stream = *owned;
        stream.sends = {{Io::Done, std::vector<std::uint8_t>(2)}, c.secondStep};
        stream.sendWaits = {c.wait};
        const auto handle = MakeSocketHidHandle(std::move(owned));
        const std::vector<std::uint8_t> report = {0x07, 0x20, 0x00, 0x00};
        EXPECT_FALSE(handle->SendFeatureReport(report.data(), report.size())) << c.name;
        // The stream would take everything now, but the mouse would read the
        // rest of the cut frame as the start of this one.
        stream.sends = {{Io::Done, std::vector<std::uint8_t>(64)}};
        EXPECT_FALSE(handle->SendFeatureReport(report.data(), report.size())) << c.name;
        EXPECT_EQ(stream.sent.size(), 2u) << c.name;
    }
}

TEST(SocketStreamTest, InputReportsComeWholeFromAnyPiecesAfterTheHello) {
    auto owned = std::make_unique<ScriptedStream>();
    ScriptedStream& stream = *owned;
    std::vector<std::uint8_t> bytes = Frame(kSocketFrameHello, {0xF8, 0x18, 0x99, 0x0F, 0});
    const auto press = Frame(kSocketFrameInput, {0x06, 0xF3});
    const auto empty = Frame(kSocketFrameInput, {});
    const auto release = Frame(kSocketFrameInput, {0x06, 0x00, 0x11, 0x22});
    for (const auto* f : {&press, &empty, &release})
        bytes.insert(bytes.end(), f->begin(), f->end());
    // One byte at a time, with "nothing yet" between the pieces, then the end.
    for (const std::uint8_t b : bytes) {
        stream.receives.push_back({Io::Done, {b}});
        stream.receives.push_back({Io::WouldBlock, {}});
        stream.receiveWaits.push_back(Wait::Ready);
    }
    stream.receives.push_back({Io::Ended, {}});
    const auto handle = MakeSocketHidHandle(std::move(owned));

    std::uint8_t buffer[3] = {};
    ASSERT_EQ(handle->ReadInputReport(buffer, sizeof buffer, 1000), 2);
    EXPECT_EQ(buffer[0], 0x06);
    EXPECT_EQ(buffer[1], 0xF3);
    // The empty report is skipped; a longer report is cut to the buffer.
    ASSERT_EQ(handle->ReadInputReport(buffer, sizeof buffer, 1000), 3);
    EXPECT_EQ(buffer[2], 0x11);
    EXPECT_EQ(handle->ReadInputReport(buffer, sizeof buffer, 1000), -1);
}

TEST(SocketStreamTest, FramesThatArrivedBeforeTheEndAreStillRead) {
    auto owned = std::make_unique<ScriptedStream>();
    ScriptedStream& stream = *owned;
    auto bytes = Frame(kSocketFrameInput, {0x06, 0xF1});
    const auto second = Frame(kSocketFrameInput, {0x06, 0x00});
    bytes.insert(bytes.end(), second.begin(), second.end());
    stream.receives = {{Io::Done, bytes}, {Io::Ended, {}}};
    const auto handle = MakeSocketHidHandle(std::move(owned));
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(handle->ReadInputReport(buffer, sizeof buffer, 1000), 2);
    EXPECT_EQ(handle->ReadInputReport(buffer, sizeof buffer, 1000), 2);
    EXPECT_EQ(buffer[1], 0x00);
    EXPECT_EQ(handle->ReadInputReport(buffer, sizeof buffer, 1000), -1);
    EXPECT_EQ(handle->ReadInputReport(buffer, sizeof buffer, 1000), -1);
}

TEST(SocketStreamTest, AWaitWithoutAReportEndsInZeroAndAFailedWaitInMinusOne) {
    struct Case {
        const char* name;
        bool woken;
        Wait wait;
        int expected;
    };
    const Case cases[] = {
        {"timed out", false, Wait::TimedOut, 0},
        {"woken", true, Wait::Woken, 0},
        {"failed", false, Wait::Failed, -1},
        {"failed while waiting for the waker", true, Wait::Failed, -1},
    };
    for (const Case& c : cases) {
        auto owned = std::make_unique<ScriptedStream>();
        ScriptedStream& stream = *owned;
        // Half a frame, then nothing more.
        stream.receives = {{Io::Done, {kSocketFrameInput, 2}}};
        stream.receiveWaits = {c.wait};
        const auto handle = MakeSocketHidHandle(std::move(owned));
        std::uint8_t buffer[8] = {};
        const int got = c.woken ? handle->ReadInputReportUntilWoken(buffer, sizeof buffer, {})
                                : handle->ReadInputReport(buffer, sizeof buffer, 50);
        EXPECT_EQ(got, c.expected) << c.name;
        // The waker is watched exactly when the caller gave one.
        EXPECT_EQ(stream.wokenWaits, c.woken ? 1 : 0) << c.name;
    }
}

// A stream without a blocking call (Windows' sockets, a scripted one): the
// handle says so, and the listener waits with its waker instead.
TEST(SocketStreamTest, AStreamWithoutABlockingReceiveLeavesTheBlockingReadUnsupported) {
    auto owned = std::make_unique<ScriptedStream>();
    owned->receives = {{Io::Done, Frame(kSocketFrameInput, {0x06, 0xF3})}};
    const auto handle = MakeSocketHidHandle(std::move(owned));
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(handle->ReadInputReportBlocking(buffer, sizeof buffer), kReadBlockingUnsupported);
    // Nothing was lost by asking: the report is read the other way.
    EXPECT_EQ(handle->ReadInputReport(buffer, sizeof buffer, 1000), 2);
}

#ifndef _WIN32
// The listener's blocking read on a real Unix socket: the frames in any
// pieces, the hello and empty reports passed over, a signal ending the wait
// with 0 and the peer's end with -1. A scripted stream has no blocking call.
TEST(SocketStreamTest, TheBlockingReadTakesWholeReportsAndEndsAtASignalOrTheEnd) {
    test::ScratchDir dir;
    const std::string path = (dir / "m").string();
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    HidOpenError error = HidOpenError::Other;
    auto stream = ConnectSocketStream(path, error);
    ASSERT_NE(stream, nullptr);
    const int peer = ::accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    const auto handle = MakeSocketHidHandle(std::move(stream));
    const auto send = [&](const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    };

    // Two reports and half of a third in one piece, the rest in another.
    std::vector<std::uint8_t> bytes = Frame(kSocketFrameHello, {0xF8, 0x18, 0x99, 0x0F, 0});
    for (const auto& f : {Frame(kSocketFrameInput, {0x06, 0xF3}), Frame(kSocketFrameInput, {}),
                          Frame(kSocketFrameInput, {0x06, 0x00, 0x11, 0x22})})
        bytes.insert(bytes.end(), f.begin(), f.end());
    const auto third = Frame(kSocketFrameInput, {0x06, 0xF4});
    bytes.insert(bytes.end(), third.begin(), third.begin() + 2);
    send(bytes);
    std::uint8_t buffer[3] = {};
    ASSERT_EQ(handle->ReadInputReportBlocking(buffer, sizeof buffer), 2);
    EXPECT_EQ(buffer[1], 0xF3);
    ASSERT_EQ(handle->ReadInputReportBlocking(buffer, sizeof buffer), 3);  // cut to the buffer
    EXPECT_EQ(buffer[2], 0x11);
    send({third.begin() + 2, third.end()});
    ASSERT_EQ(handle->ReadInputReportBlocking(buffer, sizeof buffer), 2);
    EXPECT_EQ(buffer[1], 0xF4);

    // Nothing comes: the read sleeps until a signal reaches its thread.
    PrepareReadInterrupts();
    std::promise<std::thread::native_handle_type> self;
    auto reading = std::async(std::launch::async, [&] {
        AcceptReadInterrupts();
        self.set_value(pthread_self());
        return handle->ReadInputReportBlocking(buffer, sizeof buffer);
    });
    const auto thread = self.get_future().get();
    while (reading.wait_for(kReadInterruptRetry * 10) != std::future_status::ready)
        InterruptBlockingRead(thread);
    EXPECT_EQ(reading.get(), 0);

    // A report sent before the end is still read; then the end is -1.
    send(Frame(kSocketFrameInput, {0x06, 0x00}));
    ::close(peer);
    EXPECT_EQ(handle->ReadInputReportBlocking(buffer, sizeof buffer), 2);
    EXPECT_EQ(handle->ReadInputReportBlocking(buffer, sizeof buffer), -1);
    ::close(server);
}
#endif

}  // namespace
}  // namespace pelorix
