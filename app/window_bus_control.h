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

    BusService& service() { return service_; }
    ChangeNotifier& notifier() { return notifier_; }

  private:
    CPelorixDlg& window_;
    BusService service_;
    BusNotifications notifications_;
    ChangeNotifier notifier_;
};

}  // namespace pelorix
