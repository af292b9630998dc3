#include "platform/hid_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace pelorix {

std::vector<std::uint8_t> EncodeSocketFrame(std::uint8_t type,
                                            std::span<const std::uint8_t> payload) {
    if (payload.size() > kSocketFrameMaxPayload)
        return {};
    std::vector<std::uint8_t> frame;
    frame.reserve(kSocketFrameHeaderSize + payload.size());
    frame.push_back(type);
    frame.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

void SocketFrameReader::Append(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<SocketFrame> SocketFrameReader::Next() {
    if (buffer_.size() < kSocketFrameHeaderSize)
        return std::nullopt;
    const std::size_t length = buffer_[1] | (static_cast<std::size_t>(buffer_[2]) << 8);
    if (buffer_.size() < kSocketFrameHeaderSize + length)
        return std::nullopt;
    SocketFrame frame;
    frame.type = buffer_[0];
    const auto begin = buffer_.begin() + kSocketFrameHeaderSize;
    frame.payload.assign(begin, begin + static_cast<std::ptrdiff_t>(length));
    buffer_.erase(buffer_.begin(), begin + static_cast<std::ptrdiff_t>(length));
    return frame;
}

namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::uint16_t GetU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

std::vector<std::uint8_t> EncodeSocketHello(const SocketHello& hello) {
    std::vector<std::uint8_t> payload;
    PutU16(payload, hello.vendorId);
    PutU16(payload, hello.productId);
    const std::size_t count = std::min<std::size_t>(hello.collections.size(), 0xFF);
    payload.push_back(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        PutU16(payload, hello.collections[i].usagePage);
        PutU16(payload, hello.collections[i].usage);
    }
    payload.insert(payload.end(), hello.reportDescriptor.begin(), hello.reportDescriptor.end());
    return payload;
}

std::optional<SocketHello> DecodeSocketHello(std::span<const std::uint8_t> payload) {
    constexpr std::size_t kFixed = 5;
    if (payload.size() < kFixed)
        return std::nullopt;
    SocketHello hello;
    hello.vendorId = GetU16(payload, 0);
    hello.productId = GetU16(payload, 2);
    const std::size_t count = payload[4];
    if (payload.size() < kFixed + 4 * count)
        return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kFixed + 4 * i;
        hello.collections.push_back({GetU16(payload, at), GetU16(payload, at + 2)});
    }
    hello.reportDescriptor.assign(payload.begin() + static_cast<std::ptrdiff_t>(kFixed + 4 * count),
                                  payload.end());
    return hello;
}

namespace {

// How long discovery waits for the mouse's hello before it counts as absent.
constexpr int kHelloTimeoutMs = 2000;

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// A connected socket, or -1 with the reason in error (an errno value).
int Connect(const std::string& path, int& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        error = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    error = 0;
    return fd;
}

// How long a feature report may wait for the mouse to take it.
constexpr auto kSendTimeout = std::chrono::seconds(1);

enum class ReadResult { Frame, Timeout, Closed };

// Reads until reader holds one whole frame; Timeout also when wakeFd (if not
// -1) becomes readable. A connection that has ended still delivers the frames
// that arrived before its end.
ReadResult ReadFrame(int fd, SocketFrameReader& reader, bool& closed, int timeoutMs,
                     SocketFrame& frame, int wakeFd = -1) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (auto next = reader.Next()) {
            frame = std::move(*next);
            return ReadResult::Frame;
        }
        if (closed)
            return ReadResult::Closed;
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = static_cast<int>(std::max<long long>(left, 0));
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(p, wakeFd >= 0 ? 2 : 1, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            closed = true;
            continue;
        }
        if (ready == 0 || (p[1].revents & POLLIN) != 0)
            return ReadResult::Timeout;
        std::uint8_t chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            closed = true;
            continue;
        }
        reader.Append(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(got)));
    }
}

std::optional<SocketHello> FetchHello(const std::string& path) {
    int error = 0;
    Fd fd(Connect(path, error));
    if (fd.get() < 0)
        return std::nullopt;
    SocketFrameReader reader;
    bool closed = false;
    SocketFrame frame;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kHelloTimeoutMs);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return std::nullopt;
        if (ReadFrame(fd.get(), reader, closed, static_cast<int>(left), frame) !=
            ReadResult::Frame) {
            return std::nullopt;
        }
        if (frame.type == kSocketFrameHello)
            return DecodeSocketHello(frame.payload);
    }
}

class SocketHidHandle : public HidHandle {
  public:
    explicit SocketHidHandle(int fd) : fd_(fd) {}
    ~SocketHidHandle() override { ::close(fd_); }
    SocketHidHandle(const SocketHidHandle&) = delete;
    SocketHidHandle& operator=(const SocketHidHandle&) = delete;

    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) override {
        const auto frame = EncodeSocketFrame(kSocketFrameFeature, {data, length});
        if (frame.empty())
            return false;
        // One frame must not interleave with another sender's.
        std::lock_guard guard(sendLock_);
        // A mouse that stopped reading once has a half-sent frame in its
        // stream; nothing after it could be understood.
        if (sendBroken_)
            return false;
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + kSendTimeout;
        std::size_t sent = 0;
        while (sent < frame.size()) {
            const ssize_t n =
                ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd_, POLLOUT, 0};
            if (left <= 0 || (::poll(&p, 1, static_cast<int>(left)) == 0)) {
                sendBroken_ = true;
                return false;
            }
        }
        return true;
    }

    int ReadInputReportUntilWoken(std::uint8_t* buffer, std::size_t length, int wakeFd) override {
        return Read(buffer, length, -1, wakeFd);
    }

    int ReadInputReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        return Read(buffer, length, timeoutMs, -1);
    }

  private:
    int Read(std::uint8_t* buffer, std::size_t length, int timeoutMs, int wakeFd) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            int wait = -1;
            if (timeoutMs >= 0) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                wait = static_cast<int>(std::max<long long>(left, 0));
            }
            SocketFrame frame;
            switch (ReadFrame(fd_, reader_, closed_, wait, frame, wakeFd)) {
                case ReadResult::Closed:
                    return -1;
                case ReadResult::Timeout:
                    return 0;
                case ReadResult::Frame:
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

    int fd_;
    std::mutex sendLock_;
    bool sendBroken_ = false;
    SocketFrameReader reader_;
    bool closed_ = false;
};

class SocketHidBackend : public HidBackend {
  public:
    explicit SocketHidBackend(std::string socketPath) : socketPath_(std::move(socketPath)) {}

    std::vector<HidCollection> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override {
        const auto hello = FetchHello(socketPath_);
        if (!hello || hello->vendorId != vendorId || hello->productId != productId)
            return {};
        std::vector<HidCollection> collections;
        for (const auto& c : hello->collections) {
            collections.push_back(
                {socketPath_, hello->vendorId, hello->productId, c.usagePage, c.usage});
        }
        return collections;
    }

    std::vector<std::uint8_t> ReportDescriptor(const std::string& path) override {
        if (path != socketPath_)
            return {};
        auto hello = FetchHello(socketPath_);
        if (!hello)
            return {};
        return std::move(hello->reportDescriptor);
    }

    std::unique_ptr<HidHandle> Open(const std::string& path, HidOpenError& error) override {
        if (path != socketPath_) {
            error = HidOpenError::NotFound;
            return nullptr;
        }
        int reason = 0;
        const int fd = Connect(path, reason);
        if (fd < 0) {
            switch (reason) {
                case ENOENT:
                case ENOTDIR:
                case ECONNREFUSED:  // a socket file nobody listens on: the mouse is gone
                    error = HidOpenError::NotFound;
                    break;
                case EACCES:
                case EPERM:
                    error = HidOpenError::AccessDenied;
                    break;
                default:
                    error = HidOpenError::Other;
                    break;
            }
            return nullptr;
        }
        error = HidOpenError::None;
        return std::make_unique<SocketHidHandle>(fd);
    }

  private:
    std::string socketPath_;
};

}  // namespace

std::unique_ptr<HidBackend> MakeSocketHidBackend(std::string socketPath) {
    return std::make_unique<SocketHidBackend>(std::move(socketPath));
}

}  // namespace pelorix
