#pragma once
// Takes the values a frame depends on from the shared state, under its locks,
// so the paint works on one consistent copy.

#include "actions/driver_state.h"
#include "skin/frame_composer.h"
#include "skin/skin_layout.h"
#include "ui/ui_state.h"

namespace pelorix {

// Everything but the frame size and the recording counters, which the window
// fills in. Takes state.profileLock and state.macroLock.
FrameInputs CaptureFrameInputs(const SkinLayout& layout, const UiState& ui, DriverState& state);

}  // namespace pelorix
