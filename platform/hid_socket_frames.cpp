// The virtual mouse's frames and addresses: plain bytes, the same on every
// system; the transports live in hid_socket.cpp and windows/hid_socket_win.cpp.
#include <algorithm>
#include <charconv>

#include "platform/hid_socket.h"

namespace pelorix {

// A 300-byte payload (0x012C) of type 'F' becomes 'F', 0x2C, 0x01 and then the payload, 303 bytes
// in all. An empty payload still yields the three header bytes, so an empty result can only mean
// that the payload was too long.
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
    // What was read goes before more comes: the buffer holds at most one
    // partial frame besides the new bytes.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Both checks are needed: the length bytes may be read only once the header is there, and the
// payload only once all of it has arrived. With a header announcing 3 bytes, 5 buffered bytes give
// nothing and 6 give the frame. The view points into buffer_, hence its short life.
std::optional<SocketFrameReader::View> SocketFrameReader::Peek() const {
    const std::size_t have = buffer_.size() - start_;
    if (have < kSocketFrameHeaderSize)
        return std::nullopt;
    const std::uint8_t* at = buffer_.data() + start_;
    const std::size_t length = at[1] | (static_cast<std::size_t>(at[2]) << 8);
    if (have < kSocketFrameHeaderSize + length)
        return std::nullopt;
    return View{at[0], std::span<const std::uint8_t>(at + kSocketFrameHeaderSize, length)};
}

// Only start_ moves; the bytes are erased by the next Append. Popping several small frames in a
// row therefore shifts no memory.
void SocketFrameReader::Pop() {
    if (const auto frame = Peek())
        start_ += kSocketFrameHeaderSize + frame->payload.size();
}

std::optional<SocketFrame> SocketFrameReader::Next() {
    const auto view = Peek();
    if (!view)
        return std::nullopt;
    // The payload is copied before Pop, so the returned frame stays valid whatever happens to the
    // reader afterwards.
    SocketFrame frame;
    frame.type = view->type;
    frame.payload.assign(view->payload.begin(), view->payload.end());
    Pop();
    return frame;
}

namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Reads at and at + 1 without a bounds check; callers compare the payload size first. The bytes
// 0x2C 0x01 give 300.
std::uint16_t GetU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

std::vector<std::uint8_t> EncodeSocketHello(const SocketHello& hello) {
    std::vector<std::uint8_t> payload;
    PutU16(payload, hello.vendorId);
    PutU16(payload, hello.productId);
    // The count travels in one byte. Collections past the 255th are left out, and the loop uses
    // the same limit, so the count matches the entries that follow and the descriptor starts where
    // the decoder looks for it.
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
    // Two bytes of vendor id, two of product id and one of collection count.
    constexpr std::size_t kFixed = 5;
    if (payload.size() < kFixed)
        return std::nullopt;
    SocketHello hello;
    hello.vendorId = GetU16(payload, 0);
    hello.productId = GetU16(payload, 2);
    const std::size_t count = payload[4];
    // Each collection takes 4 bytes, so a count of 2 needs 5 + 8 = 13. A payload of 12 is refused;
    // one of exactly 13 is accepted with an empty report descriptor.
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

std::optional<SocketAddress> ParseSocketAddress(std::string_view text) {
    SocketAddress address;
    constexpr std::string_view kTcp = "tcp:";
    if (!text.starts_with(kTcp)) {
        if (text.empty())
            return std::nullopt;
        address.path = std::string(text);
        return address;
    }
    text.remove_prefix(kTcp.size());
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    const std::string_view port = text.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is not a digit, so the end test is what refuses
    // "80x". An empty port or one too large for unsigned sets ec, and the range test refuses 0 and
    // 70000 before the cast to 16 bits could cut them.
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 0xFFFF)
        return std::nullopt;
    address.tcp = true;
    address.host = std::string(text.substr(0, colon));
    address.port = static_cast<std::uint16_t>(value);
    return address;
}

}  // namespace pelorix
