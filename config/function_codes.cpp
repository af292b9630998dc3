/*
 * Sorts button codes by range into device codes or PC functions; the other lookups pick out the
 * DPI and macro codes among the latter.
 */
#include "config/function_codes.h"

namespace pelorix {

std::optional<int> DeviceCodeOf(int code) {
    if (code >= 0 && code <= 5)
        return code;
    if (code == DPI_CYCLE_CODE)
        return PC_FUNCTION_CODE;
    // Closes the gap left by the unmapped codes 7 to 10: 11 becomes 7, 16 becomes 12.
    if (code >= 11 && code <= 16)
        return code - 4;
    if (code >= DPI_UP_CODE && code <= LIGHTING_SWITCH_CODE)
        return PC_FUNCTION_CODE;
    if (code >= 21 && code <= 25)
        return code - 8;
    if (code >= VOLUME_MUTE_CODE && code <= LAST_MACRO_CODE)
        return PC_FUNCTION_CODE;
    return std::nullopt;
}

int DpiActionOf(int code) {
    switch (code) {
        case DPI_CYCLE_CODE:
            return 2;
        case DPI_UP_CODE:
            return 1;
        case DPI_DOWN_CODE:
            return -1;
        default:
            return 0;
    }
}

bool IsPcFunction(int code) {
    // An empty optional never equals a number, so unmapped codes give false.
    return DeviceCodeOf(code) == PC_FUNCTION_CODE;
}

std::optional<int> MacroIndexOf(int code) {
    if (code < FIRST_MACRO_CODE || code > LAST_MACRO_CODE)
        return std::nullopt;
    return code - FIRST_MACRO_CODE;
}

}  // namespace pelorix
