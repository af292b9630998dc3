#pragma once
// The configuration upload: the current profile to the settings file and to
// the mouse, the pointer speed and scroll lines to the desktop, and the start
// of the handshake when the PC serves some button. Also the device's part of
// the close sequence.

#include <filesystem>
#include <functional>

#include "config/mouse_config.h"
#include "device/feature_report.h"
#include "device/handshake.h"
#include "platform/pointer_settings.h"

namespace pelorix {

struct UploadContext {
    std::filesystem::path settingsPath;
    int currentProfile = 0;
    MouseConfig* config = nullptr;
    HandshakeState* handshake = nullptr;
    FeatureReportSender* sender = nullptr;
    PointerSettings* pointer = nullptr;  // null: the desktop values are not touched
    std::function<void()> invalidate;    // repaint the window (may be empty)
    // Starts the blink of the waiting slot number; called only when the caller
    // has just taken blinkThreadRunning (may be empty).
    std::function<void()> startBlink;
    // False for a profile chosen by an application rule: the mouse gets it,
    // the settings file (profiles, CurConfig, snapshot) stays the user's.
    bool saveSettings = true;
};

// False when the settings file could not be written (or was not to be); the reports are sent
// all the same, so the mouse and the desktop follow the profile in memory.
bool UploadConfiguration(const UploadContext& context);

// The device's part of closing: the closing report, then the desktop pointer
// speed back to the value remembered at start (RememberDesktopSpeed), or to
// its default of 10 when none was (and the desktop reports one).
void SendClosingSequence(FeatureReportSender& sender, PointerSettings* pointer);

inline constexpr int kDefaultMouseSpeed = 10;

}  // namespace pelorix
