#pragma once
// Uploading the shared configuration, from whichever thread asks.

#include <functional>

#include "actions/driver_state.h"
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
inline bool UploadCurrentProfileLocked(DriverState& state, const UploadServices& services) {
    UploadContext context;
    context.settingsPath = state.settingsPath;
    context.currentProfile = state.currentProfile.load();
    context.config = &state.config;
    context.handshake = &state.handshake;
    context.sender = services.sender;
    context.pointer = services.pointer;
    context.invalidate = services.invalidate;
    context.startBlink = services.startBlink;
    return UploadConfiguration(context);
}

}  // namespace pelorix
