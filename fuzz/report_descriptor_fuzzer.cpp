// Arbitrary bytes as a HID report descriptor: the parser must stay inside the
// buffer and give no negative length. Once a descriptor describes a
// collection, a collection added after it must not change the result, and a
// collection left open must spoil the whole descriptor.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device/report_descriptor.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

std::vector<std::uint8_t> Append(std::span<const std::uint8_t> bytes,
                                 std::initializer_list<std::uint8_t> tail) {
    std::vector<std::uint8_t> joined(bytes.begin(), bytes.end());
    joined.insert(joined.end(), tail);
    return joined;
}

void CheckLengths(std::span<const std::uint8_t> bytes, std::uint16_t usagePage,
                  std::uint16_t usage) {
    using pelorix::HidReportLengths;
    const HidReportLengths lengths = pelorix::ReportLengthsOf(bytes, usagePage, usage);
    Check(lengths.input >= 0 && lengths.output >= 0 && lengths.feature >= 0);
    if (lengths == HidReportLengths{})
        return;

    // Usage page 0x1234, usage 0x5678, with a 16-byte input report.
    const auto withAnother = Append(bytes, {0x06, 0x34, 0x12, 0x0A, 0x78, 0x56, 0xA1, 0x01, 0x75,
                                            0x08, 0x95, 0x10, 0x81, 0x02, 0xC0});
    if (usagePage != 0x1234 || usage != 0x5678) {
        Check(pelorix::ReportLengthsOf(withAnother, usagePage, usage) == lengths);
    }
    const auto leftOpen = Append(bytes, {0xA1, 0x00});
    Check(pelorix::ReportLengthsOf(leftOpen, usagePage, usage) == HidReportLengths{});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    CheckLengths(bytes, 0xFF00, 0x0001);
    CheckLengths(bytes, 0xFF01, 0x0001);
    CheckLengths(bytes, 0x0001, 0x0002);
    // The first four bytes name one more collection to look for, so that the
    // fuzzer reaches collections the fixed pairs never match.
    if (size >= 4) {
        CheckLengths(bytes.subspan(4), static_cast<std::uint16_t>(data[0] | data[1] << 8),
                     static_cast<std::uint16_t>(data[2] | data[3] << 8));
    }
    return 0;
}
