#pragma once
// The virtual mouse without any I/O: what it keeps from the feature reports it
// is sent, and which input reports a console command makes it send. Its
// protocol numbers are written down here on their own, not taken from
// Pelorix, so that a wrong value on the host side shows up as a difference;
// who the mouse is (USB ids, name) and its report descriptor are the mouse's
// own facts, kept once in device/.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/mouse_identity.h"

namespace pelorix::vmouse {

inline constexpr std::uint8_t kInputReportId = 6;
inline constexpr std::uint8_t kFeatureReportId = 7;
// Report ID included.
inline constexpr std::size_t kInputReportLength = 8;
inline constexpr std::size_t kFeatureReportLength = 9;
inline constexpr int kButtonCount = 6;
// The code that makes a button report itself to the PC instead of acting.
inline constexpr std::uint8_t kReportToPcCode = 0x1F;
// Press event codes are 240 + button; 241 ... 255 fit in the byte.
inline constexpr int kMaxPressButton = 15;

using Report = std::vector<std::uint8_t>;

struct Collection {
    std::uint16_t usagePage;
    std::uint16_t usage;
};

// The collections the descriptor declares, in its order: a standard mouse, the
// vendor input collection and the vendor feature collection.
std::vector<Collection> Collections();
const std::vector<std::uint8_t>& ReportDescriptor();

// "07 10 01 01": two-digit upper-case hex, single spaces.
std::string HexLine(std::span<const std::uint8_t> bytes);

struct CommandResult {
    std::vector<Report> inputReports;  // to every connected host, in order
    std::string output;                // a line for standard output, or empty
    std::string error;                 // a line for standard error, or empty
    bool unplug = false;
};

class VirtualMouse {
  public:
    // Takes one feature report, report ID first, as it came off the wire.
    void OnFeatureReport(std::span<const std::uint8_t> report);

    // One console line: press N, release, click N, state, unplug.
    CommandResult Execute(std::string_view line);

    std::uint8_t buttonCode(int button) const { return buttons_.at(button - 1); }
    std::uint8_t wheel() const { return wheel_; }
    int level() const { return level_; }
    int step() const { return (dpiLighting_ >> 4) & 7; }
    int lighting() const { return dpiLighting_ & 15; }
    std::uint8_t fire() const { return fire_; }
    bool closed() const { return closed_; }
    bool waiting() const { return waiting_; }
    std::string StateLine() const;

  private:
    Report Press(int button) const;
    Report Release() const;

    // A fresh mouse: every button does its own thing, DPI step 1, no lighting.
    std::array<std::uint8_t, kButtonCount> buttons_{1, 2, 3, 4, 5, 6};
    std::uint8_t wheel_ = 0;
    int level_ = 0;
    std::uint8_t dpiLighting_ = 0x90;
    std::uint8_t fire_ = 6;
    bool closed_ = false;
    // Set by an upload that hands some button to the PC: the next click of
    // such a button only confirms.
    bool waiting_ = false;
};

}  // namespace pelorix::vmouse
