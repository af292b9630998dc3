// key-hook-probe.exe SECONDS: watches the keyboard through a low-level
// keyboard hook, the way other programs see keys, and prints one line per key
// event: "down VK injected" or "up VK injected" (VK in hex; "injected" when
// SendInput made it, "real" otherwise). Says "ready" once the hook is in,
// and ends after SECONDS.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

LRESULT CALLBACK OnKey(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        std::printf("%s %02lX %s\n", down ? "down" : "up", key->vkCode,
                    (key->flags & LLKHF_INJECTED) != 0 ? "injected" : "real");
        std::fflush(stdout);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc == 2 ? std::atoi(argv[1]) : 0;
    if (seconds <= 0) {
        std::fprintf(stderr, "Usage: key-hook-probe SECONDS\n");
        return 2;
    }
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, OnKey, GetModuleHandleW(nullptr), 0);
    if (hook == nullptr) {
        std::fprintf(stderr, "key-hook-probe: no hook (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // A low-level hook is called on this thread's message loop.
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER)
            break;
        DispatchMessageW(&message);
    }
    UnhookWindowsHookEx(hook);
    return 0;
}
