#pragma once
// The virtual mouse's protocol over one connected stream socket, the same on
// every system: a frame goes out whole within a deadline or the stream counts
// as broken, reads gather bytes until a frame is whole, every connection opens
// with the mouse's hello. The system's socket calls stay behind SocketStream;
// hid_socket.cpp (POSIX) and windows/hid_socket_win.cpp supply it and
// ConnectSocketStream.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/hid.h"
#include "platform/hid_socket.h"
#include "platform/waker.h"

namespace pelorix {

class SocketStream {
  public:
    // Done: some bytes moved; WouldBlock: none can move without waiting;
    // Ended: the peer closed the connection or it failed.
    enum class Io { Done, WouldBlock, Ended };
    enum class Wait { Ready, TimedOut, Woken, Failed };

    virtual ~SocketStream() = default;
    // Neither call blocks; `moved` is the number of bytes when Done (never 0).
    virtual Io SendSome(std::span<const std::uint8_t> bytes, std::size_t& moved) = 0;
    virtual Io ReceiveSome(std::span<std::uint8_t> buffer, std::size_t& moved) = 0;
    // Until a send can go on, at most timeoutMs.
    virtual Wait WaitSendable(int timeoutMs) = 0;
    // Until bytes or the end can be received, at most timeoutMs (-1: no
    // limit); Woken as soon as wake (when not null) is set.
    virtual Wait WaitReceivable(int timeoutMs, const WakeHandle* wake) = 0;

    // Receives in the system's blocking call: Done with some bytes, Ended,
    // Interrupted by a signal (read_interrupt.h), or Unsupported by this
    // stream (the default).
    enum class Blocking { Done, Ended, Interrupted, Unsupported };
    virtual Blocking ReceiveBlocking(std::span<std::uint8_t> buffer, std::size_t& moved);
};

// A connection to the virtual mouse at address (ParseSocketAddress's text),
// or null with the reason in error.
std::unique_ptr<SocketStream> ConnectSocketStream(const std::string& address, HidOpenError& error);

// How long a feature report may wait for the mouse to take it.
inline constexpr int kSocketSendTimeoutMs = 1000;
// How long discovery waits for the mouse's hello before it counts as absent.
inline constexpr int kSocketHelloTimeoutMs = 2000;

// Sends frame whole; false when the stream ended or did not take it within
// timeoutMs (a half-sent frame: the caller sends nothing more).
bool SendSocketFrame(SocketStream& stream, std::span<const std::uint8_t> frame, int timeoutMs);

enum class SocketReadResult { Frame, Timeout, Closed };

// Reads until reader holds one whole frame, at most timeoutMs (-1: no limit);
// Timeout also when wake (if not null) is set. A stream that has ended still
// delivers the frames that arrived before its end; closed records the end.
SocketReadResult ReadSocketFrame(SocketStream& stream, SocketFrameReader& reader, bool& closed,
                                 int timeoutMs, SocketFrame& frame,
                                 const WakeHandle* wake = nullptr);

// The hello on a connection of its own; nothing when none arrives in time.
std::optional<SocketHello> FetchSocketHello(const std::string& address);

// The device handle over one stream: feature reports out, input reports in.
std::unique_ptr<HidHandle> MakeSocketHidHandle(std::unique_ptr<SocketStream> stream);

}  // namespace pelorix
