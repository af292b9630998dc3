/*
 * Maps a Qt key event to a Windows virtual-key code in up to three tries: the native scan code,
 * the native keysym, then Qt's own key. The first two run only on platforms whose native codes
 * follow XKB, and a lookup that finds nothing falls through to the next. Qt's key is resolved by
 * arithmetic for letters, digits and function keys and by a table for the rest. No state is kept,
 * so an event's result depends on that event and the platform name alone.
 */
#include "app/window/key_event_vk.h"

#include <optional>

#include "actions/key_mapping.h"

namespace pelorix {

namespace {

// XKB key codes lie 8 above the kernel's: the A key, 30 in evdev, arrives as 38.
constexpr quint32 kXkbKeycodeOffset = 8;

// One row of the table below. The scan stops at the first row whose key matches, so a second row
// for the same key would have no effect.
struct QtKeyEntry {
    int key;
    int vk;
    int keypadVk;  // with KeypadModifier; 0 when the same as vk
};

// Shifted characters are named by the key that types them on a US layout,
// as Windows reports the key, not the character.
constexpr QtKeyEntry kQtKeys[] = {
    {Qt::Key_Backspace, 0x08, 0},
    {Qt::Key_Tab, 0x09, 0},
    {Qt::Key_Backtab, 0x09, 0},
    {Qt::Key_Clear, 0x0C, 0},
    {Qt::Key_Return, 0x0D, 0},
    {Qt::Key_Enter, 0x0D, 0},
    {Qt::Key_Shift, 0xA0, 0},
    {Qt::Key_Control, 0xA2, 0},
    {Qt::Key_Alt, 0xA4, 0},
    {Qt::Key_AltGr, 0xA5, 0},
    {Qt::Key_Meta, 0x5B, 0},
    {Qt::Key_Super_L, 0x5B, 0},
    {Qt::Key_Super_R, 0x5C, 0},
    {Qt::Key_Menu, 0x5D, 0},
    {Qt::Key_Pause, 0x13, 0},
    {Qt::Key_CapsLock, 0x14, 0},
    {Qt::Key_Kana_Shift, 0x15, 0},
    {Qt::Key_Hangul, 0x15, 0},
    {Qt::Key_Hangul_Hanja, 0x19, 0},
    {Qt::Key_Kanji, 0x19, 0},
    {Qt::Key_Henkan, 0x1C, 0},
    {Qt::Key_Muhenkan, 0x1D, 0},
    {Qt::Key_Escape, 0x1B, 0},
    {Qt::Key_Space, 0x20, 0},
    {Qt::Key_PageUp, 0x21, 0},
    {Qt::Key_PageDown, 0x22, 0},
    {Qt::Key_End, 0x23, 0},
    {Qt::Key_Home, 0x24, 0},
    {Qt::Key_Left, 0x25, 0},
    {Qt::Key_Up, 0x26, 0},
    {Qt::Key_Right, 0x27, 0},
    {Qt::Key_Down, 0x28, 0},
    {Qt::Key_Select, 0x29, 0},
    {Qt::Key_Printer, 0x2A, 0},
    {Qt::Key_Execute, 0x2B, 0},
    {Qt::Key_Print, 0x2C, 0},
    {Qt::Key_SysReq, 0x2C, 0},
    {Qt::Key_Insert, 0x2D, 0},
    {Qt::Key_Delete, 0x2E, 0},
    {Qt::Key_Help, 0x2F, 0},
    {Qt::Key_Sleep, 0x5F, 0},
    {Qt::Key_NumLock, 0x90, 0},
    {Qt::Key_ScrollLock, 0x91, 0},
    {Qt::Key_Exclam, '1', 0},
    {Qt::Key_At, '2', 0},
    {Qt::Key_NumberSign, '3', 0},
    {Qt::Key_Dollar, '4', 0},
    {Qt::Key_Percent, '5', 0},
    {Qt::Key_AsciiCircum, '6', 0},
    {Qt::Key_Ampersand, '7', 0},
    {Qt::Key_Asterisk, '8', 0x6A},
    {Qt::Key_ParenLeft, '9', 0},
    {Qt::Key_ParenRight, '0', 0},
    {Qt::Key_Semicolon, 0xBA, 0},
    {Qt::Key_Colon, 0xBA, 0},
    {Qt::Key_Equal, 0xBB, 0},
    {Qt::Key_Plus, 0xBB, 0x6B},
    {Qt::Key_Comma, 0xBC, 0x6C},
    {Qt::Key_Less, 0xBC, 0},
    {Qt::Key_Minus, 0xBD, 0x6D},
    {Qt::Key_Underscore, 0xBD, 0},
    {Qt::Key_Period, 0xBE, 0x6E},
    {Qt::Key_Greater, 0xBE, 0},
    {Qt::Key_Slash, 0xBF, 0x6F},
    {Qt::Key_Question, 0xBF, 0},
    {Qt::Key_QuoteLeft, 0xC0, 0},
    {Qt::Key_AsciiTilde, 0xC0, 0},
    {Qt::Key_BracketLeft, 0xDB, 0},
    {Qt::Key_BraceLeft, 0xDB, 0},
    {Qt::Key_Backslash, 0xDC, 0},
    {Qt::Key_Bar, 0xDC, 0},
    {Qt::Key_BracketRight, 0xDD, 0},
    {Qt::Key_BraceRight, 0xDD, 0},
    {Qt::Key_Apostrophe, 0xDE, 0},
    {Qt::Key_QuoteDbl, 0xDE, 0},
    // Browser, volume, media and launch keys.
    {Qt::Key_Back, 0xA6, 0},
    {Qt::Key_Forward, 0xA7, 0},
    {Qt::Key_Refresh, 0xA8, 0},
    {Qt::Key_Stop, 0xA9, 0},
    {Qt::Key_Search, 0xAA, 0},
    {Qt::Key_Favorites, 0xAB, 0},
    {Qt::Key_HomePage, 0xAC, 0},
    {Qt::Key_VolumeMute, 0xAD, 0},
    {Qt::Key_VolumeDown, 0xAE, 0},
    {Qt::Key_VolumeUp, 0xAF, 0},
    {Qt::Key_MediaNext, 0xB0, 0},
    {Qt::Key_MediaPrevious, 0xB1, 0},
    {Qt::Key_MediaStop, 0xB2, 0},
    {Qt::Key_MediaPlay, 0xB3, 0},
    {Qt::Key_MediaTogglePlayPause, 0xB3, 0},
    {Qt::Key_LaunchMail, 0xB4, 0},
    {Qt::Key_LaunchMedia, 0xB5, 0},
    {Qt::Key_Explorer, 0xB6, 0},
    {Qt::Key_Launch0, 0xB6, 0},
    {Qt::Key_Calculator, 0xB7, 0},
    {Qt::Key_Launch1, 0xB7, 0},
};

// Wayland is matched by prefix, so a name such as "wayland-egl" counts too; xcb must match whole.
bool NativeCodesAreXkb(QStringView platformName) {
    return platformName == u"xcb" || platformName.startsWith(u"wayland");
}

}  // namespace

int VirtualKeyOfQtKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key;  // Qt's letters are the upper-case characters, as the codes are
    // Qt's digits are their ASCII characters, as the codes of the main row are. Key_5 gives 0x35,
    // or 0x65 with the keypad modifier.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? 0x60 + (key - Qt::Key_0) : key;
    // Both sides number the function keys without gaps, so the distance from F1 carries over: F5
    // gives 0x74 and F24 gives 0x87.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    // An asterisk gives 0x6A from the keypad but the code of '8' from the main block. Enter has no
    // keypad code in its row, so it gives 0x0D from both.
    for (const QtKeyEntry& e : kQtKeys) {
        if (e.key == key)
            return keypad && e.keypadVk != 0 ? e.keypadVk : e.vk;
    }
    return 0;
}

int VirtualKeyOf(const QKeyEvent& event, QStringView platformName) {
    if (NativeCodesAreXkb(platformName)) {
        // The key's position first: it plays back on the same key.
        if (event.nativeScanCode() >= kXkbKeycodeOffset) {
            // The check above must come first: the scan code is unsigned, and a synthesised
            // event's 0 would wrap around to a huge number here.
            const int evdev = static_cast<int>(event.nativeScanCode() - kXkbKeycodeOffset);
            if (const std::optional<int> vk = VkOfEvdevKey(evdev))
                return *vk;
        }
        // Reached when the position is absent or has no code; 0 means that the event carries no
        // keysym.
        if (event.nativeVirtualKey() != 0) {
            if (const std::optional<int> vk = VkOfKeysym(event.nativeVirtualKey()))
                return *vk;
        }
    }
    return VirtualKeyOfQtKey(event.key(), event.modifiers());
}

}  // namespace pelorix
