#include "platform/hid_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
int Connect(const std::string& text, int& error) {
    const auto parsed = ParseSocketAddress(text);
    if (!parsed) {
        error = EINVAL;
        return -1;
    }
    sockaddr_un local{};
    sockaddr_in tcp{};
    const sockaddr* address = nullptr;
    socklen_t size = 0;
    if (parsed->tcp) {
        tcp.sin_family = AF_INET;
        tcp.sin_port = htons(parsed->port);
        if (inet_pton(AF_INET, parsed->host.c_str(), &tcp.sin_addr) != 1) {
            error = EINVAL;
            return -1;
        }
        address = reinterpret_cast<const sockaddr*>(&tcp);
        size = sizeof tcp;
    } else {
        const std::string& path = parsed->path;
        local.sun_family = AF_UNIX;
        if (path.size() >= sizeof(local.sun_path)) {
            error = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(local.sun_path, path.data(), path.size());
        address = reinterpret_cast<const sockaddr*>(&local);
        size = sizeof local;
    }
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    int result;
    do {
        result = ::connect(fd, address, size);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    if (parsed->tcp) {
        // Reports are a few bytes each and go out at once.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
