#pragma once
// The catalogue of button function codes: what the mouse is sent for each
// code and whether the PC performs the function when the mouse reports the button.

#include <optional>

namespace pelorix {

inline constexpr int LEFT_CLICK_CODE = 1;
// Device code that makes the mouse report the button to the PC instead of acting.
inline constexpr int PC_FUNCTION_CODE = 31;

// Named codes the PC performs.
inline constexpr int DPI_CYCLE_CODE = 6;
inline constexpr int DPI_UP_CODE = 17;
inline constexpr int DPI_DOWN_CODE = 18;
inline constexpr int LIGHTING_SWITCH_CODE = 19;
inline constexpr int VOLUME_MUTE_CODE = 26;
inline constexpr int COPY_CODE = 31;
inline constexpr int PASTE_CODE = 32;
inline constexpr int SELECT_ALL_CODE = 33;
inline constexpr int UNDO_CODE = 34;
inline constexpr int CLOSE_WINDOW_CODE = 35;
inline constexpr int OPEN_COMPUTER_CODE = 36;
inline constexpr int LOCK_CODE = 37;
inline constexpr int CALCULATOR_CODE = 38;
inline constexpr int COMMAND_PROMPT_CODE = 39;
inline constexpr int NEXT_PROFILE_CODE = 40;
inline constexpr int FIRST_MACRO_CODE = 41;
inline constexpr int LAST_MACRO_CODE = 52;

// Device code 0 ... 17 or PC_FUNCTION_CODE; nothing for codes without a device
// equivalent (7 ... 10, 20, below 0, above 52): no report is sent for such a slot.
std::optional<int> DeviceCodeOf(int code);

// 2 for DPI cycle (6), 1 for DPI up (17), -1 for DPI down (18), 0 otherwise.
int DpiActionOf(int code);

// True exactly when the mouse reports the button to the PC for this code.
bool IsPcFunction(int code);

// The macro index (0 ... 11) that a macro code plays, or nothing for other codes.
std::optional<int> MacroIndexOf(int code);

}  // namespace pelorix
