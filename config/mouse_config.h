#pragma once
// The one configuration profile held in memory, and the values derived from it
// at each upload.

#include <array>
#include <cstdint>

#include "skin/skin_regions.h"

namespace pelorix {

inline constexpr int kButtonSlots = 6;
inline constexpr int kDpiLevels = 4;

// The mouse's own number of each slot's button (slots 1 ... 6, index 0 ... 5);
// slots 4 and 5 are crossed.
inline constexpr std::array<int, kButtonSlots> deviceButtonNumber = {1, 2, 3, 5, 4, 6};
inline constexpr std::array<int, kButtonSlots> FactoryButtonFunctions = {1, 2, 3, 5, 4, 6};
// Desktop pointer speed (scale 1 ... 20) for each pointerSpeed choice 0 ... 9.
// The lighting value of the mouse's lighting-off mode, which the lighting switch forces.
inline constexpr int kLightingOffValue = 3;
inline constexpr std::array<int, 10> POINTER_SPEED_TABLE = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18};

struct MouseConfig {
    // Stored fields, in the order of a profile section.
    std::array<std::int32_t, kButtonSlots> buttonFunction{};  // slot 1 ... 6
    std::int32_t dpiLevel = 0;
    std::int32_t wheelStatus = 0;
    std::int32_t MACRO_MODE2 = 0;
    std::array<std::uint8_t, kDpiLevels> dpiStep{};
    std::array<bool, kDpiLevels> dpiEnabled{};
    std::uint8_t ledStatus = 0;
    std::uint8_t pointerSpeed = 0;
    std::uint8_t wheelSpeed = 0;
    std::int32_t fireTime = 50;

    // Derived values, never stored.
    std::array<std::uint8_t, kDpiLevels> appliedDpiStep{};
    std::uint8_t appliedLed = 0;
    std::array<std::int32_t, kButtonSlots> buttonDpiAction{};
    std::array<std::int32_t, kDpiLevels> dpiStepRegion{};

    // Every stored field to its factory value except MACRO_MODE2, which keeps its value.
    void SetFactoryValues();
    // True when some slot holds the left click.
    bool HasLeftClick() const;
    // Recomputes appliedDpiStep and dpiStepRegion from dpiStep, as a profile load does.
    void ApplyLoadedDpiSteps();

    bool operator==(const MouseConfig&) const = default;
};

// After a choice for editedSlot (1 ... 6): when no slot holds the left click
// any more, the next slot gets it, or slot 6 itself when it was edited. A
// loaded profile without a left click passes editedSlot 0: slot 1 gets it.
void EnsureLeftClick(MouseConfig& config, int editedSlot);

// Main-page region that shows the chosen step of a DPI level.
inline int DpiStepRegionOf(int level, int step) {
    return main_region::kDpiSteps.first + main_region::kDpiStepsPerLevel * level + step;
}

// Desktop pointer speed for a pointerSpeed choice; values above 9 use the top entry.
inline int PointerSpeedOf(int pointerSpeed) {
    return POINTER_SPEED_TABLE[static_cast<std::size_t>(pointerSpeed > 9 ? 9 : pointerSpeed)];
}
// Wheel scroll lines for a wheelSpeed choice (1 ... 10 for 0 ... 9).
inline int ScrollLinesOf(int wheelSpeed) {
    return wheelSpeed + 1;
}
// Fire interval as the mouse takes it: eighths of the millisecond value, rounded down.
inline int FireIntervalOf(int fireTime) {
    return fireTime / 8;
}

}  // namespace pelorix
