#include "macros/virtual_keys.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace pelorix {

namespace {

// The core builds without system headers, so the evdev codes and keysyms are
// written out as numbers, each with the name it has in
// linux/input-event-codes.h and X11/keysymdef.h or XF86keysym.h.
constexpr VirtualKey kVirtualKeys[] = {
    {0x08, "BACK", 14, 0xff08},        // KEY_BACKSPACE, XK_BackSpace
    {0x09, "TAB", 15, 0xff09},         // KEY_TAB, XK_Tab
    {0x0C, "CLEAR", 355, 0xff0b},      // KEY_CLEAR, XK_Clear
    {0x0D, "RETURN", 28, 0xff0d},      // KEY_ENTER, XK_Return
    {0x10, "SHIFT", 42, 0xffe1},       // KEY_LEFTSHIFT, XK_Shift_L
    {0x11, "CONTROL", 29, 0xffe3},     // KEY_LEFTCTRL, XK_Control_L
    {0x12, "MENU", 56, 0xffe9},        // KEY_LEFTALT, XK_Alt_L
    {0x13, "PAUSE", 119, 0xff13},      // KEY_PAUSE, XK_Pause
    {0x14, "CAPITAL", 58, 0xffe5},     // KEY_CAPSLOCK, XK_Caps_Lock
    {0x15, "KANA", 93, 0xff27},        // KEY_KATAKANAHIRAGANA, XK_Hiragana_Katakana
    {0x17, "JUNJA", 0, 0},             // no key on Linux
    {0x18, "FINAL", 0, 0},             // no key on Linux
    {0x19, "HANJA", 123, 0xff34},      // KEY_HANJA, XK_Hangul_Hanja
    {0x1B, "ESCAPE", 1, 0xff1b},       // KEY_ESC, XK_Escape
    {0x1C, "CONVERT", 92, 0xff23},     // KEY_HENKAN, XK_Henkan
    {0x1D, "NONCONVERT", 94, 0xff22},  // KEY_MUHENKAN, XK_Muhenkan
    {0x1E, "ACCEPT", 0, 0},            // no key on Linux
    {0x1F, "MODECHANGE", 0, 0},        // no key on Linux
    {0x20, "SPACE", 57, 0x0020},       // KEY_SPACE, XK_space
    {0x21, "PRIOR", 104, 0xff55},      // KEY_PAGEUP, XK_Prior
    {0x22, "NEXT", 109, 0xff56},       // KEY_PAGEDOWN, XK_Next
    {0x23, "END", 107, 0xff57},        // KEY_END, XK_End
    {0x24, "HOME", 102, 0xff50},       // KEY_HOME, XK_Home
    {0x25, "LEFT", 105, 0xff51},       // KEY_LEFT, XK_Left
    {0x26, "UP", 103, 0xff52},         // KEY_UP, XK_Up
    {0x27, "RIGHT", 106, 0xff53},      // KEY_RIGHT, XK_Right
    {0x28, "DOWN", 108, 0xff54},       // KEY_DOWN, XK_Down
    {0x29, "SELECT", 353, 0xff60},     // KEY_SELECT, XK_Select
    {0x2A, "PRINT", 210, 0xff61},      // KEY_PRINT, XK_Print
    {0x2B, "EXECUTE", 134, 0xff62},    // KEY_OPEN (the kernel's code for a
                                       // keyboard's Execute key), XK_Execute
    {0x2C, "SNAPSHOT", 99, 0xff61},    // SNAPSHOT (Print Screen): KEY_SYSRQ, XK_Print
    {0x2D, "INSERT", 110, 0xff63},     // KEY_INSERT, XK_Insert
    {0x2E, "DELETE", 111, 0xffff},     // KEY_DELETE, XK_Delete
    {0x2F, "HELP", 138, 0xff6a},       // KEY_HELP, XK_Help
    {0x30, "0", 11, 0x0030},           // KEY_0, XK_0
    {0x31, "1", 2, 0x0031},            // KEY_1 ... KEY_9, XK_1 ... XK_9
    {0x32, "2", 3, 0x0032},
    {0x33, "3", 4, 0x0033},
    {0x34, "4", 5, 0x0034},
    {0x35, "5", 6, 0x0035},
    {0x36, "6", 7, 0x0036},
    {0x37, "7", 8, 0x0037},
    {0x38, "8", 9, 0x0038},
    {0x39, "9", 10, 0x0039},
    {0x41, "A", 30, 0x0061},  // KEY_A, XK_a (letters as lower case keysyms,
    {0x42, "B", 48, 0x0062},  // which every layout binds to the plain key)
    {0x43, "C", 46, 0x0063},
    {0x44, "D", 32, 0x0064},
    {0x45, "E", 18, 0x0065},
    {0x46, "F", 33, 0x0066},
    {0x47, "G", 34, 0x0067},
    {0x48, "H", 35, 0x0068},
    {0x49, "I", 23, 0x0069},
    {0x4A, "J", 36, 0x006a},
    {0x4B, "K", 37, 0x006b},
    {0x4C, "L", 38, 0x006c},
    {0x4D, "M", 50, 0x006d},
    {0x4E, "N", 49, 0x006e},
    {0x4F, "O", 24, 0x006f},
    {0x50, "P", 25, 0x0070},
    {0x51, "Q", 16, 0x0071},
    {0x52, "R", 19, 0x0072},
    {0x53, "S", 31, 0x0073},
    {0x54, "T", 20, 0x0074},
    {0x55, "U", 22, 0x0075},
    {0x56, "V", 47, 0x0076},
    {0x57, "W", 17, 0x0077},
    {0x58, "X", 45, 0x0078},
    {0x59, "Y", 21, 0x0079},
    {0x5A, "Z", 44, 0x007a},
    {0x5B, "LWIN", 125, 0xffeb},       // KEY_LEFTMETA, XK_Super_L
    {0x5C, "RWIN", 126, 0xffec},       // KEY_RIGHTMETA, XK_Super_R
    {0x5D, "APPS", 127, 0xff67},       // KEY_COMPOSE, XK_Menu
    {0x5F, "SLEEP", 142, 0x1008ff2f},  // KEY_SLEEP, XF86XK_Sleep
    {0x60, "NUMPAD0", 82, 0xffb0},     // KEY_KP0, XK_KP_0
    {0x61, "NUMPAD1", 79, 0xffb1},     // KEY_KP1
    {0x62, "NUMPAD2", 80, 0xffb2},     // KEY_KP2
    {0x63, "NUMPAD3", 81, 0xffb3},     // KEY_KP3
    {0x64, "NUMPAD4", 75, 0xffb4},     // KEY_KP4
    {0x65, "NUMPAD5", 76, 0xffb5},     // KEY_KP5
    {0x66, "NUMPAD6", 77, 0xffb6},     // KEY_KP6
    {0x67, "NUMPAD7", 71, 0xffb7},     // KEY_KP7
    {0x68, "NUMPAD8", 72, 0xffb8},     // KEY_KP8
    {0x69, "NUMPAD9", 73, 0xffb9},     // KEY_KP9, XK_KP_9
    {0x6A, "MULTIPLY", 55, 0xffaa},    // KEY_KPASTERISK, XK_KP_Multiply
    {0x6B, "ADD", 78, 0xffab},         // KEY_KPPLUS, XK_KP_Add
    {0x6C, "SEPARATOR", 121, 0xffac},  // KEY_KPCOMMA, XK_KP_Separator
    {0x6D, "SUBTRACT", 74, 0xffad},    // KEY_KPMINUS, XK_KP_Subtract
    {0x6E, "DECIMAL", 83, 0xffae},     // KEY_KPDOT, XK_KP_Decimal
    {0x6F, "DIVIDE", 98, 0xffaf},      // KEY_KPSLASH, XK_KP_Divide
    {0x70, "F1", 59, 0xffbe},          // KEY_F1, XK_F1
    {0x71, "F2", 60, 0xffbf},
    {0x72, "F3", 61, 0xffc0},
    {0x73, "F4", 62, 0xffc1},
    {0x74, "F5", 63, 0xffc2},
    {0x75, "F6", 64, 0xffc3},
    {0x76, "F7", 65, 0xffc4},
    {0x77, "F8", 66, 0xffc5},
    {0x78, "F9", 67, 0xffc6},
    {0x79, "F10", 68, 0xffc7},
    {0x7A, "F11", 87, 0xffc8},   // KEY_F11
    {0x7B, "F12", 88, 0xffc9},   // KEY_F12
    {0x7C, "F13", 183, 0xffca},  // KEY_F13 ... KEY_F24
    {0x7D, "F14", 184, 0xffcb},
    {0x7E, "F15", 185, 0xffcc},
    {0x7F, "F16", 186, 0xffcd},
    {0x80, "F17", 187, 0xffce},
    {0x81, "F18", 188, 0xffcf},
    {0x82, "F19", 189, 0xffd0},
    {0x83, "F20", 190, 0xffd1},
    {0x84, "F21", 191, 0xffd2},
    {0x85, "F22", 192, 0xffd3},
    {0x86, "F23", 193, 0xffd4},
    {0x87, "F24", 194, 0xffd5},      // KEY_F24, XK_F24
    {0x90, "NUMLOCK", 69, 0xff7f},   // KEY_NUMLOCK, XK_Num_Lock
    {0x91, "SCROLL", 70, 0xff14},    // KEY_SCROLLLOCK, XK_Scroll_Lock
    {0xA0, "LSHIFT", 42, 0xffe1},    // KEY_LEFTSHIFT, XK_Shift_L
    {0xA1, "RSHIFT", 54, 0xffe2},    // KEY_RIGHTSHIFT, XK_Shift_R
    {0xA2, "LCONTROL", 29, 0xffe3},  // KEY_LEFTCTRL, XK_Control_L
    {0xA3, "RCONTROL", 97, 0xffe4},  // KEY_RIGHTCTRL, XK_Control_R
    {0xA4, "LMENU", 56, 0xffe9},     // KEY_LEFTALT, XK_Alt_L
    {0xA5, "RMENU", 100, 0xffea},    // KEY_RIGHTALT, XK_Alt_R
    {0xA6, "", 158, 0x1008ff26},     // BROWSER_BACK: KEY_BACK, XF86XK_Back
    {0xA7, "", 159, 0x1008ff27},     // BROWSER_FORWARD: KEY_FORWARD, XF86XK_Forward
    {0xA8, "", 173, 0x1008ff29},     // BROWSER_REFRESH: KEY_REFRESH, XF86XK_Refresh
    {0xA9, "", 128, 0x1008ff28},     // BROWSER_STOP: KEY_STOP, XF86XK_Stop
    {0xAA, "", 217, 0x1008ff1b},     // BROWSER_SEARCH: KEY_SEARCH, XF86XK_Search
    {0xAB, "", 156, 0x1008ff30},     // BROWSER_FAVORITES: KEY_BOOKMARKS, XF86XK_Favorites
    {0xAC, "", 172, 0x1008ff18},     // BROWSER_HOME: KEY_HOMEPAGE, XF86XK_HomePage
    {0xAD, "", 113, 0x1008ff12},     // VOLUME_MUTE: KEY_MUTE, XF86XK_AudioMute
    {0xAE, "", 114, 0x1008ff11},     // VOLUME_DOWN: KEY_VOLUMEDOWN, XF86XK_AudioLowerVolume
    {0xAF, "", 115, 0x1008ff13},     // VOLUME_UP: KEY_VOLUMEUP, XF86XK_AudioRaiseVolume
    {0xB0, "", 163, 0x1008ff17},     // MEDIA_NEXT_TRACK: KEY_NEXTSONG, XF86XK_AudioNext
    {0xB1, "", 165, 0x1008ff16},     // MEDIA_PREV_TRACK: KEY_PREVIOUSSONG, XF86XK_AudioPrev
    {0xB2, "", 166, 0x1008ff15},     // MEDIA_STOP: KEY_STOPCD, XF86XK_AudioStop
    {0xB3, "", 164, 0x1008ff14},     // MEDIA_PLAY_PAUSE: KEY_PLAYPAUSE, XF86XK_AudioPlay
    {0xB4, "", 155, 0x1008ff19},     // LAUNCH_MAIL: KEY_MAIL, XF86XK_Mail
    {0xB5, "", 226, 0x1008ff32},     // LAUNCH_MEDIA_SELECT: KEY_MEDIA, XF86XK_AudioMedia
    {0xB6, "", 144, 0x1008ff5d},     // LAUNCH_APP1 ("My Computer"): KEY_FILE, XF86XK_Explorer
    {0xB7, "", 140, 0x1008ff1d},     // LAUNCH_APP2 (calculator): KEY_CALC, XF86XK_Calculator
    {0xBA, ";:", 39, 0x003b},        // OEM_1 ";:": KEY_SEMICOLON, XK_semicolon
    {0xBB, "+", 13, 0x003d},         // OEM_PLUS "=+": KEY_EQUAL, XK_equal
    {0xBC, ",", 51, 0x002c},         // OEM_COMMA: KEY_COMMA, XK_comma
    {0xBD, "-", 12, 0x002d},         // OEM_MINUS: KEY_MINUS, XK_minus
    {0xBE, ".", 52, 0x002e},         // OEM_PERIOD: KEY_DOT, XK_period
    {0xBF, "/?", 53, 0x002f},        // OEM_2 "/?": KEY_SLASH, XK_slash
    {0xC0, "`~", 41, 0x0060},        // OEM_3 "`~": KEY_GRAVE, XK_grave
    {0xDB, "[{", 26, 0x005b},        // OEM_4 "[{": KEY_LEFTBRACE, XK_bracketleft
    {0xDC, "\\|", 43, 0x005c},       // OEM_5 "\|": KEY_BACKSLASH, XK_backslash
    {0xDD, "]}", 27, 0x005d},        // OEM_6 "]}": KEY_RIGHTBRACE, XK_bracketright
    {0xDE, " ' ", 40, 0x0027},       // OEM_7 "'\"": KEY_APOSTROPHE, XK_apostrophe
    {0xE2, "", 86, 0x003c},          // OEM_102 (ISO "<>"): KEY_102ND, XK_less
    {0xF0, "Left_Key", 0, 0},        // a mouse button
    {0xF1, "Right_Key", 0, 0},       // a mouse button
    {0xF2, "Middle_Key", 0, 0},      // a mouse button
};

// One row per code, in ascending order: a second row for a code would hide
// the first, and the inverse lookups take the lowest code of equal keys.
constexpr bool Ascending() {
    for (std::size_t i = 1; i < std::size(kVirtualKeys); ++i) {
        if (kVirtualKeys[i].vk <= kVirtualKeys[i - 1].vk)
            return false;
    }
    return kVirtualKeys[0].vk > 0 && kVirtualKeys[std::size(kVirtualKeys) - 1].vk < 256;
}
static_assert(Ascending());

// Row index by code; -1 marks the gaps.
constexpr auto kIndexByVk = [] {
    std::array<int, 256> index{};
    index.fill(-1);
    for (std::size_t i = 0; i < std::size(kVirtualKeys); ++i)
        index[static_cast<std::size_t>(kVirtualKeys[i].vk)] = static_cast<int>(i);
    return index;
}();

}  // namespace

std::span<const VirtualKey> VirtualKeys() {
    return kVirtualKeys;
}

const VirtualKey* FindVirtualKey(int vk) {
    if (vk < 0 || vk >= static_cast<int>(kIndexByVk.size()))
        return nullptr;
    const int i = kIndexByVk[static_cast<std::size_t>(vk)];
    return i < 0 ? nullptr : &kVirtualKeys[static_cast<std::size_t>(i)];
}

}  // namespace pelorix
