#pragma once
// The window's side of the desktop links: the desktop notifications of
// changes made outside the window and the menu entry that turns them off.
// (The D-Bus service is the driver host's.)

#include <memory>
#include <string>

#include "app/window/bus_notifications.h"
#include "ui/change_notices.h"

namespace pelorix {

class CPelorixDlg;
class CPlxMenu;

// The window menu's entry that turns the notifications on or off.
inline constexpr int kCmdWindowNotifications = 0x0020;

class WindowBusControl {
  public:
    explicit WindowBusControl(CPelorixDlg& window);
    ~WindowBusControl();

    // On the user-interface thread: the mouse's DPI button chose level.
    void DpiChangedByMouse(int level);
    // For the application switcher, after it uploaded profile because app
    // came to the front; an empty app: the hand-chosen profile is back.
    void NotifyProfileChanged(int profile, const std::string& app);

    // Adds the entry that turns the notifications off (or on) to the window's menu.
    void AddMenuEntry(CPlxMenu& menu, Language language) const;
    // True when id was that entry's (the setting has then been switched).
    bool HandleMenuCommand(int id);

    ChangeNotifier& notifier() { return notifier_; }

  private:
    BusNotifications notifications_;
    ChangeNotifier notifier_;
};

}  // namespace pelorix
