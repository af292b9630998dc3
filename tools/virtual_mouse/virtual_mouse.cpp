/*
 * Keeps the state of a mouse in memory and turns console lines into the input reports it sends.
 * Feature reports change the stored settings, and Execute reads them: an upload that hands a
 * button to the PC raises the waiting flag, and a later click of such a button lowers it. Execute
 * sends nothing itself but returns reports, text and the unplug request for its caller to act on.
 */
#include "tools/virtual_mouse/virtual_mouse.h"

#include <charconv>
#include <cstdio>

#include "device/mouse_descriptor.h"

namespace pelorix::vmouse {

namespace {

constexpr std::uint8_t kSetButton = 0x10;
constexpr std::uint8_t kSetWheel = 0x11;
constexpr std::uint8_t kSetDpi = 0x09;
constexpr std::uint8_t kSetFire = 0x12;
constexpr std::uint8_t kClosing = 0x20;
constexpr std::uint8_t kPressBase = 240;
constexpr std::uint8_t kReleaseCode = 0;

// The words are views into line, so they must not outlive its characters.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r\n", at);
        // Only blanks are left, as after "release\n"; without this exit substr would throw on
        // npos.
        if (start == std::string_view::npos)
            break;
        std::size_t end = line.find_first_of(" \t\r\n", start);
        if (end == std::string_view::npos)
            end = line.size();
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

// The button number of "press N" / "click N", or 0 when it is not one.
int ButtonArgument(std::string_view word) {
    int value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be a number: "3x" stops early, "+3" does not parse and a value too big
    // for int sets ec, so each gives 0.
    if (ec != std::errc() || end != word.data() + word.size())
        return 0;
    return value >= 1 && value <= kMaxPressButton ? value : 0;
}

std::string Hex2(std::uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof(text), "%02X", value);
    return text;
}

}  // namespace

std::vector<Collection> Collections() {
    // Written out by hand, not parsed from the descriptor, so a change there needs the matching
    // change here.
    return {{0x0001, 0x0002}, {0xFF00, 0x0001}, {0xFF01, 0x0001}};
}

const std::vector<std::uint8_t>& ReportDescriptor() {
    static const std::vector<std::uint8_t> descriptor(kMouseReportDescriptor.begin(),
                                                      kMouseReportDescriptor.end());
    return descriptor;
}

std::string HexLine(std::span<const std::uint8_t> bytes) {
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            line += ' ';
        line += Hex2(bytes[i]);
    }
    return line;
}

void VirtualMouse::OnFeatureReport(std::span<const std::uint8_t> report) {
    // The length test comes first because report[1] is read below.
    if (report.size() < 2 || report[0] != kFeatureReportId)
        return;
    // A report too short for its parameters changes nothing.
    switch (report[1]) {
        case kSetButton:
            // Buttons count from 1 on the wire: 07 10 03 1F stores 1F in buttons_[2] and raises
            // waiting_. Another code stored later does not lower the flag.
            if (report.size() >= 4 && report[2] >= 1 && report[2] <= kButtonCount) {
                buttons_[report[2] - 1] = report[3];
                if (report[3] == kReportToPcCode)
                    waiting_ = true;
            }
            break;
        case kSetWheel:
            if (report.size() >= 3)
                wheel_ = report[2];
            break;
        case kSetDpi:
            if (report.size() >= 4) {
                level_ = report[2];
                // Kept packed; step() and lighting() split it, so 0x93 reads as step 1, lighting
                // 3.
                dpiLighting_ = report[3];
            }
            break;
        case kSetFire:
            if (report.size() >= 3)
                fire_ = report[2];
            break;
        case kClosing:
            closed_ = true;
            break;
        default:
            break;
    }
}

// The button must already be checked: 3 gives F3 in byte 1, but 16 would wrap to 0, the release
// code.
Report VirtualMouse::Press(int button) const {
    Report report(kInputReportLength, 0);
    report[0] = kInputReportId;
    report[1] = static_cast<std::uint8_t>(kPressBase + button);
    return report;
}

Report VirtualMouse::Release() const {
    Report report(kInputReportLength, 0);
    report[0] = kInputReportId;
    report[1] = kReleaseCode;
    return report;
}

CommandResult VirtualMouse::Execute(std::string_view line) {
    CommandResult result;
    const auto words = Words(line);
    if (words.empty())
        return result;
    const std::string_view command = words[0];
    // The word count is part of the match, so a bare "press" ends as an unknown command, while
    // "press 0" gets the button error.
    if ((command == "press" || command == "click") && words.size() == 2) {
        const int button = ButtonArgument(words[1]);
        if (button == 0) {
            result.error = "button must be 1 ... " + std::to_string(kMaxPressButton) + ": " +
                           std::string(words[1]);
            return result;
        }
        if (command == "press") {
            result.inputReports.push_back(Press(button));
        } else if (waiting_ && button <= kButtonCount && buttons_[button - 1] == kReportToPcCode) {
            // The click that confirms an upload is reported as a bare release.
            waiting_ = false;
            result.inputReports.push_back(Release());
        } else {
            result.inputReports.push_back(Press(button));
            result.inputReports.push_back(Release());
        }
    } else if (command == "release" && words.size() == 1) {
        result.inputReports.push_back(Release());
    } else if (command == "state" && words.size() == 1) {
        result.output = StateLine();
    } else if (command == "unplug" && words.size() == 1) {
        result.unplug = true;
    } else {
        result.error = "unknown command: " + std::string(line);
    }
    return result;
}

// Buttons, wheel and fire are in hex, the other numbers decimal. A fresh mouse gives "buttons=01
// 02 03 04 05 06 wheel=00 level=0 step=1 lighting=0 fire=06 closed=no waiting=no".
std::string VirtualMouse::StateLine() const {
    std::string line = "buttons=" + HexLine(buttons_);
    line += " wheel=" + Hex2(wheel_);
    line += " level=" + std::to_string(level_);
    line += " step=" + std::to_string(step());
    line += " lighting=" + std::to_string(lighting());
    line += " fire=" + Hex2(fire_);
    line += closed_ ? " closed=yes" : " closed=no";
    line += waiting_ ? " waiting=yes" : " waiting=no";
    return line;
}

}  // namespace pelorix::vmouse
