#pragma once
// HID access over a stream socket (a Unix socket, or TCP on this machine), the
// way Pelorix reaches the virtual mouse. Both sides exchange frames of [type u8][length u16
// little-endian] [payload]:
//   'H' mouse to host, first on every connection: vendor id u16, product id
//       u16, collection count u8, then usage page u16 and usage u16 of each
//       collection, then the raw report descriptor (the rest of the payload);
//   'F' host to mouse: one feature report, report ID first;
//   'I' mouse to host: one input report, report ID first.
// All numbers are little-endian.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid.h"

namespace pelorix {

inline constexpr std::uint8_t kSocketFrameHello = 'H';
inline constexpr std::uint8_t kSocketFrameFeature = 'F';
inline constexpr std::uint8_t kSocketFrameInput = 'I';
inline constexpr std::size_t kSocketFrameHeaderSize = 3;
inline constexpr std::size_t kSocketFrameMaxPayload = 0xFFFF;

struct SocketFrame {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
};

// Header and payload as one buffer; empty when the payload does not fit the
// 16-bit length.
std::vector<std::uint8_t> EncodeSocketFrame(std::uint8_t type,
                                            std::span<const std::uint8_t> payload);

// Reassembles frames from a byte stream that arrives in arbitrary pieces.
class SocketFrameReader {
  public:
    // The oldest complete frame as it lies in the reader, valid until the
    // next Append or Pop: read without a copy of its own.
    struct View {
        std::uint8_t type = 0;
        std::span<const std::uint8_t> payload;
    };

    void Append(std::span<const std::uint8_t> bytes);
    // The oldest complete frame, or nothing while it is still incomplete.
    std::optional<SocketFrame> Next();
    std::optional<View> Peek() const;
    // Drops the frame Peek shows (nothing while it is incomplete).
    void Pop();
    bool empty() const { return start_ == buffer_.size(); }

  private:
    // The bytes from start_ on are unread; Append drops the ones before, so a
    // steady stream of reports allocates nothing.
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
};

struct SocketHelloCollection {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};

struct SocketHello {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::vector<SocketHelloCollection> collections;  // at most 255
    std::vector<std::uint8_t> reportDescriptor;
};

std::vector<std::uint8_t> EncodeSocketHello(const SocketHello& hello);
// Nothing when the payload is shorter than its collection list says.
std::optional<SocketHello> DecodeSocketHello(std::span<const std::uint8_t> payload);

// Where the virtual mouse listens: "tcp:HOST:PORT" is a TCP port (HOST a
// numeric address such as 127.0.0.1: the mouse is meant for this machine
// only), anything else the path of a Unix socket. Systems without Unix
// sockets (Windows) reach the mouse over TCP.
struct SocketAddress {
    bool tcp = false;
    std::string host;
    std::uint16_t port = 0;
    std::string path;  // a Unix socket's, when not tcp
};
// Nothing for an empty text or a tcp: address without a port of 1 ... 65535.
std::optional<SocketAddress> ParseSocketAddress(std::string_view text);

// A backend that sees one device: whatever listens at socketPath (an address
// as ParseSocketAddress reads it). Every
// collection it announces has socketPath as its path; each opened handle is a
// connection of its own.
std::unique_ptr<HidBackend> MakeSocketHidBackend(std::string socketPath);

}  // namespace pelorix
