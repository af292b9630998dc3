#pragma once
// The run-time state that the user-interface thread, the input-report
// listener and the executor share while Pelorix acts as the mouse's driver.

#include <atomic>
#include <filesystem>
#include <mutex>

#include "actions/dpi_level_saver.h"
#include "config/language.h"
#include "config/mouse_config.h"
#include "device/handshake.h"
#include "macros/macro_table.h"

namespace pelorix {

struct DriverState {
    std::filesystem::path settingsPath;
    std::atomic<Language> language{Language::Chinese};

    // Guards config and every profile load and upload, so that a profile is
    // never read while another thread writes it.
    std::mutex profileLock;
    MouseConfig config;
    std::atomic<int> currentProfile{0};
    // The profile last sent to the mouse; currentProfile may be one only on show.
    std::atomic<int> uploadedProfile{0};
    // config.MACRO_MODE2 as the worker threads read it; SyncMacroMode after
    // every change of the configuration.
    std::atomic<int> macroMode{0};
    // Lighting switched off from the PC; uploads leave it as it is.
    std::atomic<bool> lightingOff{false};
    // DPI_LEVEL after the mouse's DPI buttons; asked for with profileLock
    // held, and every save of the profile waits for it (Flush) first.
    DpiLevelSaver dpiLevelSaver;

    HandshakeState handshake;
    ButtonEvents events;

    // Guards the macro table while it is edited or a playback copies a macro.
    std::mutex macroLock;
    MacroTable macros;

    // Call with profileLock held.
    void SyncMacroMode() { macroMode.store(config.MACRO_MODE2); }
};

}  // namespace pelorix
