/*
 * Fills a profile with factory values, derives the applied DPI steps and their regions from it,
 * and reassigns a left click when no slot has one.
 */
#include "config/mouse_config.h"

#include <algorithm>

#include "config/function_codes.h"

namespace pelorix {

void MouseConfig::SetFactoryValues() {
    buttonFunction = FactoryButtonFunctions;
    dpiLevel = 0;
    wheelStatus = 0;
    dpiStep = {1, 2, 3, 4};
    dpiEnabled = {true, true, true, true};
    ledStatus = 0;
    pointerSpeed = 4;
    wheelSpeed = 2;
    fireTime = 50;
    // Must follow the dpiStep assignment, which it reads; appliedLed and buttonDpiAction stay as
    // they were.
    ApplyLoadedDpiSteps();
}

bool MouseConfig::HasLeftClick() const {
    return std::find(buttonFunction.begin(), buttonFunction.end(), LEFT_CLICK_CODE) !=
           buttonFunction.end();
}

void MouseConfig::ApplyLoadedDpiSteps() {
    appliedDpiStep = dpiStep;
    for (int level = 0; level < kDpiLevels; ++level) {
        dpiStepRegion[static_cast<std::size_t>(level)] =
            DpiStepRegionOf(level, dpiStep[static_cast<std::size_t>(level)]);
    }
}

void EnsureLeftClick(MouseConfig& config, int editedSlot) {
    if (config.HasLeftClick())
        return;
    const int slot = editedSlot >= kButtonSlots ? kButtonSlots : editedSlot + 1;
    // A negative editedSlot, such as -1 giving slot 0, would index before the array, so nothing is
    // assigned.
    if (slot < 1)
        return;
    config.buttonFunction[static_cast<std::size_t>(slot - 1)] = LEFT_CLICK_CODE;
}

}  // namespace pelorix
