/*
 * Moves HID reports as frames over a SocketStream, whatever transport is behind it. Sending and
 * timed reading try the stream first and wait only when it would block, against a deadline fixed
 * at the start. The backend makes a short-lived connection for each enumeration or descriptor
 * request, just to read the hello, and a lasting one for each opened handle. Within a handle a
 * mutex orders the senders, but the frame reader, the closed flag and the receive chunk have no
 * lock, so only one thread may read at a time; it may do so while others send.
 */
#include "platform/hid_socket_stream.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <vector>

namespace pelorix {

namespace {

using Clock = std::chrono::steady_clock;

// What is left of timeoutMs at deadline, in whole milliseconds (-1 stays "no limit").
int MillisecondsLeft(int timeoutMs, Clock::time_point deadline) {
    if (timeoutMs < 0)
        return -1;
    // Rounds up, so that 0.3 ms left becomes a wait of 1 ms. Rounding down would give 0 and end
    // the wait before the deadline. A deadline already passed gives 0, not a negative number,
    // which would mean no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

}  // namespace

// What a transport without a blocking receive inherits. ReadInputReportBlocking passes it on as
// kReadBlockingUnsupported.
SocketStream::Blocking SocketStream::ReceiveBlocking(std::span<std::uint8_t>, std::size_t&) {
    return Blocking::Unsupported;
}

// The timeout covers the whole frame, not each piece. If 4 of 10 bytes go out, the next attempt
// starts at byte 4. After a false result part of the frame may already be in the stream, so the
// caller must not send another frame on it. A negative timeout is not "no limit" here: the first
// send that would block fails.
bool SendSocketFrame(SocketStream& stream, std::span<const std::uint8_t> frame, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        std::size_t moved = 0;
        switch (stream.SendSome(frame.subspan(sent), moved)) {
            case SocketStream::Io::Done:
                sent += moved;
                continue;
            case SocketStream::Io::Ended:
                return false;
            case SocketStream::Io::WouldBlock:
                // Leaves only the switch, to reach the wait below; the continue above goes back to
                // the while loop.
                break;
        }
        const int left = MillisecondsLeft(timeoutMs, deadline);
        if (left <= 0 || stream.WaitSendable(left) != SocketStream::Wait::Ready)
            return false;
    }
    return true;
}

// The caller keeps reader and closed between calls, since one receive may bring more than one
// frame. If a chunk holds two and a half frames, this call returns the first, the next call
// returns the second without touching the stream, and the half waits for its rest. Even a timeout
// of 0 takes what has already arrived.
SocketReadResult ReadSocketFrame(SocketStream& stream, SocketFrameReader& reader, bool& closed,
                                 int timeoutMs, SocketFrame& frame, const WakeHandle* wake) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (auto next = reader.Next()) {
            frame = std::move(*next);
            return SocketReadResult::Frame;
        }
        if (closed)
            return SocketReadResult::Closed;
        std::uint8_t chunk[4096];
        std::size_t moved = 0;
        switch (stream.ReceiveSome(chunk, moved)) {
            case SocketStream::Io::Done:
                reader.Append(std::span<const std::uint8_t>(chunk, moved));
                continue;
            case SocketStream::Io::Ended:
                // The next pass finds no complete frame and returns Closed. A partial frame left
                // in the reader is never delivered.
                closed = true;
                continue;
            case SocketStream::Io::WouldBlock:
                break;
        }
        // The time left is computed anew for each wait, so data trickling in cannot extend the
        // limit. A wake is reported like a timeout, and bytes of an unfinished frame stay in the
        // reader for the next call.
        switch (stream.WaitReceivable(MillisecondsLeft(timeoutMs, deadline), wake)) {
            case SocketStream::Wait::Ready:
                continue;
            case SocketStream::Wait::Failed:
                closed = true;
                continue;
            case SocketStream::Wait::TimedOut:
            case SocketStream::Wait::Woken:
                return SocketReadResult::Timeout;
        }
    }
}

// Uses a connection of its own, closed when stream goes out of scope. Frames of other types that
// come before the hello are skipped.
std::optional<SocketHello> FetchSocketHello(const std::string& address) {
    HidOpenError error = HidOpenError::None;
    const auto stream = ConnectSocketStream(address, error);
    if (!stream)
        return std::nullopt;
    SocketFrameReader reader;
    bool closed = false;
    SocketFrame frame;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSocketHelloTimeoutMs);
    for (;;) {
        const int left = MillisecondsLeft(kSocketHelloTimeoutMs, deadline);
        // Testing left matters because ReadSocketFrame returns available frames even with no time
        // left; without the test, a steady flow of other frames could keep this loop going past
        // the deadline.
        if (left <= 0 ||
            ReadSocketFrame(*stream, reader, closed, left, frame) != SocketReadResult::Frame) {
            return std::nullopt;
        }
        if (frame.type == kSocketFrameHello)
            return DecodeSocketHello(frame.payload);
    }
}

namespace {

class SocketHidHandle : public HidHandle {
  public:
    explicit SocketHidHandle(std::unique_ptr<SocketStream> stream) : stream_(std::move(stream)) {}

    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) override {
        // An empty frame means the report exceeds the 16-bit length. Nothing has been sent then,
        // so the connection stays usable.
        const auto frame = EncodeSocketFrame(kSocketFrameFeature, {data, length});
        if (frame.empty())
            return false;
        // One frame must not interleave with another sender's.
        std::lock_guard guard(sendLock_);
        // A mouse that stopped reading once has a half-sent frame in its
        // stream; nothing after it could be understood.
        if (sendBroken_)
            return false;
        if (!SendSocketFrame(*stream_, frame, kSocketSendTimeoutMs)) {
            // Stays set for the life of the handle: later sends fail at once, while reading goes
            // on. Recovering takes a newly opened handle.
            sendBroken_ = true;
            return false;
        }
        return true;
    }

    int ReadInputReportUntilWoken(std::uint8_t* buffer, std::size_t length,
                                  WakeHandle wake) override {
        // The pointer to the parameter is good for the whole call, and nothing keeps it
        // afterwards. A wake comes back as 0.
        return Read(buffer, length, -1, &wake);
    }

    int ReadInputReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        return Read(buffer, length, timeoutMs, nullptr);
    }

    // Returns the report's size, 0 after a signal, or -1 once the stream has ended and its
    // buffered frames are used up. It shares reader_ and closed_ with the timed reads, so a handle
    // can switch between the two without losing frames.
    int ReadInputReportBlocking(std::uint8_t* buffer, std::size_t length) override {
        for (;;) {
            // Frames that came with the last receive go first, copied from
            // where they lie.
            while (const auto frame = reader_.Peek()) {
                if (frame->type != kSocketFrameInput || frame->payload.empty()) {
                    reader_.Pop();
                    continue;
                }
                const std::size_t n = std::min(length, frame->payload.size());
                std::copy_n(frame->payload.begin(), n, buffer);
                // Popped only after the copy, because the view points into the reader's buffer.
                reader_.Pop();
                return static_cast<int>(n);
            }
            // A stream that has ended still delivers the frames before its end.
            if (closed_)
                return -1;
            std::size_t moved = 0;
            switch (stream_->ReceiveBlocking(chunk_, moved)) {
                case SocketStream::Blocking::Done:
                    reader_.Append(std::span<const std::uint8_t>(chunk_.data(), moved));
                    continue;
                case SocketStream::Blocking::Ended:
                    closed_ = true;
                    continue;
                case SocketStream::Blocking::Interrupted:
                    return 0;
                case SocketStream::Blocking::Unsupported:
                    return kReadBlockingUnsupported;
            }
        }
    }

  private:
    int Read(std::uint8_t* buffer, std::size_t length, int timeoutMs, const WakeHandle* wake) {
        // A second deadline is needed here because skipped frames cause further calls. With a
        // timeout of 100 ms and a hello arriving after 30, the wait for a report has 70 left.
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            SocketFrame frame;
            switch (ReadSocketFrame(*stream_, reader_, closed_,
                                    MillisecondsLeft(timeoutMs, deadline), frame, wake)) {
                case SocketReadResult::Closed:
                    return -1;
                case SocketReadResult::Timeout:
                    return 0;
                case SocketReadResult::Frame:
                    break;
            }
            // The hello that opens the connection, and empty reports, are not
            // input reports.
            if (frame.type != kSocketFrameInput || frame.payload.empty())
                continue;
            // Like hidraw: a report longer than the buffer is cut to it.
            const std::size_t n = std::min(length, frame.payload.size());
            std::copy_n(frame.payload.begin(), n, buffer);
            return static_cast<int>(n);
        }
    }

    std::unique_ptr<SocketStream> stream_;
    std::mutex sendLock_;
    // Guarded by sendLock_.
    bool sendBroken_ = false;
    SocketFrameReader reader_;
    bool closed_ = false;
    std::array<std::uint8_t, 4096> chunk_{};  // ReadInputReportBlocking's receive
};

// Sees one device: whatever listens at the address. Every collection it
// announces has the address as its path; each opened handle is a connection
// of its own.
class SocketHidBackend : public HidBackend {
  public:
    explicit SocketHidBackend(std::string address) : address_(std::move(address)) {}

    std::vector<HidCollection> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override {
        const auto hello = FetchSocketHello(address_);
        // Both ids must match exactly; unlike in hid_enumerate, 0 is no wildcard. A mouse that
        // cannot be reached gives an empty list, just like a mismatch.
        if (!hello || hello->vendorId != vendorId || hello->productId != productId)
            return {};
        std::vector<HidCollection> collections;
        for (const auto& c : hello->collections) {
            collections.push_back(
                {address_, hello->vendorId, hello->productId, c.usagePage, c.usage});
        }
        return collections;
    }

    std::vector<std::uint8_t> ReportDescriptor(const std::string& path) override {
        if (path != address_)
            return {};
        // Not const, so that the descriptor can be moved out.
        auto hello = FetchSocketHello(address_);
        return hello ? std::move(hello->reportDescriptor) : std::vector<std::uint8_t>{};
    }

    std::unique_ptr<HidHandle> Open(const std::string& path, HidOpenError& error) override {
        if (path != address_) {
            error = HidOpenError::NotFound;
            return nullptr;
        }
        // Does not wait for the hello: it arrives as the first frame, and the handle's reads skip
        // it.
        auto stream = ConnectSocketStream(path, error);
        if (!stream)
            return nullptr;
        error = HidOpenError::None;
        return MakeSocketHidHandle(std::move(stream));
    }

  private:
    std::string address_;
};

}  // namespace

// The stream must not be null, as the handle uses it unchecked; the handle owns it from here on.
std::unique_ptr<HidHandle> MakeSocketHidHandle(std::unique_ptr<SocketStream> stream) {
    return std::make_unique<SocketHidHandle>(std::move(stream));
}

std::unique_ptr<HidBackend> MakeSocketHidBackend(std::string socketPath) {
    return std::make_unique<SocketHidBackend>(std::move(socketPath));
}

}  // namespace pelorix
