#pragma once
// The window's side of the desktop links: the D-Bus service over the
// window's own code paths (profile choice and Apply, the executor's DPI
// changes), and the desktop notifications of changes made outside the window.

#include <memory>
#include <string>

#include "app/bus_control.h"
#include "app/bus_notifications.h"
#include "app/bus_service.h"
#include "ui/change_notices.h"

namespace pelorix {

class CPelorixDlg;
class CPlxMenu;

// The window menu's entry that turns the notifications on or off.
inline constexpr int kCmdWindowNotifications = 0x0020;

class WindowBusControl : public BusControl {
  public:
    explicit WindowBusControl(CPelorixDlg& window);
    ~WindowBusControl() override;

    BusStatus Status() const override;
    void ChooseProfile(int profile) override;
    void SetDpiLevel(int level) override;
    void StepDpi(int direction) override;

    // On the user-interface thread, after anything the properties show may have changed.
    void Refresh() { service_.Refresh(); }
    // On the user-interface thread: the mouse's DPI button chose level.
    void DpiChangedByMouse(int level);
    // For the application switcher, after it uploaded profile because app
    // came to the front; an empty app: the hand-chosen profile is back.
    void NotifyProfileChanged(int profile, const std::string& app);

    // Adds the entry that turns the notifications off (or on) to the window's menu.
    void AddMenuEntry(CPlxMenu& menu, Language language) const;
    // True when id was that entry's (the setting has then been switched).
    bool HandleMenuCommand(int id);

    BusService& service() { return service_; }
    ChangeNotifier& notifier() { return notifier_; }

  private:
    CPelorixDlg& window_;
    BusService service_;
    BusNotifications notifications_;
    ChangeNotifier notifier_;
};

}  // namespace pelorix
