/*
 * Collects the values one frame needs from the layout, the window's state and the driver's state
 * into a single FrameInputs. The two locks are held one after the other, each only while its own
 * data is copied.
 */
#include "ui/frame_capture.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

namespace pelorix {

FrameInputs CaptureFrameInputs(const SkinLayout& layout, const UiState& ui, DriverState& state) {
    FrameInputs in{.layout = layout};
    in.page = ui.page.load();
    in.hoverMain = ui.hoverMain;
    in.hoverAdv = ui.hoverAdv;
    in.hoverColor = ui.hoverColor;
    in.pressed = ui.pressed;
    in.recording = ui.recording;
    in.statusNote = ui.statusNote;
    in.ledPreviewColor = ui.ledPreviewColor.load();
    in.ledPreviewDark = ui.ledPreviewDark.load();
    {
        // Copying under the lock keeps a change made under the same lock from showing up half done
        // in the frame.
        std::lock_guard lock(state.profileLock);
        in.config = state.config;
    }
    in.currentProfile = state.currentProfile.load();
    in.language = state.language.load();
    in.driverReady = state.handshake.driverReady.load();
    in.startButtonSlot = state.handshake.startButtonSlot.load();
    in.statusBlinkOn = state.handshake.statusBlinkOn.load();
    {
        std::lock_guard lock(state.macroLock);
        const MacroTable& macros = state.macros;
        // Keeps the loop within slots: a negative count gives no names, and one above kMaxMacros
        // is cut to it.
        const int count = std::clamp<int>(macros.macroCount, 0, kMaxMacros);
        for (int k = 0; k < count; ++k)
            in.macroNames.push_back(macros.slots[static_cast<std::size_t>(k)].NameUtf8());
        // With no valid current macro, currentMacroRepeatOn keeps its initial value.
        if (macros.currentMacro >= 0 && macros.currentMacro < kMaxMacros)
            in.currentMacroRepeatOn =
                macros.slots[static_cast<std::size_t>(macros.currentMacro)].repeatOn;
    }
    return in;
}

}  // namespace pelorix
