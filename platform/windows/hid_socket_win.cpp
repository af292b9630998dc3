// The virtual mouse over TCP with Winsock: Windows has no Unix sockets to
// reach it by. The frames are those of hid_socket_frames.cpp. A read waits on
// the socket's event and the waker's together, so Stop ends it at once.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/hid_socket.h"

namespace pelorix {

namespace {

constexpr int kHelloTimeoutMs = 2000;
constexpr auto kSendTimeout = std::chrono::seconds(1);

void StartWinsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

// A connected socket and the event its reads and its end signal.
class Connection {
  public:
    Connection(SOCKET socket, WSAEVENT event) : socket_(socket), event_(event) {}
    ~Connection() {
        closesocket(socket_);
        WSACloseEvent(event_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    SOCKET socket() const { return socket_; }
    WSAEVENT event() const { return event_; }

  private:
    SOCKET socket_;
    WSAEVENT event_;
};

// Null with the reason in error when nothing answers at text.
std::unique_ptr<Connection> Connect(const std::string& text, HidOpenError& error) {
    StartWinsock();
    const auto where = ParseSocketAddress(text);
    if (!where || !where->tcp) {
        // A path names a Unix socket, which Windows cannot reach.
        error = HidOpenError::NotFound;
        return nullptr;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(where->port);
    if (inet_pton(AF_INET, where->host.c_str(), &address.sin_addr) != 1) {
        error = HidOpenError::NotFound;
        return nullptr;
    }
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        error = HidOpenError::Other;
        return nullptr;
    }
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int reason = WSAGetLastError();
        closesocket(s);
        error = reason == WSAEACCES ? HidOpenError::AccessDenied : HidOpenError::NotFound;
        return nullptr;
    }
    // Reports are a few bytes each and go out at once.
    const BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    const WSAEVENT event = WSACreateEvent();
    // From here the socket does not block; waits are on the event.
    if (event == WSA_INVALID_EVENT || WSAEventSelect(s, event, FD_READ | FD_CLOSE) != 0) {
        if (event != WSA_INVALID_EVENT)
            WSACloseEvent(event);
        closesocket(s);
        error = HidOpenError::Other;
        return nullptr;
    }
    error = HidOpenError::None;
    return std::make_unique<Connection>(s, event);
}

enum class ReadResult { Frame, Timeout, Closed };

// Reads until reader holds one whole frame; Timeout also when wake (if not
// null) is set. A connection that has ended still delivers the frames that
// arrived before its end.
ReadResult ReadFrame(Connection& connection, SocketFrameReader& reader, bool& closed, int timeoutMs,
                     SocketFrame& frame, WakeHandle wake = nullptr) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (auto next = reader.Next()) {
            frame = std::move(*next);
            return ReadResult::Frame;
        }
        if (closed)
            return ReadResult::Closed;
        char chunk[4096];
        const int got = recv(connection.socket(), chunk, sizeof chunk, 0);
        if (got > 0) {
            reader.Append(std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t*>(chunk),
                                                        static_cast<std::size_t>(got)));
            continue;
        }
        if (got == 0 || WSAGetLastError() != WSAEWOULDBLOCK) {
            closed = true;
            continue;
        }
        DWORD wait = INFINITE;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = static_cast<DWORD>(std::max<long long>(left, 0));
        }
        const HANDLE handles[2] = {connection.event(), wake};
        const DWORD ready = WaitForMultipleObjects(wake != nullptr ? 2 : 1, handles, FALSE, wait);
        if (ready == WAIT_OBJECT_0) {
            // Resets the event; the next recv takes what arrived.
            WSANETWORKEVENTS events{};
            WSAEnumNetworkEvents(connection.socket(), connection.event(), &events);
            continue;
        }
        return ready == WAIT_FAILED ? (closed = true, ReadResult::Closed) : ReadResult::Timeout;
    }
}

std::optional<SocketHello> FetchHello(const std::string& text) {
    HidOpenError error = HidOpenError::None;
    const auto connection = Connect(text, error);
    if (!connection)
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
        if (left <= 0 || ReadFrame(*connection, reader, closed, static_cast<int>(left), frame) !=
                             ReadResult::Frame) {
            return std::nullopt;
        }
        if (frame.type == kSocketFrameHello)
            return DecodeSocketHello(frame.payload);
    }
}

class TcpHidHandle : public HidHandle {
  public:
    explicit TcpHidHandle(std::unique_ptr<Connection> connection)
        : connection_(std::move(connection)) {}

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
            const int n =
                send(connection_->socket(), reinterpret_cast<const char*>(frame.data() + sent),
                     static_cast<int>(frame.size() - sent), 0);
            if (n >= 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                return false;
            const auto left =
                std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()).count();
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(connection_->socket(), &writable);
            timeval wait{static_cast<long>(std::max<long long>(left, 0) / 1000000),
                         static_cast<long>(std::max<long long>(left, 0) % 1000000)};
            if (left <= 0 || select(0, nullptr, &writable, nullptr, &wait) <= 0) {
                sendBroken_ = true;
                return false;
            }
        }
        return true;
    }

    int ReadInputReportUntilWoken(std::uint8_t* buffer, std::size_t length,
                                  WakeHandle wake) override {
        return Read(buffer, length, -1, wake);
    }

    int ReadInputReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        return Read(buffer, length, timeoutMs, nullptr);
    }

  private:
    int Read(std::uint8_t* buffer, std::size_t length, int timeoutMs, WakeHandle wake) {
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
            switch (ReadFrame(*connection_, reader_, closed_, wait, frame, wake)) {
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
            const std::size_t n = std::min(length, frame.payload.size());
            std::copy_n(frame.payload.begin(), n, buffer);
            return static_cast<int>(n);
        }
    }

    std::unique_ptr<Connection> connection_;
    std::mutex sendLock_;
    bool sendBroken_ = false;
    SocketFrameReader reader_;
    bool closed_ = false;
};

class TcpHidBackend : public HidBackend {
  public:
    explicit TcpHidBackend(std::string address) : address_(std::move(address)) {}

    std::vector<HidCollection> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override {
        const auto hello = FetchHello(address_);
        if (!hello || hello->vendorId != vendorId || hello->productId != productId)
            return {};
        std::vector<HidCollection> collections;
        for (const auto& c : hello->collections)
            collections.push_back(
                {address_, hello->vendorId, hello->productId, c.usagePage, c.usage});
        return collections;
    }

    std::vector<std::uint8_t> ReportDescriptor(const std::string& path) override {
        if (path != address_)
            return {};
        auto hello = FetchHello(address_);
        return hello ? std::move(hello->reportDescriptor) : std::vector<std::uint8_t>{};
    }

    std::unique_ptr<HidHandle> Open(const std::string& path, HidOpenError& error) override {
        if (path != address_) {
            error = HidOpenError::NotFound;
            return nullptr;
        }
        auto connection = Connect(path, error);
        if (!connection)
            return nullptr;
        return std::make_unique<TcpHidHandle>(std::move(connection));
    }

  private:
    std::string address_;
};

}  // namespace

std::unique_ptr<HidBackend> MakeSocketHidBackend(std::string socketPath) {
    return std::make_unique<TcpHidBackend>(std::move(socketPath));
}

}  // namespace pelorix
