#include "actions/key_mapping.h"

#include <algorithm>
#include <array>

namespace pelorix {

namespace {

// The core builds without system headers, so the evdev codes and keysyms are
// written out as numbers, each with the name it has in
// linux/input-event-codes.h and X11/keysymdef.h or XF86keysym.h.
struct KeyEntry {
    int vk;
    int evdev;
    std::uint32_t keysym;
};

constexpr KeyEntry kKeys[] = {
    {0x08, 14, 0xff08},       // BACK: KEY_BACKSPACE, XK_BackSpace
    {0x09, 15, 0xff09},       // TAB: KEY_TAB, XK_Tab
    {0x0C, 355, 0xff0b},      // CLEAR: KEY_CLEAR, XK_Clear
    {0x0D, 28, 0xff0d},       // RETURN: KEY_ENTER, XK_Return
    {0x10, 42, 0xffe1},       // SHIFT: KEY_LEFTSHIFT, XK_Shift_L
    {0x11, 29, 0xffe3},       // CONTROL: KEY_LEFTCTRL, XK_Control_L
    {0x12, 56, 0xffe9},       // MENU: KEY_LEFTALT, XK_Alt_L
    {0x13, 119, 0xff13},      // PAUSE: KEY_PAUSE, XK_Pause
    {0x14, 58, 0xffe5},       // CAPITAL: KEY_CAPSLOCK, XK_Caps_Lock
    {0x15, 93, 0xff27},       // KANA: KEY_KATAKANAHIRAGANA, XK_Hiragana_Katakana
    {0x19, 123, 0xff34},      // HANJA: KEY_HANJA, XK_Hangul_Hanja
    {0x1B, 1, 0xff1b},        // ESCAPE: KEY_ESC, XK_Escape
    {0x1C, 92, 0xff23},       // CONVERT: KEY_HENKAN, XK_Henkan
    {0x1D, 94, 0xff22},       // NONCONVERT: KEY_MUHENKAN, XK_Muhenkan
    {0x20, 57, 0x0020},       // SPACE: KEY_SPACE, XK_space
    {0x21, 104, 0xff55},      // PRIOR: KEY_PAGEUP, XK_Prior
    {0x22, 109, 0xff56},      // NEXT: KEY_PAGEDOWN, XK_Next
    {0x23, 107, 0xff57},      // END: KEY_END, XK_End
    {0x24, 102, 0xff50},      // HOME: KEY_HOME, XK_Home
    {0x25, 105, 0xff51},      // LEFT: KEY_LEFT, XK_Left
    {0x26, 103, 0xff52},      // UP: KEY_UP, XK_Up
    {0x27, 106, 0xff53},      // RIGHT: KEY_RIGHT, XK_Right
    {0x28, 108, 0xff54},      // DOWN: KEY_DOWN, XK_Down
    {0x29, 353, 0xff60},      // SELECT: KEY_SELECT, XK_Select
    {0x2A, 210, 0xff61},      // PRINT: KEY_PRINT, XK_Print
    {0x2B, 134, 0xff62},      // EXECUTE: KEY_OPEN (the kernel's code for a
                              // keyboard's Execute key), XK_Execute
    {0x2C, 99, 0xff61},       // SNAPSHOT (Print Screen): KEY_SYSRQ, XK_Print
    {0x2D, 110, 0xff63},      // INSERT: KEY_INSERT, XK_Insert
    {0x2E, 111, 0xffff},      // DELETE: KEY_DELETE, XK_Delete
    {0x2F, 138, 0xff6a},      // HELP: KEY_HELP, XK_Help
    {0x30, 11, 0x0030},       // 0: KEY_0, XK_0
    {0x31, 2, 0x0031},        // 1: KEY_1 ... 9: KEY_9, XK_1 ... XK_9
    {0x32, 3, 0x0032},        //
    {0x33, 4, 0x0033},        //
    {0x34, 5, 0x0034},        //
    {0x35, 6, 0x0035},        //
    {0x36, 7, 0x0036},        //
    {0x37, 8, 0x0037},        //
    {0x38, 9, 0x0038},        //
    {0x39, 10, 0x0039},       //
    {0x41, 30, 0x0061},       // A: KEY_A, XK_a (letters as lower case keysyms,
    {0x42, 48, 0x0062},       // B  which every layout binds to the plain key)
    {0x43, 46, 0x0063},       // C
    {0x44, 32, 0x0064},       // D
    {0x45, 18, 0x0065},       // E
    {0x46, 33, 0x0066},       // F
    {0x47, 34, 0x0067},       // G
    {0x48, 35, 0x0068},       // H
    {0x49, 23, 0x0069},       // I
    {0x4A, 36, 0x006a},       // J
    {0x4B, 37, 0x006b},       // K
    {0x4C, 38, 0x006c},       // L
    {0x4D, 50, 0x006d},       // M
    {0x4E, 49, 0x006e},       // N
    {0x4F, 24, 0x006f},       // O
    {0x50, 25, 0x0070},       // P
    {0x51, 16, 0x0071},       // Q
    {0x52, 19, 0x0072},       // R
    {0x53, 31, 0x0073},       // S
    {0x54, 20, 0x0074},       // T
    {0x55, 22, 0x0075},       // U
    {0x56, 47, 0x0076},       // V
    {0x57, 17, 0x0077},       // W
    {0x58, 45, 0x0078},       // X
    {0x59, 21, 0x0079},       // Y
    {0x5A, 44, 0x007a},       // Z
    {0x5B, 125, 0xffeb},      // LWIN: KEY_LEFTMETA, XK_Super_L
    {0x5C, 126, 0xffec},      // RWIN: KEY_RIGHTMETA, XK_Super_R
    {0x5D, 127, 0xff67},      // APPS: KEY_COMPOSE, XK_Menu
    {0x5F, 142, 0x1008ff2f},  // SLEEP: KEY_SLEEP, XF86XK_Sleep
    {0x60, 82, 0xffb0},       // NUMPAD0: KEY_KP0, XK_KP_0
    {0x61, 79, 0xffb1},       // NUMPAD1: KEY_KP1
    {0x62, 80, 0xffb2},       // NUMPAD2: KEY_KP2
    {0x63, 81, 0xffb3},       // NUMPAD3: KEY_KP3
    {0x64, 75, 0xffb4},       // NUMPAD4: KEY_KP4
    {0x65, 76, 0xffb5},       // NUMPAD5: KEY_KP5
    {0x66, 77, 0xffb6},       // NUMPAD6: KEY_KP6
    {0x67, 71, 0xffb7},       // NUMPAD7: KEY_KP7
    {0x68, 72, 0xffb8},       // NUMPAD8: KEY_KP8
    {0x69, 73, 0xffb9},       // NUMPAD9: KEY_KP9, XK_KP_9
    {0x6A, 55, 0xffaa},       // MULTIPLY: KEY_KPASTERISK, XK_KP_Multiply
    {0x6B, 78, 0xffab},       // ADD: KEY_KPPLUS, XK_KP_Add
    {0x6C, 121, 0xffac},      // SEPARATOR: KEY_KPCOMMA, XK_KP_Separator
    {0x6D, 74, 0xffad},       // SUBTRACT: KEY_KPMINUS, XK_KP_Subtract
    {0x6E, 83, 0xffae},       // DECIMAL: KEY_KPDOT, XK_KP_Decimal
    {0x6F, 98, 0xffaf},       // DIVIDE: KEY_KPSLASH, XK_KP_Divide
    {0x70, 59, 0xffbe},       // F1: KEY_F1, XK_F1
    {0x71, 60, 0xffbf},       // F2
    {0x72, 61, 0xffc0},       // F3
    {0x73, 62, 0xffc1},       // F4
    {0x74, 63, 0xffc2},       // F5
    {0x75, 64, 0xffc3},       // F6
    {0x76, 65, 0xffc4},       // F7
    {0x77, 66, 0xffc5},       // F8
    {0x78, 67, 0xffc6},       // F9
    {0x79, 68, 0xffc7},       // F10
    {0x7A, 87, 0xffc8},       // F11: KEY_F11
    {0x7B, 88, 0xffc9},       // F12: KEY_F12
    {0x7C, 183, 0xffca},      // F13: KEY_F13 ... F24: KEY_F24
    {0x7D, 184, 0xffcb},      // F14
    {0x7E, 185, 0xffcc},      // F15
    {0x7F, 186, 0xffcd},      // F16
    {0x80, 187, 0xffce},      // F17
    {0x81, 188, 0xffcf},      // F18
    {0x82, 189, 0xffd0},      // F19
    {0x83, 190, 0xffd1},      // F20
    {0x84, 191, 0xffd2},      // F21
    {0x85, 192, 0xffd3},      // F22
    {0x86, 193, 0xffd4},      // F23
    {0x87, 194, 0xffd5},      // F24: KEY_F24, XK_F24
    {0x90, 69, 0xff7f},       // NUMLOCK: KEY_NUMLOCK, XK_Num_Lock
    {0x91, 70, 0xff14},       // SCROLL: KEY_SCROLLLOCK, XK_Scroll_Lock
    {0xA0, 42, 0xffe1},       // LSHIFT: KEY_LEFTSHIFT, XK_Shift_L
    {0xA1, 54, 0xffe2},       // RSHIFT: KEY_RIGHTSHIFT, XK_Shift_R
    {0xA2, 29, 0xffe3},       // LCONTROL: KEY_LEFTCTRL, XK_Control_L
    {0xA3, 97, 0xffe4},       // RCONTROL: KEY_RIGHTCTRL, XK_Control_R
    {0xA4, 56, 0xffe9},       // LMENU: KEY_LEFTALT, XK_Alt_L
    {0xA5, 100, 0xffea},      // RMENU: KEY_RIGHTALT, XK_Alt_R
    {0xA6, 158, 0x1008ff26},  // BROWSER_BACK: KEY_BACK, XF86XK_Back
    {0xA7, 159, 0x1008ff27},  // BROWSER_FORWARD: KEY_FORWARD, XF86XK_Forward
    {0xA8, 173, 0x1008ff29},  // BROWSER_REFRESH: KEY_REFRESH, XF86XK_Refresh
    {0xA9, 128, 0x1008ff28},  // BROWSER_STOP: KEY_STOP, XF86XK_Stop
    {0xAA, 217, 0x1008ff1b},  // BROWSER_SEARCH: KEY_SEARCH, XF86XK_Search
    {0xAB, 156, 0x1008ff30},  // BROWSER_FAVORITES: KEY_BOOKMARKS, XF86XK_Favorites
    {0xAC, 172, 0x1008ff18},  // BROWSER_HOME: KEY_HOMEPAGE, XF86XK_HomePage
    {0xAD, 113, 0x1008ff12},  // VOLUME_MUTE: KEY_MUTE, XF86XK_AudioMute
    {0xAE, 114, 0x1008ff11},  // VOLUME_DOWN: KEY_VOLUMEDOWN, XF86XK_AudioLowerVolume
    {0xAF, 115, 0x1008ff13},  // VOLUME_UP: KEY_VOLUMEUP, XF86XK_AudioRaiseVolume
    {0xB0, 163, 0x1008ff17},  // MEDIA_NEXT_TRACK: KEY_NEXTSONG, XF86XK_AudioNext
    {0xB1, 165, 0x1008ff16},  // MEDIA_PREV_TRACK: KEY_PREVIOUSSONG, XF86XK_AudioPrev
    {0xB2, 166, 0x1008ff15},  // MEDIA_STOP: KEY_STOPCD, XF86XK_AudioStop
    {0xB3, 164, 0x1008ff14},  // MEDIA_PLAY_PAUSE: KEY_PLAYPAUSE, XF86XK_AudioPlay
    {0xB4, 155, 0x1008ff19},  // LAUNCH_MAIL: KEY_MAIL, XF86XK_Mail
    {0xB5, 226, 0x1008ff32},  // LAUNCH_MEDIA_SELECT: KEY_MEDIA, XF86XK_AudioMedia
    {0xB6, 144, 0x1008ff5d},  // LAUNCH_APP1 ("My Computer"): KEY_FILE, XF86XK_Explorer
    {0xB7, 140, 0x1008ff1d},  // LAUNCH_APP2 (calculator): KEY_CALC, XF86XK_Calculator
    {0xBA, 39, 0x003b},       // OEM_1 ";:": KEY_SEMICOLON, XK_semicolon
    {0xBB, 13, 0x003d},       // OEM_PLUS "=+": KEY_EQUAL, XK_equal
    {0xBC, 51, 0x002c},       // OEM_COMMA: KEY_COMMA, XK_comma
    {0xBD, 12, 0x002d},       // OEM_MINUS: KEY_MINUS, XK_minus
    {0xBE, 52, 0x002e},       // OEM_PERIOD: KEY_DOT, XK_period
    {0xBF, 53, 0x002f},       // OEM_2 "/?": KEY_SLASH, XK_slash
    {0xC0, 41, 0x0060},       // OEM_3 "`~": KEY_GRAVE, XK_grave
    {0xDB, 26, 0x005b},       // OEM_4 "[{": KEY_LEFTBRACE, XK_bracketleft
    {0xDC, 43, 0x005c},       // OEM_5 "\|": KEY_BACKSLASH, XK_backslash
    {0xDD, 27, 0x005d},       // OEM_6 "]}": KEY_RIGHTBRACE, XK_bracketright
    {0xDE, 40, 0x0027},       // OEM_7 "'\"": KEY_APOSTROPHE, XK_apostrophe
    {0xE2, 86, 0x003c},       // OEM_102 (ISO "<>"): KEY_102ND, XK_less
};

// By virtual-key code; vk 0 is never a key, so it marks the gaps.
constexpr auto kByVk = [] {
    std::array<KeyEntry, 256> table{};
    for (const KeyEntry& e : kKeys) {
        table[static_cast<std::size_t>(e.vk)] = e;
    }
    return table;
}();

const KeyEntry* Find(int vk) {
    if (vk <= 0 || vk >= static_cast<int>(kByVk.size())) {
        return nullptr;
    }
    const KeyEntry& e = kByVk[static_cast<std::size_t>(vk)];
    return e.vk == vk ? &e : nullptr;
}

// Keys that are only ever recorded, never sent: Windows reports the keypad's
// Enter as RETURN, and X calls Shift+Tab ISO_Left_Tab.
constexpr KeyEntry kRecordedOnly[] = {
    {0x0D, 96, 0xff8d},  // RETURN: KEY_KPENTER, XK_KP_Enter
    {0x09, 15, 0xfe20},  // TAB: KEY_TAB, XK_ISO_Left_Tab
};

// Inverse lookups prefer these codes where several share a Linux key.
constexpr bool PreferredForRecording(int vk) {
    return (vk >= 0xA0 && vk <= 0xA5) || vk == 0x2C;
}

template <typename Key, typename Field>
std::optional<int> InverseOf(Key key, Field field) {
    std::optional<int> found;
    for (const KeyEntry& e : kKeys) {
        if (e.*field != key)
            continue;
        if (!found || PreferredForRecording(e.vk))
            found = e.vk;
    }
    for (const KeyEntry& e : kRecordedOnly) {
        if (!found && e.*field == key)
            found = e.vk;
    }
    return found;
}

}  // namespace

std::optional<int> VkOfEvdevKey(int evdevCode) {
    return InverseOf(evdevCode, &KeyEntry::evdev);
}

std::optional<int> VkOfKeysym(std::uint32_t keysym) {
    constexpr std::uint32_t kUpperA = 0x41, kUpperZ = 0x5a;  // XK_A ... XK_Z
    if (keysym >= kUpperA && keysym <= kUpperZ)
        return static_cast<int>(keysym);
    return InverseOf(keysym, &KeyEntry::keysym);
}

std::optional<int> EvdevKeyOf(int vk) {
    const KeyEntry* e = Find(vk);
    if (e == nullptr) {
        return std::nullopt;
    }
    return e->evdev;
}

std::optional<std::uint32_t> KeysymOf(int vk) {
    const KeyEntry* e = Find(vk);
    if (e == nullptr) {
        return std::nullopt;
    }
    return e->keysym;
}

const std::vector<int>& MappedEvdevKeys() {
    static const std::vector<int> keys = [] {
        std::vector<int> v;
        for (const KeyEntry& e : kKeys) {
            v.push_back(e.evdev);
        }
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    }();
    return keys;
}

std::optional<MouseButton> MouseButtonOf(int keyCode) {
    if (keyCode == 240) {
        return MouseButton::Left;
    }
    if (keyCode == 241) {
        return MouseButton::Right;
    }
    if (keyCode >= 242 && keyCode <= 255) {
        return MouseButton::Middle;
    }
    return std::nullopt;
}

WindowsKeyStroke WindowsKeyStrokeOf(int vk, unsigned mapVirtualKeyResult) {
    WindowsKeyStroke stroke;
    switch (vk) {
        case 0x21:  // Page Up, Page Down, End, Home
        case 0x22:
        case 0x23:
        case 0x24:
        case 0x25:  // the arrows
        case 0x26:
        case 0x27:
        case 0x28:
        case 0x2C:  // Print Screen, Insert, Delete
        case 0x2D:
        case 0x2E:
        case 0x5B:  // left Windows key, Applications key
        case 0x5D:
        case 0x6F:  // keypad divide
        case 0x90:  // Num Lock
        case 0xA1:  // right Shift, Ctrl, Alt
        case 0xA3:
        case 0xA5:
            stroke.extended = true;
            break;
        default:
            break;
    }
    // These three are sent with fixed scan codes instead of what MapVirtualKeyW reports.
    switch (vk) {
        case 0x2C:
            stroke.scan = 0x37;
            break;
        case 0x13:
            stroke.scan = 0x45;
            break;
        case 0x5B:
            stroke.scan = 0x5B;
            break;
        default:
            stroke.scan = static_cast<int>(mapVirtualKeyResult & 0xFFu);
            break;
    }
    return stroke;
}

std::uint32_t MouseEventFlagsOf(int keyCode, int action) {
    constexpr std::uint32_t kLeftDown = 0x0002, kLeftUp = 0x0004;
    constexpr std::uint32_t kRightDown = 0x0008, kRightUp = 0x0010;
    constexpr std::uint32_t kMiddleDown = 0x0020, kMiddleUp = 0x0040;
    const std::optional<MouseButton> button = MouseButtonOf(keyCode);
    if (!button || (action != 1 && action != 2)) {
        return 0;
    }
    const bool down = action == 1;
    switch (*button) {
        case MouseButton::Left:
            return down ? kLeftDown : kLeftUp;
        case MouseButton::Right:
            return down ? kRightDown : kRightUp;
        case MouseButton::Middle:
            return down ? kMiddleDown : kMiddleUp;
    }
    return 0;
}

}  // namespace pelorix
