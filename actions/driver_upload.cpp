#include "actions/driver_upload.h"

#include "config/settings_file.h"

namespace pelorix {

UploadResult UploadCurrentProfileLocked(DriverState& state, const UploadServices& services,
                                        bool saveSettings) {
    UploadResult result;
    const int profile = state.currentProfile.load();
    state.uploadedProfile.store(profile);
    // The snapshot section holds what is about to be sent; the profile number
    // and the profile go into the same save (one file replacement per upload).
    if (saveSettings) {
        // A DPI button's level still on its way to the file would otherwise
        // replace the file after this save, with this save's changes lost.
        state.dpiLevelSaver.Flush();
        result.save = SaveUploadedProfile(state.settingsPath, profile, state.config)
                          ? SettingsSave::Saved
                          : SettingsSave::Failed;
    }

    result.sent =
        SendProfileUpload(state.config, *services.sender, state.handshake, services.startBlink);
    if (services.invalidate)
        services.invalidate();

    if (services.pointer != nullptr) {
        if (services.pointer->MouseSpeed())
            services.pointer->SetMouseSpeed(result.sent.pointerSpeed);
        if (services.pointer->ScrollLines())
            services.pointer->SetScrollLines(result.sent.scrollLines);
    }
    return result;
}

void UploadRuleProfileLocked(DriverState& state, const UploadServices& services, int n) {
    state.currentProfile.store(n);
    state.dpiLevelSaver.Flush();  // the file holds the mouse's last DPI step
    // Not a factory profile, so the language does not matter here.
    LoadProfile(state.settingsPath, n, false, state.language.load(), state.config);
    state.SyncMacroMode();
    UploadCurrentProfileLocked(state, services, false);
}

void RestoreDesktopPointer(PointerSettings* pointer) {
    // The desktop's own speed when it was remembered at start; the default otherwise.
    if (pointer != nullptr && !pointer->RestoreDesktopSpeed() && pointer->MouseSpeed())
        pointer->SetMouseSpeed(kDefaultMouseSpeed);
}

}  // namespace pelorix
