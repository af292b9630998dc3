// The virtual mouse over TCP with Winsock: Windows has no Unix sockets to
// reach it by. The protocol is hid_socket_stream.cpp's. A read waits on the
// socket's event and the waker's together, so Stop ends it at once.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "platform/hid_socket_stream.h"

namespace pelorix {

namespace {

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

// Winsock's calls behind the shared protocol. WSAEventSelect made the socket
// non-blocking; waits are on its event.
class WinsockStream : public SocketStream {
  public:
    explicit WinsockStream(std::unique_ptr<Connection> connection)
        : connection_(std::move(connection)) {}

    Io SendSome(std::span<const std::uint8_t> bytes, std::size_t& moved) override {
        const int n = send(connection_->socket(), reinterpret_cast<const char*>(bytes.data()),
                           static_cast<int>(bytes.size()), 0);
        if (n > 0) {
            moved = static_cast<std::size_t>(n);
            return Io::Done;
        }
        return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK ? Io::WouldBlock : Io::Ended;
    }

    Io ReceiveSome(std::span<std::uint8_t> buffer, std::size_t& moved) override {
        const int n = recv(connection_->socket(), reinterpret_cast<char*>(buffer.data()),
                           static_cast<int>(buffer.size()), 0);
        if (n > 0) {
            moved = static_cast<std::size_t>(n);
            return Io::Done;
        }
        return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK ? Io::WouldBlock : Io::Ended;
    }

    Wait WaitSendable(int timeoutMs) override {
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(connection_->socket(), &writable);
        timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        const int ready = select(0, nullptr, &writable, nullptr, timeoutMs < 0 ? nullptr : &wait);
        return ready > 0 ? Wait::Ready : ready == 0 ? Wait::TimedOut : Wait::Failed;
    }

    Wait WaitReceivable(int timeoutMs, const WakeHandle* wake) override {
        const HANDLE handles[2] = {connection_->event(), wake != nullptr ? *wake : nullptr};
        const DWORD ready =
            WaitForMultipleObjects(wake != nullptr ? 2 : 1, handles, FALSE,
                                   timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        if (ready == WAIT_OBJECT_0) {
            // Resets the event; the next recv takes what arrived.
            WSANETWORKEVENTS events{};
            WSAEnumNetworkEvents(connection_->socket(), connection_->event(), &events);
            return Wait::Ready;
        }
        if (ready == WAIT_OBJECT_0 + 1)
            return Wait::Woken;
        return ready == WAIT_TIMEOUT ? Wait::TimedOut : Wait::Failed;
    }

  private:
    std::unique_ptr<Connection> connection_;
};

}  // namespace

std::unique_ptr<SocketStream> ConnectSocketStream(const std::string& address, HidOpenError& error) {
    auto connection = Connect(address, error);
    if (!connection)
        return nullptr;
    return std::make_unique<WinsockStream>(std::move(connection));
}

}  // namespace pelorix
