#pragma once
// Uploading the shared configuration, from whichever thread asks.

#include <functional>

#include "actions/driver_state.h"
#include "config/settings_file.h"
#include "device/feature_report.h"
#include "device/upload.h"
#include "platform/pointer_settings.h"

namespace pelorix {

struct UploadServices {
    FeatureReportSender* sender = nullptr;
    PointerSettings* pointer = nullptr;
    std::function<void()> invalidate;
    std::function<void()> startBlink;
};

// Uploads state.config as the current profile. The caller holds state.profileLock.
// False when the settings file could not be written.
inline bool UploadCurrentProfileLocked(DriverState& state, const UploadServices& services,
                                       bool saveSettings = true) {
    UploadContext context;
    context.settingsPath = state.settingsPath;
    context.currentProfile = state.currentProfile.load();
    context.config = &state.config;
    context.handshake = &state.handshake;
    context.sender = services.sender;
    context.pointer = services.pointer;
    context.invalidate = services.invalidate;
    context.startBlink = services.startBlink;
    context.saveSettings = saveSettings;
    state.uploadedProfile.store(context.currentProfile);
    return UploadConfiguration(context);
}

// Loads profile n from the settings file and uploads it, writing nothing: an
// application rule's profile, while CurConfig keeps the user's own choice.
// The caller holds state.profileLock.
inline void UploadRuleProfileLocked(DriverState& state, const UploadServices& services, int n) {
    state.currentProfile.store(n);
    // Not a factory profile, so the language does not matter here.
    LoadProfile(state.settingsPath, n, false, state.language.load(), state.config);
    state.SyncMacroMode();
    UploadCurrentProfileLocked(state, services, false);
}

}  // namespace pelorix
