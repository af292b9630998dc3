#include "actions/key_mapping.h"

#include <algorithm>

#include "macros/virtual_keys.h"

namespace pelorix {

namespace {

// The row of vk when it has a key on Linux.
const VirtualKey* Find(int vk) {
    const VirtualKey* key = FindVirtualKey(vk);
    return key != nullptr && key->evdev != 0 ? key : nullptr;
}

// Keys that are only ever recorded, never sent: Windows reports the keypad's
// Enter as RETURN, and X calls Shift+Tab ISO_Left_Tab.
constexpr VirtualKey kRecordedOnly[] = {
    {0x0D, "", 96, 0xff8d},  // RETURN: KEY_KPENTER, XK_KP_Enter
    {0x09, "", 15, 0xfe20},  // TAB: KEY_TAB, XK_ISO_Left_Tab
};

// Inverse lookups prefer these codes where several share a Linux key.
constexpr bool PreferredForRecording(int vk) {
    return (vk >= 0xA0 && vk <= 0xA5) || vk == 0x2C;
}

template <typename Key, typename Field>
std::optional<int> InverseOf(Key key, Field field) {
    std::optional<int> found;
    for (const VirtualKey& e : VirtualKeys()) {
        if (e.evdev == 0 || e.*field != key)
            continue;
        if (!found || PreferredForRecording(e.vk))
            found = e.vk;
    }
    for (const VirtualKey& e : kRecordedOnly) {
        if (!found && e.*field == key)
            found = e.vk;
    }
    return found;
}

}  // namespace

std::optional<int> VkOfEvdevKey(int evdevCode) {
    return InverseOf(evdevCode, &VirtualKey::evdev);
}

std::optional<int> VkOfKeysym(std::uint32_t keysym) {
    constexpr std::uint32_t kUpperA = 0x41, kUpperZ = 0x5a;  // XK_A ... XK_Z
    if (keysym >= kUpperA && keysym <= kUpperZ)
        return static_cast<int>(keysym);
    return InverseOf(keysym, &VirtualKey::keysym);
}

std::optional<int> EvdevKeyOf(int vk) {
    const VirtualKey* e = Find(vk);
    if (e == nullptr) {
        return std::nullopt;
    }
    return e->evdev;
}

std::optional<std::uint32_t> KeysymOf(int vk) {
    const VirtualKey* e = Find(vk);
    if (e == nullptr) {
        return std::nullopt;
    }
    return e->keysym;
}

const std::vector<int>& MappedEvdevKeys() {
    static const std::vector<int> keys = [] {
        std::vector<int> v;
        for (const VirtualKey& e : VirtualKeys()) {
            if (e.evdev != 0)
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
