#include "actions/key_mapping.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <map>
#include <set>

#include "macros/key_names.h"

namespace pelorix {
namespace {

// The mapping is written with bare numbers; these cases check them against the
// kernel's and X's own headers, one or more keys from every group.
struct KeyCase {
    int vk;
    int evdev;
    std::uint32_t keysym;
};

constexpr KeyCase kKeyCases[] = {
    // letters and digits: ends of the ranges and a key the layout scatters
    {0x41, KEY_A, XK_a},
    {0x43, KEY_C, XK_c},
    {0x4D, KEY_M, XK_m},
    {0x5A, KEY_Z, XK_z},
    {0x30, KEY_0, XK_0},
    {0x31, KEY_1, XK_1},
    {0x39, KEY_9, XK_9},
    // editing and control keys
    {0x08, KEY_BACKSPACE, XK_BackSpace},
    {0x09, KEY_TAB, XK_Tab},
    {0x0C, KEY_CLEAR, XK_Clear},
    {0x0D, KEY_ENTER, XK_Return},
    {0x13, KEY_PAUSE, XK_Pause},
    {0x14, KEY_CAPSLOCK, XK_Caps_Lock},
    {0x1B, KEY_ESC, XK_Escape},
    {0x20, KEY_SPACE, XK_space},
    {0x29, KEY_SELECT, XK_Select},
    {0x2A, KEY_PRINT, XK_Print},
    {0x2F, KEY_HELP, XK_Help},
    // keys that Windows sends as extended keys keep their own identity
    {0x21, KEY_PAGEUP, XK_Prior},
    {0x22, KEY_PAGEDOWN, XK_Next},
    {0x23, KEY_END, XK_End},
    {0x24, KEY_HOME, XK_Home},
    {0x25, KEY_LEFT, XK_Left},
    {0x26, KEY_UP, XK_Up},
    {0x27, KEY_RIGHT, XK_Right},
    {0x28, KEY_DOWN, XK_Down},
    {0x2C, KEY_SYSRQ, XK_Print},
    {0x2D, KEY_INSERT, XK_Insert},
    {0x2E, KEY_DELETE, XK_Delete},
    {0x5B, KEY_LEFTMETA, XK_Super_L},
    {0x5C, KEY_RIGHTMETA, XK_Super_R},
    {0x5D, KEY_COMPOSE, XK_Menu},
    {0x6F, KEY_KPSLASH, XK_KP_Divide},
    {0x90, KEY_NUMLOCK, XK_Num_Lock},
    {0x91, KEY_SCROLLLOCK, XK_Scroll_Lock},
    // modifiers: generic codes press the left key
    {0x10, KEY_LEFTSHIFT, XK_Shift_L},
    {0x11, KEY_LEFTCTRL, XK_Control_L},
    {0x12, KEY_LEFTALT, XK_Alt_L},
    {0xA0, KEY_LEFTSHIFT, XK_Shift_L},
    {0xA1, KEY_RIGHTSHIFT, XK_Shift_R},
    {0xA2, KEY_LEFTCTRL, XK_Control_L},
    {0xA3, KEY_RIGHTCTRL, XK_Control_R},
    {0xA4, KEY_LEFTALT, XK_Alt_L},
    {0xA5, KEY_RIGHTALT, XK_Alt_R},
    // input-method keys
    {0x15, KEY_KATAKANAHIRAGANA, XK_Hiragana_Katakana},
    {0x19, KEY_HANJA, XK_Hangul_Hanja},
    {0x1C, KEY_HENKAN, XK_Henkan},
    {0x1D, KEY_MUHENKAN, XK_Muhenkan},
    // keypad
    {0x60, KEY_KP0, XK_KP_0},
    {0x61, KEY_KP1, XK_KP_1},
    {0x65, KEY_KP5, XK_KP_5},
    {0x69, KEY_KP9, XK_KP_9},
    {0x6A, KEY_KPASTERISK, XK_KP_Multiply},
    {0x6B, KEY_KPPLUS, XK_KP_Add},
    {0x6C, KEY_KPCOMMA, XK_KP_Separator},
    {0x6D, KEY_KPMINUS, XK_KP_Subtract},
    {0x6E, KEY_KPDOT, XK_KP_Decimal},
    // function keys, where the kernel's numbering jumps
    {0x70, KEY_F1, XK_F1},
    {0x79, KEY_F10, XK_F10},
    {0x7A, KEY_F11, XK_F11},
    {0x7B, KEY_F12, XK_F12},
    {0x7C, KEY_F13, XK_F13},
    {0x87, KEY_F24, XK_F24},
    // punctuation at its US position
    {0xBA, KEY_SEMICOLON, XK_semicolon},
    {0xBB, KEY_EQUAL, XK_equal},
    {0xBC, KEY_COMMA, XK_comma},
    {0xBD, KEY_MINUS, XK_minus},
    {0xBE, KEY_DOT, XK_period},
    {0xBF, KEY_SLASH, XK_slash},
    {0xC0, KEY_GRAVE, XK_grave},
    {0xDB, KEY_LEFTBRACE, XK_bracketleft},
    {0xDC, KEY_BACKSLASH, XK_backslash},
    {0xDD, KEY_RIGHTBRACE, XK_bracketright},
    {0xDE, KEY_APOSTROPHE, XK_apostrophe},
    {0xE2, KEY_102ND, XK_less},
    // media and system keys
    {0x5F, KEY_SLEEP, XF86XK_Sleep},
    {0xAD, KEY_MUTE, XF86XK_AudioMute},
    {0xAE, KEY_VOLUMEDOWN, XF86XK_AudioLowerVolume},
    {0xAF, KEY_VOLUMEUP, XF86XK_AudioRaiseVolume},
    {0xB0, KEY_NEXTSONG, XF86XK_AudioNext},
    {0xB1, KEY_PREVIOUSSONG, XF86XK_AudioPrev},
    {0xB2, KEY_STOPCD, XF86XK_AudioStop},
    {0xB3, KEY_PLAYPAUSE, XF86XK_AudioPlay},
    {0xA6, KEY_BACK, XF86XK_Back},
    {0xAC, KEY_HOMEPAGE, XF86XK_HomePage},
    {0xB7, KEY_CALC, XF86XK_Calculator},
};

TEST(KeyMapping, KeysMapToTheirLinuxCodesAndKeysyms) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(::testing::Message() << "vk 0x" << std::hex << c.vk);
        EXPECT_EQ(EvdevKeyOf(c.vk), c.evdev);
        EXPECT_EQ(KeysymOf(c.vk), c.keysym);
    }
}

// Named keys that Linux has no key for: Korean and Japanese IME mode keys.
const std::set<int> kNamedWithoutEquivalent = {23 /*JUNJA*/, 24 /*FINAL*/, 30 /*ACCEPT*/,
                                               31 /*MODECHANGE*/};

TEST(KeyMapping, EveryRecordableKeyIsSentExceptThoseLinuxLacks) {
    for (int vk = 8; vk < 240; ++vk) {
        if (!IsNamedKey(vk)) {
            continue;
        }
        SCOPED_TRACE(vk);
        if (kNamedWithoutEquivalent.count(vk) != 0) {
            EXPECT_EQ(EvdevKeyOf(vk), std::nullopt);
        } else {
            EXPECT_NE(EvdevKeyOf(vk), std::nullopt);
        }
    }
}

TEST(KeyMapping, CodesWithoutAKeySendNothing) {
    for (int vk :
         {-1, 0, 1, 2, 4, 7, 10, 0x3A, 0x40, 0x5E, 0x88, 0x92, 0xFF, 240, 241, 256, 1000}) {
        SCOPED_TRACE(vk);
        EXPECT_EQ(EvdevKeyOf(vk), std::nullopt);
        EXPECT_EQ(KeysymOf(vk), std::nullopt);
    }
}

TEST(KeyMapping, BothBackendsKnowTheSameCodes) {
    for (int vk = -1; vk <= 256; ++vk) {
        EXPECT_EQ(EvdevKeyOf(vk).has_value(), KeysymOf(vk).has_value()) << vk;
    }
}

// Two virtual-key codes may only share a Linux key when one is the generic
// form of the other's left key; anything else means one key of a macro would
// press the wrong key.
TEST(KeyMapping, DifferentKeysNeverShareALinuxKey) {
    const std::set<std::pair<int, int>> allowed = {{0x10, 0xA0}, {0x11, 0xA2}, {0x12, 0xA4}};
    std::map<int, int> firstVkOf;
    for (int vk = 0; vk < 256; ++vk) {
        const std::optional<int> code = EvdevKeyOf(vk);
        if (!code) {
            continue;
        }
        const auto [it, inserted] = firstVkOf.emplace(*code, vk);
        if (!inserted) {
            EXPECT_TRUE(allowed.count({it->second, vk}) != 0)
                << "vk " << it->second << " and vk " << vk << " both send evdev " << *code;
        }
    }
}

TEST(KeyMapping, LeftAndRightModifiersStayDistinct) {
    for (auto [left, right] : {std::pair{0xA0, 0xA1}, {0xA2, 0xA3}, {0xA4, 0xA5}, {0x5B, 0x5C}}) {
        EXPECT_NE(EvdevKeyOf(left), EvdevKeyOf(right)) << left;
        EXPECT_NE(KeysymOf(left), KeysymOf(right)) << left;
    }
}

// The virtual device drops events for keys it did not declare.
TEST(KeyMapping, VirtualKeyboardDeclaresEveryKeyItMaySend) {
    const std::vector<int>& declared = MappedEvdevKeys();
    for (int vk = 0; vk < 256; ++vk) {
        if (const std::optional<int> code = EvdevKeyOf(vk)) {
            EXPECT_TRUE(std::binary_search(declared.begin(), declared.end(), *code)) << vk;
        }
    }
    EXPECT_TRUE(std::is_sorted(declared.begin(), declared.end()));
    EXPECT_EQ(std::adjacent_find(declared.begin(), declared.end()), declared.end());
}

// Recording turns Linux keys back into virtual-key codes. Modifiers come back
// side-specific, as a Windows keyboard hook reports them.
TEST(KeyMappingInverse, LinuxKeysGiveTheirVirtualKeyCodes) {
    struct Case {
        int evdev;
        std::uint32_t keysym;
        std::optional<int> vk;
    } cases[] = {
        {KEY_A, XK_a, 0x41},
        {KEY_Z, XK_z, 0x5A},
        {KEY_5, XK_5, 0x35},
        {KEY_LEFTSHIFT, XK_Shift_L, 0xA0},
        {KEY_RIGHTSHIFT, XK_Shift_R, 0xA1},
        {KEY_LEFTCTRL, XK_Control_L, 0xA2},
        {KEY_RIGHTCTRL, XK_Control_R, 0xA3},
        {KEY_LEFTALT, XK_Alt_L, 0xA4},
        {KEY_RIGHTALT, XK_Alt_R, 0xA5},
        {KEY_LEFTMETA, XK_Super_L, 0x5B},
        {KEY_RIGHTMETA, XK_Super_R, 0x5C},
        {KEY_SYSRQ, XK_Print, 0x2C},  // Print Screen, not the Print key
        {KEY_ENTER, XK_Return, 0x0D},
        {KEY_KPENTER, XK_KP_Enter, 0x0D},
        {KEY_KP7, XK_KP_7, 0x67},
        {KEY_F10, XK_F10, 0x79},
        {KEY_F24, XK_F24, 0x87},
        {KEY_ESC, XK_Escape, 0x1B},
        {KEY_GRAVE, XK_grave, 0xC0},
        {KEY_102ND, XK_less, 0xE2},
        {KEY_VOLUMEUP, XF86XK_AudioRaiseVolume, 0xAF},
        // keys no virtual-key code stands for
        {KEY_FN, XK_VoidSymbol, std::nullopt},
        {KEY_MICMUTE, XF86XK_AudioMicMute, std::nullopt},
        {0, 0, std::nullopt},
        {-1, 0xFFFFFFFF, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "evdev " << c.evdev << " keysym 0x" << std::hex << c.keysym);
        EXPECT_EQ(VkOfEvdevKey(c.evdev), c.vk);
        EXPECT_EQ(VkOfKeysym(c.keysym), c.vk);
    }
    EXPECT_EQ(VkOfEvdevKey(KEY_PRINT), 0x2A);
    EXPECT_EQ(VkOfKeysym(XK_ISO_Left_Tab), 0x09);
    for (std::uint32_t upper = XK_A; upper <= XK_Z; ++upper)
        EXPECT_EQ(VkOfKeysym(upper), VkOfKeysym(upper - XK_A + XK_a)) << upper;
}

// A recorded key plays back on the key it was recorded from: every code sent
// comes back as itself, except the generic modifiers, which come back as
// their left key, and Print, whose keysym Print Screen shares.
TEST(KeyMappingInverse, RecordingASentKeyGivesItsCodeBack) {
    const std::map<int, int> generic = {{0x10, 0xA0}, {0x11, 0xA2}, {0x12, 0xA4}};
    for (int vk = 0; vk < 256; ++vk) {
        const std::optional<int> code = EvdevKeyOf(vk);
        if (!code)
            continue;
        const auto g = generic.find(vk);
        const int expected = g == generic.end() ? vk : g->second;
        EXPECT_EQ(VkOfEvdevKey(*code), expected) << vk;
        EXPECT_EQ(VkOfKeysym(*KeysymOf(vk)), vk == 0x2A ? 0x2C : expected) << vk;
    }
}

TEST(MouseButtonOf, CodesFrom240AreMouseButtons) {
    struct Case {
        int keyCode;
        std::optional<MouseButton> button;
    } cases[] = {
        {239, std::nullopt},        {240, MouseButton::Left},   {241, MouseButton::Right},
        {242, MouseButton::Middle}, {243, MouseButton::Middle}, {255, MouseButton::Middle},
        {256, std::nullopt},        {0x41, std::nullopt},       {0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MouseButtonOf(c.keyCode), c.button) << c.keyCode;
    }
}

TEST(WindowsKeyStroke, ExtendedFlagOnExactlyTheExtendedKeys) {
    const std::set<int> extended = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2C,
                                    0x2D, 0x2E, 0x5B, 0x5D, 0x6F, 0x90, 0xA1, 0xA3, 0xA5};
    for (int vk = 0; vk < 256; ++vk) {
        EXPECT_EQ(WindowsKeyStrokeOf(vk, 0).extended, extended.count(vk) != 0) << vk;
    }
}

TEST(WindowsKeyStroke, ScanCodes) {
    struct Case {
        int vk;
        unsigned mapped;  // what MapVirtualKeyW answered
        WindowsKeyStroke stroke;
    } cases[] = {
        {0x2C, 0x54, {0x37, true}},    // Print Screen: fixed scan code
        {0x13, 0x00, {0x45, false}},   // Pause: fixed scan code, not extended
        {0x5B, 0x00, {0x5B, true}},    // left Windows key: fixed scan code
        {0x5C, 0x5C, {0x5C, false}},   // right Windows key: as mapped, not extended
        {0x43, 0x2E, {0x2E, false}},   // C
        {0x11, 0x1D, {0x1D, false}},   // Ctrl
        {0xA3, 0xE01D, {0x1D, true}},  // right Ctrl: only the low byte is the scan code
        {0x2E, 0xE053, {0x53, true}},  // Delete
        {0x73, 0x3E, {0x3E, false}},   // F4
        {0xFF, 0x00, {0x00, false}},   // unmapped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowsKeyStrokeOf(c.vk, c.mapped), c.stroke) << c.vk;
    }
}

TEST(MouseEventFlags, PressAndReleaseOfEachButton) {
    struct Case {
        int keyCode;
        int action;
        std::uint32_t flags;
    } cases[] = {
        {240, 1, 0x0002},
        {240, 2, 0x0004},
        {241, 1, 0x0008},
        {241, 2, 0x0010},
        {242, 1, 0x0020},
        {242, 2, 0x0040},
        {243, 1, 0x0020},
        {255, 2, 0x0040},
        // other actions and keyboard codes send nothing
        {240, 0, 0},
        {241, 3, 0},
        {0x41, 1, 0},
        {239, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MouseEventFlagsOf(c.keyCode, c.action), c.flags)
            << c.keyCode << " action " << c.action;
    }
}

}  // namespace
}  // namespace pelorix
