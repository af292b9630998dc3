#pragma once
// The notification-area icon on Windows: a double click or "Show Window"
// brings the window back, "Exit Driver" closes the program.

#include <windows.h>

#include <functional>
#include <string>

#include "config/language.h"

namespace pelorix {

// The icon's messages reach the owner window as this message.
inline constexpr UINT kTrayMessage = WM_APP + 2;

class TrayIcon {
  public:
    struct Actions {
        std::function<void()> show;
        std::function<void()> exit;
    };
    TrayIcon(HWND owner, Actions actions);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Adds the icon with the window's title as its tip, or updates it.
    bool Show(const std::string& tip, Language language, bool windowShown);
    void Remove();
    bool visible() const { return visible_; }
    // The owner passes kTrayMessage's parameters on.
    void Handle(WPARAM wParam, LPARAM lParam);
    // Explorer started again (TaskbarCreated): the icon is added again.
    bool IsTaskbarCreated(UINT message) const { return message == taskbarCreated_; }
    void Readd();

  private:
    void ShowMenu();

    HWND owner_;
    Actions actions_;
    HICON icon_ = nullptr;
    UINT taskbarCreated_ = 0;
    bool visible_ = false;
    std::string tip_;
    Language language_ = Language::English;
    bool windowShown_ = true;
};

// The application icon (a mouse seen from above) drawn at size pixels.
HICON DrawAppIcon(int size);

}  // namespace pelorix
