#pragma once
// Windows virtual-key codes, as stored in macro files and used by the button
// functions, translated for the desktop we inject into: evdev key codes for
// uinput, X keysyms for XTest. Also the Windows injection rules themselves
// (scan codes, the extended-key flag, mouse_event flags), kept as pure
// functions for a Windows backend.

#include <cstdint>
#include <optional>
#include <vector>

#include "actions/injector.h"

namespace pelorix {

// The evdev key code (linux/input-event-codes.h) of vk, or nullopt for a code
// with no Linux equivalent. The generic SHIFT, CONTROL and MENU codes press the
// left key; the left and right codes stay distinct.
std::optional<int> EvdevKeyOf(int vk);

// The X keysym (X11/keysymdef.h, XF86keysym.h) of the same key, or nullopt.
// Defined for exactly the codes EvdevKeyOf knows.
std::optional<std::uint32_t> KeysymOf(int vk);

// Every evdev key code EvdevKeyOf can return, ascending and without repeats:
// the keys a virtual keyboard must declare.
const std::vector<int>& MappedEvdevKeys();

// The inverse mappings, for recording: the virtual-key code of a Linux key
// code or keysym, or nullopt for a key no virtual-key code stands for. Where
// two codes share a Linux key, recording takes the side-specific modifier
// (LSHIFT, LCONTROL, LMENU rather than SHIFT, CONTROL, MENU) and Print Screen
// (SNAPSHOT) rather than the rare Print key, so left and right stay apart.
std::optional<int> VkOfEvdevKey(int evdevCode);
// Upper-case letter keysyms (a shifted letter) give the letter's code too.
std::optional<int> VkOfKeysym(std::uint32_t keysym);

// Codes 240 and above in a macro step are mouse buttons: 240 left, 241 right,
// 242..255 middle. nullopt for a keyboard code.
std::optional<MouseButton> MouseButtonOf(int keyCode);

// How keybd_event is called for vk: the scan code and whether the
// KEYEVENTF_EXTENDEDKEY flag is set. mapVirtualKeyResult is what
// MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) returned.
struct WindowsKeyStroke {
    int scan = 0;
    bool extended = false;
    friend bool operator==(const WindowsKeyStroke&, const WindowsKeyStroke&) = default;
};
WindowsKeyStroke WindowsKeyStrokeOf(int vk, unsigned mapVirtualKeyResult);

// The mouse_event flags of a mouse-button step (keyCode 240..255, action 1
// press or 2 release); 0 when the step sends nothing.
std::uint32_t MouseEventFlagsOf(int keyCode, int action);

}  // namespace pelorix
