#pragma once
// What the PC-side functions do to the desktop: key and mouse-button events
// (Windows virtual-key codes, as stored in macro files) and a few shell
// actions. Backends: uinput, XTest, a log file, and recorders in tests.

#include <string>

namespace pelorix {

enum class MouseButton { Left, Right, Middle };

class InputInjector {
  public:
    virtual ~InputInjector() = default;
    // vk is a Windows virtual-key code; a code without an equivalent sends nothing.
    virtual void Key(int vk, bool down) = 0;
    virtual void Button(MouseButton button, bool down) = 0;
};

class ShellLauncher {
  public:
    virtual ~ShellLauncher() = default;
    // Opens a folder or a web address with the desktop's default handler.
    virtual void Open(const std::string& target) = 0;
    // Locks the session.
    virtual void Lock() = 0;
    // Starts a calculator or a terminal, whichever of the usual ones is installed.
    virtual void StartCalculator() = 0;
    virtual void StartTerminal() = 0;
};

}  // namespace pelorix
