// The virtual mouse's wire: frames cut at any point come back whole, and the
// addresses the programs take on their command lines.
#include <gtest/gtest.h>

#include "platform/hid_socket.h"

namespace pelorix {
namespace {

// The stream is 13 bytes, 3 + 5 for the first frame and 3 + 2 for the second, so the cut runs from
// 0 to 13. The two outer cuts append an empty piece, which must do no harm.
TEST(SocketFramesTest, FramesSplitAnywhereComeBackWhole) {
    const std::vector<std::uint8_t> report = {0x07, 0x10, 0x03, 0x1F, 0x00};
    auto stream = EncodeSocketFrame(kSocketFrameFeature, report);
    const auto second = EncodeSocketFrame(kSocketFrameInput, std::vector<std::uint8_t>{0x06, 0xF3});
    stream.insert(stream.end(), second.begin(), second.end());
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        // A new reader for each cut, so bytes left over from one cut cannot complete a frame in
        // the next.
        SocketFrameReader reader;
        reader.Append({stream.data(), cut});
        reader.Append({stream.data() + cut, stream.size() - cut});
        const auto first = reader.Next();
        const auto next = reader.Next();
        ASSERT_TRUE(first && next) << "cut at " << cut;
        EXPECT_EQ(first->type, kSocketFrameFeature);
        EXPECT_EQ(first->payload, report);
        EXPECT_EQ(next->type, kSocketFrameInput);
        EXPECT_EQ(next->payload, (std::vector<std::uint8_t>{0x06, 0xF3}));
        EXPECT_TRUE(reader.empty());
    }
}

// After tcp: come a host that is not empty and a port from 1 to 65535, digits only. Text with that
// prefix is never taken for a path when it fails, as tcp:5555 shows.
TEST(SocketFramesTest, AddressesAreTcpPortsOrSocketPaths) {
    struct Case {
        const char* text;
        bool valid;
        bool tcp;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"tcp:127.0.0.1:5555", true, true, "127.0.0.1", 5555},
        {"tcp:127.0.0.1:65535", true, true, "127.0.0.1", 65535},
        {"/run/user/1000/mouse.sock", true, false, "", 0},
        {"mouse.sock", true, false, "", 0},
        {"tcp:127.0.0.1:0", false, false, "", 0},
        {"tcp:127.0.0.1:65536", false, false, "", 0},
        {"tcp:127.0.0.1:", false, false, "", 0},
        {"tcp:127.0.0.1:12x", false, false, "", 0},
        {"tcp:5555", false, false, "", 0},
        {"tcp::5555", false, false, "", 0},
        {"", false, false, "", 0},
    };
    for (const Case& c : cases) {
        const auto address = ParseSocketAddress(c.text);
        ASSERT_EQ(address.has_value(), c.valid) << c.text;
        // A rejected text has no fields to compare, so the host and port in those rows are
        // fillers.
        if (!address)
            continue;
        EXPECT_EQ(address->tcp, c.tcp) << c.text;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
        // A path address keeps its text whole; a TCP address leaves the path empty.
        EXPECT_EQ(address->path, c.tcp ? "" : c.text) << c.text;
    }
}

}  // namespace
}  // namespace pelorix
