// The virtual mouse's socket on POSIX systems, a Unix socket or TCP through a
// descriptor; the protocol over it is hid_socket_stream.cpp's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/hid_socket_stream.h"

namespace pelorix {

namespace {

// A connected socket, or -1 with the reason in error (an errno value).
int Connect(const std::string& text, int& error) {
    // Text that cannot be parsed gets EINVAL here, as no system call has run to set errno;
    // ConnectSocketStream turns that into Other.
    const auto parsed = ParseSocketAddress(text);
    if (!parsed) {
        error = EINVAL;
        return -1;
    }
    // Both address structures are declared outside the branches because address points into one of
    // them until connect has returned.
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
        // The comparison keeps one byte for the terminating zero. With Linux's 108-byte sun_path,
        // a path of 107 bytes fits and one of 108 is refused. The zero itself comes from the {}
        // initialization of local, since the memcpy below copies the path without one.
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
        // errno is saved before close, which may overwrite it.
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

// The descriptor stays blocking; each call asks for no wait itself.
class DescriptorStream : public SocketStream {
  public:
    // Takes ownership of a connected descriptor. The destructor closes it, and copying is deleted
    // so that two objects cannot close the same number.
    explicit DescriptorStream(int fd) : fd_(fd) {}
    ~DescriptorStream() override { ::close(fd_); }
    DescriptorStream(const DescriptorStream&) = delete;
    DescriptorStream& operator=(const DescriptorStream&) = delete;

    Io SendSome(std::span<const std::uint8_t> bytes, std::size_t& moved) override {
        for (;;) {
            // MSG_NOSIGNAL makes a send to a vanished peer fail with EPIPE instead of raising
            // SIGPIPE, which by default ends the process. MSG_DONTWAIT makes this single call
            // non-blocking. A partial send is normal: moved tells the caller how far it got.
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                moved = static_cast<std::size_t>(n);
                return Io::Done;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Io::WouldBlock : Io::Ended;
        }
    }

    Io ReceiveSome(std::span<std::uint8_t> buffer, std::size_t& moved) override {
        for (;;) {
            // A result of 0 means the peer has closed its side, so it falls through to Ended
            // together with real errors; only EAGAIN or EWOULDBLOCK means that nothing has arrived
            // yet. An empty buffer would also give 0 and look like the end.
            const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0) {
                moved = static_cast<std::size_t>(n);
                return Io::Done;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Io::WouldBlock : Io::Ended;
        }
    }

    Blocking ReceiveBlocking(std::span<std::uint8_t> buffer, std::size_t& moved) override {
        // Without MSG_DONTWAIT this sleeps until bytes, the end of the stream or a signal. Unlike
        // in ReceiveSome, a signal is passed to the caller rather than retried, so it can be used
        // to get a thread out of the read.
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            moved = static_cast<std::size_t>(n);
            return Blocking::Done;
        }
        if (n < 0 && errno == EINTR)
            return Blocking::Interrupted;
        return Blocking::Ended;
    }

    Wait WaitSendable(int timeoutMs) override {
        pollfd p{fd_, POLLOUT, 0};
        return Poll(&p, 1, timeoutMs);
    }

    Wait WaitReceivable(int timeoutMs, const WakeHandle* wake) override {
        // The second entry stays zeroed when there is no wake handle, so testing its revents below
        // is valid even though poll is then given one entry.
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake != nullptr ? *wake : -1, POLLIN, 0}};
        const Wait result = Poll(p, wake != nullptr ? 2 : 1, timeoutMs);
        // The wake takes precedence when both descriptors are ready. No input is lost by that:
        // unread bytes stay in the socket for the next receive.
        if (result == Wait::Ready && (p[1].revents & POLLIN) != 0)
            return Wait::Woken;
        return result;
    }

  private:
    static Wait Poll(pollfd* p, nfds_t count, int timeoutMs) {
        for (;;) {
            const int ready = ::poll(p, count, timeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return Wait::Failed;
            // Ready also covers POLLERR and POLLHUP, which poll reports unasked. The send or
            // receive that follows then meets the error or the end and returns Ended.
            return ready == 0 ? Wait::TimedOut : Wait::Ready;
        }
    }

    int fd_;
};

}  // namespace

// Sets error on both outcomes: None with a stream, otherwise the errno value from Connect reduced
// to the categories callers tell apart. A malformed address, an overlong path and a failed socket
// call all come out as Other.
std::unique_ptr<SocketStream> ConnectSocketStream(const std::string& address, HidOpenError& error) {
    int reason = 0;
    const int fd = Connect(address, reason);
    if (fd >= 0) {
        error = HidOpenError::None;
        return std::make_unique<DescriptorStream>(fd);
    }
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

}  // namespace pelorix
