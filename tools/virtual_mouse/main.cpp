// pelorix-virtual-mouse: a stand-in for the mouse on a Unix socket or as a
// kernel uhid device, for tests and for trying Pelorix without the hardware.
// Feature reports it receives go to standard output as hex lines; commands on
// standard input make it send input reports.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/hid_socket.h"
#include "tools/virtual_mouse/uhid_device.h"
#include "tools/virtual_mouse/virtual_mouse.h"

namespace {

using pelorix::vmouse::CommandResult;
using pelorix::vmouse::VirtualMouse;

// What follows the first line that names the mouse.
constexpr std::string_view kUsageRest =
    "Pelorix's socket HID backend. Several hosts may be connected at once.\n"
    "\n"
    "With --uhid it is a kernel HID device instead, made through /dev/uhid\n"
    "(root or access to /dev/uhid needed), which hidraw and hidapi see like\n"
    "the real mouse. It says \"uhid device created\" on standard error once\n"
    "the kernel has taken the device, and \"input CODE MONOTONIC_NS\" there for\n"
    "every input report it sends (CODE: its event byte; the time read from\n"
    "CLOCK_MONOTONIC just before the send).\n"
    "\n"
    "Every feature report received is printed on standard output as one line\n"
    "of hex bytes (not with --quiet). Commands on standard input, one per line:\n"
    "  press N    send the press report of device button N (1 ... 15)\n"
    "  release    send the release report\n"
    "  click N    press and release; the first click of a button handed to\n"
    "             the PC after an upload sends only the confirmation\n"
    "  state      print what the mouse keeps\n"
    "  unplug     disconnect everything, remove SOCKET (or the uhid device)\n"
    "             and exit\n"
    "  stall      (socket only) stop reading from the hosts, like a mouse that\n"
    "             no longer takes feature reports; input reports still go out\n"
    "  senders    (socket only) print senders=N, the number of connections\n"
    "             that have sent feature reports since the start\n"
    "End of input exits as well.\n";

// Built at run time because the mouse's name and USB id come from shared definitions. main prints
// it to standard output for --help and to standard error for wrong arguments.
std::string Usage() {
    return std::string(
               "Usage: pelorix-virtual-mouse [--quiet] SOCKET\n"
               "       pelorix-virtual-mouse [--quiet] --uhid\n"
               "\n"
               "Plays the ") +
           pelorix::kMouseName + " mouse (" + pelorix::MouseUsbIdText() +
           ") on the Unix socket SOCKET for\n" + std::string(kUsageRest) +
           "\nSOCKET may be tcp:HOST:PORT instead (HOST numeric, such as 127.0.0.1): a TCP\n"
           "port on this machine, for hosts without Unix sockets (Pelorix on Windows or\n"
           "under wine). \"unplug\" then closes the port.\n";
}

constexpr const char* kUhidPath = "/dev/uhid";

// --quiet: the received reports are not printed (the answers to commands are).
bool printReports = true;

// Standard input as command lines.
class Console {
  public:
    // Takes what is waiting; false when interrupted before anything came.
    bool Read() {
        char chunk[4096];
        // Standard input is left blocking, so this is meant to be called only after poll reported
        // something there. One call takes at most 4096 bytes; what remains makes the next poll
        // return at once.
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            return false;
        // A read error ends the input just as end of file does.
        if (n <= 0) {
            ended_ = true;
            // A last line without its newline still counts.
            if (!input_.empty())
                input_ += '\n';
        } else {
            input_.append(chunk, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Returns complete lines only, without their newline. From "press 1\nrel" it hands out "press
    // 1" and keeps "rel" until a later Read brings the rest.
    std::optional<std::string> NextLine() {
        const std::size_t end = input_.find('\n');
        if (end == std::string::npos)
            return std::nullopt;
        std::string line = input_.substr(0, end);
        input_.erase(0, end + 1);
        return line;
    }

    bool ended() const { return ended_; }

  private:
    std::string input_;
    bool ended_ = false;
};

// std::endl flushes each answer, so a test reading through a pipe gets it at once instead of when
// a buffer fills.
void PrintLines(const CommandResult& result) {
    if (!result.output.empty())
        std::cout << result.output << std::endl;
    if (!result.error.empty())
        std::cerr << "pelorix-virtual-mouse: " << result.error << std::endl;
}

// Runs the commands typed so far, handing each input report to send; false
// once the mouse was unplugged or its input ended.
template <typename Send>
// stalled and senders belong to the socket mode (null otherwise).
bool RunCommands(Console& console, VirtualMouse& mouse, Send send, bool* stalled = nullptr,
                 const int* senders = nullptr) {
    // An interrupted read brought no commands and is no reason to stop, so the caller goes back to
    // its poll.
    if (!console.Read())
        return true;
    bool running = true;
    while (running) {
        const auto line = console.NextLine();
        if (!line)
            break;
        // stall and senders concern the connections, which VirtualMouse does not hold, so they are
        // dealt with here and never reach Execute.
        if (*line == "stall") {
            if (stalled != nullptr)
                *stalled = true;
            else
                std::cerr << "pelorix-virtual-mouse: stall works on the socket only\n";
            continue;
        }
        if (*line == "senders") {
            // How many connections have sent reports: two would be two drivers at once.
            if (senders != nullptr)
                std::cout << "senders=" << *senders << std::endl;
            else
                std::cerr << "pelorix-virtual-mouse: senders works on the socket only\n";
            continue;
        }
        // Reports go out before the command's text is printed, so whoever sees the answer knows
        // the sending was already tried. unplug is looked at last, so reports from that same
        // command are still handed to send; lines after it are not run.
        const auto result = mouse.Execute(*line);
        for (const auto& report : result.inputReports)
            send(report);
        PrintLines(result);
        if (result.unplug)
            running = false;
    }
    // The end of input is checked only after the buffered lines have run, so commands piped in
    // together with their end of file are still carried out.
    return running && !console.ended();
}

// Output a host does not read is dropped past this, whole frames at a time,
// the way a device drops reports nobody collects.
constexpr std::size_t kMaxPendingOutput = 64 * 1024;

// The descriptor is not closed by a destructor, because the vector moves and copies these objects.
// Helpers only set dead; Run closes the descriptor when it removes the client or ends.
struct Client {
    int fd;
    pelorix::SocketFrameReader reader;
    std::vector<std::uint8_t> pending;
    bool dead = false;
    bool sent = false;  // has sent a feature report
};

// A frame goes in whole or not at all, since a cut one would make the host misread all that
// follows. With 65530 bytes waiting, a frame of 6 bytes still fits the limit of 65536, while one
// of 7 is dropped.
void Queue(Client& client, const std::vector<std::uint8_t>& frame) {
    if (client.pending.size() + frame.size() > kMaxPendingOutput)
        return;
    client.pending.insert(client.pending.end(), frame.begin(), frame.end());
}

// Sends as much as the socket takes without waiting. What is left stays in pending, and Run then
// asks poll for POLLOUT to continue, so one slow host does not hold up the others.
void Flush(Client& client) {
    while (!client.pending.empty() && !client.dead) {
        const ssize_t n = ::send(client.fd, client.pending.data(), client.pending.size(),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                client.dead = true;
            return;
        }
        // send may take only part of the data, even half a frame. Removing just those bytes keeps
        // the rest at the front, and Queue appends behind it, so the stream stays in order.
        client.pending.erase(client.pending.begin(), client.pending.begin() + n);
    }
}

// Empties the socket first and handles frames afterwards. Reports that arrived just before a host
// closed its connection are therefore still printed and passed to the mouse, although the client
// is already marked dead.
void Receive(Client& client, VirtualMouse& mouse, int& senders) {
    std::uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(client.fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Zero means that the host closed its side; a negative value here is an error other than
        // an interruption or an empty socket.
        if (n <= 0) {
            client.dead = true;
            break;
        }
        client.reader.Append(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(n)));
    }
    while (auto frame = client.reader.Next()) {
        if (frame->type != pelorix::kSocketFrameFeature)
            continue;
        // std::exchange sets the flag and returns its old value, so a connection counts once
        // however many reports it sends. A host that reconnects is a new Client and counts again.
        if (!std::exchange(client.sent, true))
            ++senders;
        if (printReports)
            std::cout << pelorix::vmouse::HexLine(frame->payload) << std::endl;
        mouse.OnFeatureReport(frame->payload);
    }
}

// A TCP port on this machine, for hosts without Unix sockets (Windows, or
// wine): -1 after telling why on standard error.
int ListenTcp(const pelorix::SocketAddress& where) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(where.port);
    if (inet_pton(AF_INET, where.host.c_str(), &address.sin_addr) != 1) {
        std::cerr << "pelorix-virtual-mouse: not a numeric IPv4 address: " << where.host << "\n";
        return -1;
    }
    // The listener must not block, because Run accepts in a loop that ends only when accept4 fails
    // with nothing left to take.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    // A port of a mouse that just ended may still be in TIME_WAIT.
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The tests stop at the first failing call, so errno in the message belongs to that call. The
    // descriptor is closed after the message, as close could change errno.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        std::cerr << "pelorix-virtual-mouse: cannot listen on " << where.host << ":" << where.port
                  << ": " << std::strerror(errno) << "\n";
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// The listening socket, or -1 after telling why on standard error.
int Listen(const std::string& text) {
    const auto where = pelorix::ParseSocketAddress(text);
    if (!where) {
        std::cerr << "pelorix-virtual-mouse: not an address (tcp:HOST:PORT or a path): " << text
                  << "\n";
        return -1;
    }
    if (where->tcp)
        return ListenTcp(*where);
    const std::string& path = where->path;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte of sun_path is kept for the closing zero. On Linux the array has 108 bytes, so a
    // path of 107 is the longest accepted.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        std::cerr << "pelorix-virtual-mouse: socket path too long (at most "
                  << sizeof(address.sun_path) - 1 << " bytes): " << path << "\n";
        return -1;
    }
    // Copies no terminator; the zero comes from the empty initialiser of address.
    std::memcpy(address.sun_path, path.data(), path.size());
    const auto* addr = reinterpret_cast<const sockaddr*>(&address);

    struct stat info {};
    // lstat looks at the path itself, not at what a link points to, so a symbolic link is refused
    // as not a socket. A leftover socket file has to go before bind, which fails on a path that
    // already exists.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            std::cerr << "pelorix-virtual-mouse: not a socket, left alone: " << path << "\n";
            return -1;
        }
        // A socket file somebody still answers on belongs to a running mouse.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A successful connect means that a process is listening there. A file left by an ended
        // mouse refuses the connection, and is then removed below.
        const bool live = probe >= 0 && ::connect(probe, addr, sizeof(address)) == 0;
        if (probe >= 0)
            ::close(probe);
        if (live) {
            std::cerr << "pelorix-virtual-mouse: a mouse already listens on " << path << "\n";
            return -1;
        }
        ::unlink(path.c_str());
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, addr, sizeof(address)) != 0 || ::listen(fd, 16) != 0) {
        std::cerr << "pelorix-virtual-mouse: cannot listen on " << path << ": "
                  << std::strerror(errno) << "\n";
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

int Run(const std::string& path) {
    const int listener = Listen(path);
    if (listener < 0)
        return 1;

    pelorix::SocketHello hello;
    hello.vendorId = pelorix::kMouseVendorId;
    hello.productId = pelorix::kMouseProductId;
    for (const auto& c : pelorix::vmouse::Collections()) {
        hello.collections.push_back({c.usagePage, c.usage});
    }
    hello.reportDescriptor = pelorix::vmouse::ReportDescriptor();
    // The greeting is the same for all hosts, so it is encoded once here and queued for each new
    // connection.
    const auto helloFrame =
        pelorix::EncodeSocketFrame(pelorix::kSocketFrameHello, pelorix::EncodeSocketHello(hello));

    VirtualMouse mouse;
    std::vector<Client> clients;
    Console console;
    bool running = true;
    bool stalled = false;  // the hosts' frames are left unread
    int senders = 0;       // connections that have sent reports, since the start
    while (running) {
        // Rebuilt each round with fixed places: 0 is standard input, 1 the listener, and 2 + i
        // belongs to clients[i]. The client list must therefore not shrink or be reordered until
        // the events have been handled.
        std::vector<pollfd> fds;
        fds.push_back({STDIN_FILENO, POLLIN, 0});
        fds.push_back({listener, POLLIN, 0});
        for (const auto& client : clients) {
            // POLLOUT is requested only while output waits; an idle socket is nearly always
            // writable, and poll would return at once for ever. When stalled, POLLIN is left out,
            // so unread reports do not wake the loop.
            const short events =
                static_cast<short>((stalled ? 0 : POLLIN) | (client.pending.empty() ? 0 : POLLOUT));
            fds.push_back({client.fd, events, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            std::cerr << "pelorix-virtual-mouse: poll: " << std::strerror(errno) << "\n";
            break;
        }

        // Hosts first, so that "state" sees every report that had arrived.
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const short revents = fds[2 + i].revents;
            // poll reports a hang-up or error even when no events were asked for. While stalled
            // nothing is read, so the client is dropped right here; otherwise the same event would
            // come back each round without end.
            if (stalled && (revents & (POLLHUP | POLLERR)))
                clients[i].dead = true;
            else if (revents & (POLLIN | POLLHUP | POLLERR))
                Receive(clients[i], mouse, senders);
            if (revents & POLLOUT)
                Flush(clients[i]);
        }
        // New clients are added only after the loop over the old ones, because they have no entry
        // in fds yet and 2 + i would run past its end.
        if (fds[1].revents & POLLIN) {
            for (;;) {
                const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                // On a Unix socket this option does not apply and the call just fails, which is
                // why its result is not checked.
                const int one = 1;
                // Reports are a few bytes each and go out at once.
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                clients.push_back({fd, {}, {}, false, false});
                // Queued before the client can get an input report, so the greeting is the first
                // frame on the connection.
                Queue(clients.back(), helloFrame);
                Flush(clients.back());
            }
        }
        // A closed pipe may show up as POLLHUP without POLLIN. Reading then returns 0, which is
        // how the console learns that its input has ended.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            running = RunCommands(
                console, mouse,
                [&](const auto& report) {
                    // Encoded once, then queued for each connected host. A client that fails in
                    // Flush is only marked, so the list does not change while it is being walked.
                    const auto frame =
                        pelorix::EncodeSocketFrame(pelorix::kSocketFrameInput, report);
                    for (auto& client : clients) {
                        Queue(client, frame);
                        Flush(client);
                    }
                },
                &stalled, &senders);
        }
        // Dead clients are removed at the end of the round, when fds is no longer needed. erase_if
        // calls the test exactly once per element, so each descriptor is closed once.
        std::erase_if(clients, [](const Client& client) {
            if (client.dead)
                ::close(client.fd);
            return client.dead;
        });
    }

    for (const auto& client : clients)
        ::close(client.fd);
    ::close(listener);
    // The address is parsed again because Listen returned only the descriptor. Just a Unix socket
    // leaves a file behind; a TCP port disappears with its listener.
    if (const auto where = pelorix::ParseSocketAddress(path); where && !where->tcp)
        ::unlink(path.c_str());
    return 0;
}

long long MonotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so the product is computed in 64 bits: 5 seconds and 250
    // nanoseconds give 5000000250.
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int RunUhid() {
    pelorix::vmouse::UhidDevice device;
    std::string reason;
    if (!device.Create(kUhidPath, &reason)) {
        std::cerr << "pelorix-virtual-mouse: " << reason << "\n";
        return 1;
    }

    VirtualMouse mouse;
    // Called from within HandleRequests, which sends the kernel its reply only after this returns.
    const auto onFeature = [&mouse](std::span<const std::uint8_t> report) {
        // Printed before the reply, so a host that goes on sees it already.
        if (printReports)
            std::cout << pelorix::vmouse::HexLine(report) << std::endl;
        mouse.OnFeatureReport(report);
    };
    Console console;
    bool announced = false;
    int status = 0;
    bool running = true;
    while (running) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {device.fd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::cerr << "pelorix-virtual-mouse: poll: " << std::strerror(errno) << "\n";
            status = 1;
            break;
        }

        // The kernel first, so that "state" sees every report that had arrived.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            // A failing device ends the program with status 1, whereas unplug or the end of
            // standard input leaves status at 0.
            if (!device.HandleRequests(onFeature, &reason)) {
                std::cerr << "pelorix-virtual-mouse: " << reason << "\n";
                status = 1;
                break;
            }
            // started() stays true across later rounds, so announced keeps the line from being
            // printed again. Create succeeding is not enough for it; the kernel must first have
            // sent its start event.
            if (device.started() && !announced) {
                announced = true;
                std::cerr << "uhid device created" << std::endl;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            running = RunCommands(console, mouse, [&](const auto& report) {
                // Taken before the send: the kernel hands the report on
                // within the write, so a reader may act before it returns.
                const long long sentAt = MonotonicNanoseconds();
                // A report that could not be sent is only complained about and gets no "input"
                // line; the mouse goes on with the next command.
                if (!device.SendInput(report)) {
                    std::cerr << "pelorix-virtual-mouse: input report not sent: "
                              << std::strerror(errno) << std::endl;
                    return;
                }
                // int{} makes the byte print as a number, as a uint8_t would be written as a
                // character: 65 would come out as A.
                std::cerr << "input " << int{report[1]} << ' ' << sentAt << std::endl;
            });
        }
    }
    device.Destroy();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << Usage();
        return 0;
    }
    // Recognised only as the first argument, and after the test for --help. "--quiet --help" thus
    // leaves --help to be taken for an unknown option, which prints the usage on standard error
    // and returns 2.
    if (!args.empty() && args[0] == "--quiet") {
        printReports = false;
        args.erase(args.begin());
    }
    const bool uhid = args.size() == 1 && args[0] == "--uhid";
    // Anything else starting with a dash counts as a mistyped option rather than as the name of a
    // socket file to create.
    if (args.size() != 1 || (args[0][0] == '-' && !uhid)) {
        std::cerr << Usage();
        return 2;
    }
    // Without this, a reader closing our standard output would kill the process at the next print,
    // and Run would not get to remove its socket file. The write now fails instead.
    std::signal(SIGPIPE, SIG_IGN);
    return uhid ? RunUhid() : Run(std::string(args[0]));
}
