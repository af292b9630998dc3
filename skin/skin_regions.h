#pragma once
// The numbers of the skin's regions, as the layout files list them: the main
// page's list (its first 20 entries are the bar that every page shows), the
// advanced page's and the colour page's. Pointer input, frame composition,
// keyboard focus, accessibility and the DPI step regions of the configuration
// all name regions through this table.

namespace pelorix {

// A run of like regions, first and last included.
struct RegionRange {
    int first;
    int last;
    constexpr bool Contains(int region) const { return region >= first && region <= last; }
    constexpr int size() const { return last - first + 1; }
};

namespace main_region {
inline constexpr RegionRange kSharedBar{0, 19};
inline constexpr int kStatus = 1;
inline constexpr int kRevert = 2;
inline constexpr int kUpload = 3;
inline constexpr RegionRange kProfiles{4, 8};  // profiles 1 ... 5
inline constexpr int kMainTab = 9;
inline constexpr int kAdvancedTab = 10;
inline constexpr int kColorTab = 11;
inline constexpr RegionRange kTabs{kMainTab, kColorTab};  // in page order
inline constexpr int kMinimise = 12;
inline constexpr int kHide = 13;
inline constexpr int kImportProfile = 14;
inline constexpr int kExportProfile = 15;
inline constexpr int kFactory = 16;
inline constexpr int kChinese = 17;
inline constexpr int kEnglish = 18;
inline constexpr int kSupport = 19;
inline constexpr RegionRange kButtons{25, 30};  // button slots 1 ... 6
inline constexpr int kWheelNormal = 41;
inline constexpr int kWheelReversed = 42;
inline constexpr RegionRange kWheel{kWheelNormal, kWheelReversed};  // by wheelStatus
inline constexpr RegionRange kDpiSwitches{46, 49};
inline constexpr RegionRange kDpiLabels{50, 53};
inline constexpr RegionRange kDpiSelects{54, 57};
inline constexpr int kDpiStepsPerLevel = 5;
inline constexpr RegionRange kDpiSteps{60, 79};    // level * 5 + step
inline constexpr RegionRange kDpiMarkers{80, 83};  // the DPI level in use
// The start button's mark, by slot 1 ... 6; also where a hovered button slot
// shows its picture.
inline constexpr RegionRange kButtonMarks{90, 95};
inline constexpr int kLastHitTested = 90;
}  // namespace main_region

namespace advanced_region {
inline constexpr int kImportMacros = 0;
inline constexpr int kExportMacros = 1;
inline constexpr int kAddMacro = 2;
inline constexpr int kDeleteMacro = 3;
inline constexpr int kRecord = 4;
inline constexpr int kRepeatCount = 5;
inline constexpr int kRepeat = 6;
inline constexpr int kMacroMode = 7;
inline constexpr RegionRange kPointerSpeeds{8, 17};
inline constexpr RegionRange kWheelSpeeds{18, 27};
inline constexpr int kFireSlider = 30;
inline constexpr int kFireUp = 31;
inline constexpr int kFireDown = 32;
inline constexpr int kFireTime = 33;
inline constexpr int kPressCount = 38;
inline constexpr int kReleaseCount = 39;
inline constexpr int kLastHitTested = 33;
}  // namespace advanced_region

namespace color_region {
inline constexpr RegionRange kLighting{0, 3};  // the lighting values 0 ... 3
inline constexpr int kLastHitTested = 4;
inline constexpr int kDpiValue = 9;
inline constexpr int kLedPreview = 11;
}  // namespace color_region

}  // namespace pelorix
