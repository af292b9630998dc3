#pragma once
// The configuration upload as the mouse sees it: the ordered feature reports
// of a profile, the desktop values the profile implies, and the start of the
// handshake when the PC serves some button. Also the closing report. Bytes
// and I/O only: saving the profile and setting the desktop's values belong to
// the caller.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "config/mouse_config.h"
#include "device/feature_report.h"
#include "device/handshake.h"

namespace pelorix {

// One feature report of an upload: 07 command p1 p2 00 ...
struct FeatureCommand {
    std::uint8_t command = 0;
    std::uint8_t p1 = 0;
    std::uint8_t p2 = 0;
    bool operator==(const FeatureCommand&) const = default;
};

struct ProfileUpload {
    // In the order the mouse takes them: the buttons that have a device code
    // (by slot), the wheel, DPI and lighting, the fire interval.
    std::vector<FeatureCommand> reports;
    // The first slot (1 ... 6) served by the PC, whose click the mouse waits
    // for, and the index of its report; slot 0 when the mouse serves all.
    int startSlot = 0;
    std::size_t startReport = 0;
    // For each report, the slot it hands to the PC, or 0: every PC-served
    // slot's report may start the handshake, should the mouse have confirmed
    // an earlier one while the upload was going out.
    std::vector<int> pcSlotOfReport;
    // What the desktop is to take: pointer speed (1 ... 20) and scroll lines.
    int pointerSpeed = 0;
    int scrollLines = 0;
};

// The upload of config, computed without sending anything.
ProfileUpload PlanProfileUpload(const MouseConfig& config);

// Sends config's upload and returns what it sent. config's derived values
// become those the mouse now holds (each slot's DPI action, the applied DPI
// steps and lighting). The handshake starts at the first PC-served slot's
// report (again at a later one if the mouse confirmed meanwhile); startBlink (may be empty) is
// called when this upload has just taken handshake.blinkThreadRunning.
ProfileUpload SendProfileUpload(MouseConfig& config, FeatureReportSender& sender,
                                HandshakeState& handshake,
                                const std::function<void()>& startBlink = {});

// The device's part of closing.
void SendClosingReport(FeatureReportSender& sender);

}  // namespace pelorix
