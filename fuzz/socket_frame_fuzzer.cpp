// Arbitrary bytes as the virtual mouse's side of the socket, cut into pieces
// of arbitrary sizes: the frame reader must give back exactly the frames the
// stream holds, and a hello payload must decode within its bounds and encode
// back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/hid_socket.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

void CheckHello(std::span<const std::uint8_t> payload) {
    const auto hello = pelorix::DecodeSocketHello(payload);
    if (!hello) {
        Check(payload.size() < 5 || payload.size() < 5 + 4 * std::size_t{payload[4]});
        return;
    }
    Check(hello->collections.size() == payload[4]);
    const auto encoded = pelorix::EncodeSocketHello(*hello);
    Check(std::vector<std::uint8_t>(payload.begin(), payload.end()) == encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte sets the piece size; the rest is the stream.
    const std::size_t piece = std::size_t{data[0]} + 1;
    const std::span<const std::uint8_t> stream(data + 1, size - 1);

    pelorix::SocketFrameReader reader;
    std::vector<std::uint8_t> rebuilt;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        reader.Append(stream.subspan(at, std::min(piece, stream.size() - at)));
        while (auto frame = reader.Next()) {
            const auto encoded = pelorix::EncodeSocketFrame(frame->type, frame->payload);
            Check(!encoded.empty());
            rebuilt.insert(rebuilt.end(), encoded.begin(), encoded.end());
            if (frame->type == pelorix::kSocketFrameHello)
                CheckHello(frame->payload);
        }
    }
    // Whole frames come out in order and unchanged; only an incomplete tail stays.
    Check(rebuilt.size() <= stream.size());
    Check(std::equal(rebuilt.begin(), rebuilt.end(), stream.begin()));
    Check(reader.empty() == (rebuilt.size() == stream.size()));
    CheckHello(stream);
    return 0;
}
