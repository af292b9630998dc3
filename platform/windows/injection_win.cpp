// PC-side functions on Windows: key and button events through SendInput with
// the scan codes the core gives for each virtual key, and the shell's own
// ways to open the computer folder, lock the session and start programs.
#include <windows.h>
//
#include <shellapi.h>

#include "actions/key_mapping.h"
#include "platform/injection.h"
#include "platform/windows/spawn_win.h"
#include "platform/windows/win_text.h"

namespace pelorix {

namespace {

// Sends each key or button change as an INPUT record of its own, so a press and its release are
// two calls and nothing here pairs them.
class SendInputInjector : public InputInjector {
  public:
    void Key(int vk, bool down) override {
        // The system's own scan code for vk is only the starting point; WindowsKeyStrokeOf decides
        // the final scan code and whether the key counts as extended.
        const WindowsKeyStroke stroke =
            WindowsKeyStrokeOf(vk, MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC));
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        // Without KEYEVENTF_SCANCODE the system goes by wVk; wScan travels along for programs that
        // read the scan code.
        input.ki.wVk = static_cast<WORD>(vk);
        input.ki.wScan = static_cast<WORD>(stroke.scan);
        // KEYEVENTF_KEYUP marks a release and a press has no flag of its own: an ordinary key
        // going down gives 0, an extended key going up gives both flags.
        input.ki.dwFlags =
            (stroke.extended ? KEYEVENTF_EXTENDEDKEY : 0u) | (down ? 0u : KEYEVENTF_KEYUP);
        SendInput(1, &input, sizeof input);
    }

    void Button(MouseButton button, bool down) override {
        INPUT input{};
        input.type = INPUT_MOUSE;
        // No move flag is set and dx and dy stay 0, so the click lands where the pointer already
        // is.
        switch (button) {
            case MouseButton::Left:
                input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
                break;
            case MouseButton::Right:
                input.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
                break;
            case MouseButton::Middle:
                input.mi.dwFlags = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
                break;
        }
        SendInput(1, &input, sizeof input);
    }
};

// Failures end in the log, since none of these calls returns a result to its caller.
class WindowsShell : public ShellLauncher {
  public:
    explicit WindowsShell(LogFunction logger) : logger_(std::move(logger)) {}

    void Open(const std::string& target) override {
        // The core names the computer folder "/", as the Linux file managers do.
        const std::wstring what =
            target == "/" ? L"shell:::{20D04FE0-3AEA-1069-A2D8-08002B30309D}" : win::Widen(target);
        // The HINSTANCE that ShellExecuteW returns is really a number: above 32 means success.
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", what.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (result <= 32)
            Log("cannot open " + target + ": " + win::ErrorText(GetLastError()));
    }

    void Lock() override {
        // Success means only that the lock was started; it completes asynchronously.
        if (!LockWorkStation())
            Log("cannot lock the session: " + win::ErrorText(GetLastError()));
    }

    void StartCalculator() override { Start({"calc.exe"}, false); }
    // cmd.exe needs a console to show itself in, while the calculator brings its own window.
    void StartTerminal() override { Start({"cmd.exe"}, true); }

  private:
    void Start(const std::vector<std::string>& argv, bool console) {
        std::string error;
        if (!win::SpawnDetached(argv, console, &error))
            Log("cannot start " + argv[0] + ": " + error);
    }
    void Log(const std::string& message) {
        // Calling an empty std::function would throw, so a missing logger drops the message.
        if (logger_)
            logger_(message);
    }
    LogFunction logger_;
};

}  // namespace

Injection MakeInjection(LogFunction logger, const std::string&) {
    Injection result;
    // KeyStateInjector takes ownership of the raw injector. The unnamed string parameter is not
    // used on Windows.
    result.input = std::make_unique<KeyStateInjector>(std::make_unique<SendInputInjector>());
    result.shell = std::make_unique<WindowsShell>(std::move(logger));
    return result;
}

}  // namespace pelorix
