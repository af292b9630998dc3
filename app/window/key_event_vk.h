#pragma once
// Windows virtual-key codes of Qt key events, for macro recording: a recorded
// macro stores the code a Windows keyboard hook would have reported, so it
// plays back the same anywhere.

#include <QKeyEvent>
#include <QStringView>

namespace pelorix {

// On X11 and Wayland the native scan code is the kernel's key code + 8 and
// the native virtual key the keysym; both tell the left and right modifiers
// apart, which Qt's own key does not. Elsewhere (and for synthesised events
// without native codes) Qt's key decides, with modifiers taken as left.
// 0 when no virtual-key code stands for the key.
int VirtualKeyOf(const QKeyEvent& event, QStringView platformName);

// The code from Qt's key alone; KeypadModifier picks the keypad codes.
int VirtualKeyOfQtKey(int key, Qt::KeyboardModifiers modifiers);

}  // namespace pelorix
