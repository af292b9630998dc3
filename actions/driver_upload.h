#pragma once
// Uploading a profile, from whichever thread asks: the one step that saves it
// to the settings file (a choice by hand) or not (an application rule's),
// sends its reports and sets the desktop's pointer speed and scroll lines.
// The driver, the next-profile function and the one-shot `pelorixctl upload`
// all go through it.

#include <functional>

#include "actions/driver_state.h"
#include "device/feature_report.h"
#include "device/upload.h"
#include "platform/pointer_settings.h"

namespace pelorix {

struct UploadServices {
    FeatureReportSender* sender = nullptr;
    PointerSettings* pointer = nullptr;  // null: the desktop values are not touched
    std::function<void()> invalidate;    // repaint (may be empty)
    // Starts the blink of the waiting slot number (may be empty); see SendProfileUpload.
    std::function<void()> startBlink;
};

// What an upload did with the settings file.
enum class SettingsSave {
    NotTried,  // not to be saved: an application rule's profile, or no mouse to upload to
    Saved,
    Failed,  // the file did not take it; the mouse and the desktop have the profile all the same
};

struct UploadResult {
    ProfileUpload sent;  // the reports as they went out, and the desktop values
    SettingsSave save = SettingsSave::NotTried;
    bool saveFailed() const { return save == SettingsSave::Failed; }
};

// Uploads state.config as the current profile; saved (the profile, CurConfig
// and the snapshot, in one file replacement) when saveSettings. The save
// comes first, then the reports, then the desktop values. The caller holds
// state.profileLock.
UploadResult UploadCurrentProfileLocked(DriverState& state, const UploadServices& services,
                                        bool saveSettings = true);

// Loads profile n from the settings file and uploads it, writing nothing: an
// application rule's profile, while CurConfig keeps the user's own choice.
// The caller holds state.profileLock.
void UploadRuleProfileLocked(DriverState& state, const UploadServices& services, int n);

// The desktop's part of closing, after the closing report: the pointer speed
// back to the value remembered at start (RememberDesktopSpeed), or to its
// default when none was (and the desktop reports one). Nothing for null.
void RestoreDesktopPointer(PointerSettings* pointer);

inline constexpr int kDefaultMouseSpeed = 10;

}  // namespace pelorix
