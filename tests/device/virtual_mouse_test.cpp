// The virtual mouse's model (what it keeps, what it sends) and the socket wire
// format it speaks.

#include "tools/virtual_mouse/virtual_mouse.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "device/report_descriptor.h"
#include "platform/hid_socket.h"

namespace pelorix::vmouse {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads hex numbers separated by blanks and stops at the end of the text or at the first token
// that is not hex, so a typing error in a table shortens the report instead of failing. A value
// above FF would keep only its low byte.
Bytes Hex(std::string_view text) {
    Bytes bytes;
    // The braces matter: with parentheses this line would declare a function taking a string named
    // text.
    std::istringstream in{std::string(text)};
    unsigned value;
    while (in >> std::hex >> value)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

// A report as the host sends it: the meaningful bytes, zeros up to the length.
Bytes Feature(std::string_view text) {
    Bytes bytes = Hex(text);
    // Only ever lengthens: a text with more bytes than the report length is kept whole, not cut.
    bytes.resize(std::max(bytes.size(), kFeatureReportLength), 0);
    return bytes;
}

// The same nine heads, in the same order, that the upload test expects from a factory profile.
const std::vector<std::string> kFactoryUpload = {
    "07 10 01 01", "07 10 02 02", "07 10 03 03", "07 10 05 05", "07 10 04 04",
    "07 10 06 1F", "07 11 00 00", "07 09 00 90", "07 12 06 00",
};

struct StateCase {
    const char* name;
    std::vector<std::string> reports;  // hex, sent as written (no padding)
    const char* state;
};

// Each row feeds its reports to a fresh mouse and compares the whole state line, so a field that
// should not have moved is checked too. Buttons, wheel and fire print as two hex digits, while
// lighting is decimal, as 15 shows. In the row with A1, the high digit is 1010; without its top
// bit it leaves step 2, and the low digit gives lighting 1.
TEST(VirtualMouseModelTest, KeepsWhatTheReportsSet) {
    std::vector<std::string> factory;
    for (const auto& r : kFactoryUpload)
        factory.push_back(r + " 00 00 00 00 00");
    const StateCase cases[] = {
        {"fresh",
         {},
         "buttons=01 02 03 04 05 06 wheel=00 level=0 step=1 lighting=0 fire=06 closed=no "
         "waiting=no"},
        {"factory upload", factory,
         "buttons=01 02 03 04 05 1F wheel=00 level=0 step=1 lighting=0 fire=06 closed=no "
         "waiting=yes"},
        {"dpi, wheel, fire",
         {"07 09 02 A1 00", "07 11 01 00", "07 12 25 00"},
         "buttons=01 02 03 04 05 06 wheel=01 level=2 step=2 lighting=1 fire=25 closed=no "
         "waiting=no"},
        // Step is three bits, lighting four: bit 7 is not part of the step.
        {"dpi byte masks",
         {"07 09 03 FF"},
         "buttons=01 02 03 04 05 06 wheel=00 level=3 step=7 lighting=15 fire=06 closed=no "
         "waiting=no"},
        {"later report wins",
         {"07 10 03 11", "07 10 03 00"},
         "buttons=01 02 00 04 05 06 wheel=00 level=0 step=1 lighting=0 fire=06 closed=no "
         "waiting=no"},
        {"closing",
         {"07 20 00 00 00 00 00 00 00"},
         "buttons=01 02 03 04 05 06 wheel=00 level=0 step=1 lighting=0 fire=06 closed=yes "
         "waiting=no"},
        {"ignored: wrong id, no such button, too short, unknown command",
         {"06 10 01 1F", "08 11 05 00", "07 10 00 1F", "07 10 07 1F", "07 10 02", "07 09 01",
          "07 12", "07", "07 30 01 02"},
         "buttons=01 02 03 04 05 06 wheel=00 level=0 step=1 lighting=0 fire=06 closed=no "
         "waiting=no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualMouse mouse;
        for (const auto& r : c.reports)
            mouse.OnFeatureReport(Hex(r));
        EXPECT_EQ(mouse.StateLine(), c.state);
        // The command must give the same text as the direct call.
        EXPECT_EQ(mouse.Execute("state").output, c.state);
    }
}

struct CommandCase {
    const char* line;
    std::vector<std::string> reports;  // hex, 8 bytes each
    bool error;
};

// A press is 06 followed by F0 plus the button number, so button 3 gives F3 and 15 gives FF; 16
// would no longer fit in the low four bits. A release has 00 there, not F0. Blanks and tabs around
// the words are ignored, but extra words are an error.
TEST(VirtualMouseModelTest, CommandsSendPaddedInputReports) {
    const CommandCase cases[] = {
        {"press 3", {"06 F3 00 00 00 00 00 00"}, false},
        {"  press\t1  ", {"06 F1 00 00 00 00 00 00"}, false},
        {"press 15", {"06 FF 00 00 00 00 00 00"}, false},
        {"release", {"06 00 00 00 00 00 00 00"}, false},
        {"click 2", {"06 F2 00 00 00 00 00 00", "06 00 00 00 00 00 00 00"}, false},
        {"", {}, false},
        {"press 0", {}, true},
        {"press 16", {}, true},
        {"press x", {}, true},
        {"press 3x", {}, true},
        {"click", {}, true},
        {"press 3 4", {}, true},
        {"release 1", {}, true},
        {"jump", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        VirtualMouse mouse;
        const auto result = mouse.Execute(c.line);
        std::vector<Bytes> expected;
        for (const auto& r : c.reports)
            expected.push_back(Hex(r));
        EXPECT_EQ(result.inputReports, expected);
        // Rows in error also list no reports, so a bad command must send nothing. An empty line
        // sends nothing either, yet is no error.
        EXPECT_EQ(!result.error.empty(), c.error);
        EXPECT_FALSE(result.unplug);
    }
    VirtualMouse mouse;
    // Unplugging is only a flag for the caller: no release is sent ahead of it.
    const auto unplug = mouse.Execute("unplug");
    EXPECT_TRUE(unplug.unplug);
    EXPECT_TRUE(unplug.inputReports.empty());
}

// One step of a session: a feature report (starting "07") or a command, and
// the input reports the step must send.
struct SessionStep {
    const char* input;
    std::vector<std::string> sends;
    bool waitingAfter;
};

// A button set to 1F belongs to the PC. While the mouse waits, the first click of such a button
// sends the release without the press and ends the wait; after that a click sends both again.
TEST(VirtualMouseModelTest, FirstClickOfAPcButtonAfterAnUploadOnlyConfirms) {
    const std::string press3 = "06 F3 00 00 00 00 00 00";
    const std::string press6 = "06 F6 00 00 00 00 00 00";
    const std::string press2 = "06 F2 00 00 00 00 00 00";
    const std::string release = "06 00 00 00 00 00 00 00";
    // The rows form one story and cannot be reordered. Near the end, button 3 goes back to a
    // device code while button 6 still holds 1F from an earlier row, so the wait goes on and only
    // the click of button 6 ends it.
    const SessionStep session[] = {
        {"click 6", {press6, release}, false},  // nothing to confirm yet
        {"07 10 06 1F", {}, true},              // an upload hands button 6 to the PC
        {"click 3", {press3, release}, true},   // not a PC button: a plain click
        {"press 6", {press6}, true},            // only a click confirms
        {"click 6", {release}, false},          // the confirmation
        {"click 6", {press6, release}, false},  // plain clicks after it
        {"07 10 06 1F", {}, true},              // the same upload again waits again
        {"07 10 02 1F", {}, true},
        {"click 2", {release}, false},  // any PC button confirms
        {"07 10 02 02", {}, false},     // a device code starts no wait
        {"07 10 03 1F", {}, true},
        {"07 10 03 03", {}, true},             // button 3 taken back before its click
        {"click 3", {press3, release}, true},  // so it no longer confirms
        {"click 2", {press2, release}, true},
        {"click 6", {release}, false},  // button 6 still does
    };
    // One mouse for the whole session, since each step relies on what the earlier ones left.
    VirtualMouse mouse;
    for (const auto& step : session) {
        SCOPED_TRACE(step.input);
        const std::string input = step.input;
        std::vector<Bytes> sent;
        // Commands begin with a word, so the leading 07 is enough to tell the two kinds of step
        // apart. For a report, the list of sent input reports stays empty.
        if (input.starts_with("07")) {
            mouse.OnFeatureReport(Feature(input));
        } else {
            sent = mouse.Execute(input).inputReports;
        }
        std::vector<Bytes> expected;
        for (const auto& r : step.sends)
            expected.push_back(Hex(r));
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(mouse.waiting(), step.waitingAfter);
    }
}

TEST(VirtualMouseModelTest, HexLineIsUpperCaseWithSingleSpaces) {
    // The lower-case 1f comes back as 1F, and 00 and 0A keep their leading zeros.
    EXPECT_EQ(HexLine(Hex("07 10 06 1f 00 0a")), "07 10 06 1F 00 0A");
    EXPECT_EQ(HexLine(Bytes{}), "");
}

// Pelorix sizes its reads and sends from the descriptor, so the descriptor
// must give exactly the report lengths the mouse uses.
TEST(VirtualMouseModelTest, DescriptorDeclaresEachCollectionsReportLengths) {
    struct Expected {
        std::uint16_t usagePage;
        std::uint16_t usage;
        HidReportLengths lengths;
    };
    // The lengths put input first and feature last: collection FF00 has only input reports and
    // FF01 only feature reports. The order of the rows must match that of Collections().
    const Expected table[] = {
        {0x0001, 0x0002, {5, 0, 0}},
        {0xFF00, 0x0001, {static_cast<int>(kInputReportLength), 0, 0}},
        {0xFF01, 0x0001, {0, 0, static_cast<int>(kFeatureReportLength)}},
    };
    const auto collections = Collections();
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(collections.size(), std::size(table));
    for (std::size_t i = 0; i < collections.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(collections[i].usagePage, table[i].usagePage);
        EXPECT_EQ(collections[i].usage, table[i].usage);
        // The lengths are worked out from the descriptor bytes and compared with the constants the
        // mouse uses, so changing one without the other fails here.
        EXPECT_EQ(ReportLengthsOf(ReportDescriptor(), table[i].usagePage, table[i].usage),
                  table[i].lengths);
    }
}

}  // namespace
}  // namespace pelorix::vmouse

namespace pelorix {
namespace {

TEST(SocketWireTest, FramesSurviveAnySplitOfTheStream) {
    const std::vector<std::uint8_t> input = {0x06, 0xF3, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> big(300, 0xAB);  // length above 255: both length bytes matter
    std::vector<std::uint8_t> stream;
    for (const auto& frame :
         {EncodeSocketFrame(kSocketFrameInput, input), EncodeSocketFrame(kSocketFrameFeature, big),
          EncodeSocketFrame(kSocketFrameInput, {})}) {
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // Each frame has three bytes ahead of its payload, even the last one, whose payload is empty:
    // 317 bytes in all.
    ASSERT_EQ(stream.size(), 3 + 8 + 3 + 300 + 3);
    // The second frame starts at 11, after 3 + 8 bytes. Its type comes first, then the length with
    // the low byte ahead: 300 is 0x12C, so 2C and then 01.
    EXPECT_EQ(stream[8 + 3 + 1], 300 & 0xFF);
    EXPECT_EQ(stream[8 + 3 + 2], 300 >> 8);

    // Pieces of 1 and 2 bytes cut inside the three leading bytes, while the last size delivers all
    // frames at once.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{64}, stream.size()}) {
        SCOPED_TRACE(piece);
        SocketFrameReader reader;
        std::vector<SocketFrame> frames;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            // The last piece may be shorter: with pieces of 64, the fifth has 61 bytes.
            const std::size_t n = std::min(piece, stream.size() - at);
            reader.Append(std::span(stream).subspan(at, n));
            // One piece can complete several frames or none, so the reader is drained until it has
            // no whole frame left.
            while (auto frame = reader.Next())
                frames.push_back(std::move(*frame));
        }
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0].type, kSocketFrameInput);
        EXPECT_EQ(frames[0].payload, input);
        EXPECT_EQ(frames[1].type, kSocketFrameFeature);
        EXPECT_EQ(frames[1].payload, big);
        EXPECT_TRUE(frames[2].payload.empty());
        EXPECT_TRUE(reader.empty());
    }
    // A payload one byte over the limit gives no bytes at all. That cannot be mistaken for a frame
    // with an empty payload, which still has its three leading bytes.
    EXPECT_TRUE(EncodeSocketFrame(kSocketFrameFeature,
                                  std::vector<std::uint8_t>(kSocketFrameMaxPayload + 1))
                    .empty());
}

TEST(SocketWireTest, HelloCarriesIdsCollectionsAndDescriptor) {
    SocketHello hello;
    hello.vendorId = kMouseVendorId;
    hello.productId = kMouseProductId;
    hello.collections = {{0x0001, 0x0002}, {0xFF00, 0x0001}};
    hello.reportDescriptor = {0x05, 0x01, 0xC0};
    const auto payload = EncodeSocketHello(hello);
    // Both ids come first, low byte ahead, then the number of collections and four bytes for each:
    // usage page and usage. The descriptor has no length of its own and takes whatever is left,
    // here three bytes.
    EXPECT_EQ(payload, (std::vector<std::uint8_t>{0xF8, 0x18, 0x99, 0x0F, 2, 0x01, 0x00, 0x02, 0x00,
                                                  0x00, 0xFF, 0x01, 0x00, 0x05, 0x01, 0xC0}));
    const auto decoded = DecodeSocketHello(payload);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->vendorId, hello.vendorId);
    EXPECT_EQ(decoded->productId, hello.productId);
    ASSERT_EQ(decoded->collections.size(), 2u);
    EXPECT_EQ(decoded->collections[1].usagePage, 0xFF00);
    EXPECT_EQ(decoded->collections[1].usage, 0x0001);
    EXPECT_EQ(decoded->reportDescriptor, hello.reportDescriptor);

    // A collection list longer than the payload is no hello.
    for (std::size_t cut : {0u, 4u, 12u}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(DecodeSocketHello(std::span(payload).first(cut)).has_value());
    }
}

}  // namespace
}  // namespace pelorix
