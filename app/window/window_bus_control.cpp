/*
 * Connects the window to the notifier of changes made outside it: DPI and profile changes are
 * passed on, and one menu entry switches the notifications.
 */
#include "app/window/window_bus_control.h"

#include <iostream>

#include "app/window/pelorix_dlg.h"
#include "app/window/plx_menu.h"

namespace pelorix {

// The language is handed over as a call, so a later change can be seen. The lambda holds window by
// reference, so window must outlive this object.
WindowBusControl::WindowBusControl(CPelorixDlg& window)
    : notifier_(
          notifications_, [&window] { return window.driverState().language.load(); },
          window.driverState().settingsPath) {}

WindowBusControl::~WindowBusControl() = default;

void WindowBusControl::DpiChangedByMouse(int level) {
    notifier_.DpiLevelChangedByMouse(level);
}

void WindowBusControl::AddMenuEntry(CPlxMenu& menu, Language language) const {
    const bool english = language == Language::English;
    // The text names what a click will do, not the present state.
    const QString text =
        notifier_.enabled()
            ? (english ? QStringLiteral("Turn Notifications Off") : QStringLiteral("关闭桌面通知"))
            : (english ? QStringLiteral("Turn Notifications On") : QStringLiteral("开启桌面通知"));
    menu.AddCommand(text, kCmdWindowNotifications);
}

bool WindowBusControl::HandleMenuCommand(int id) {
    // False leaves the id for another handler.
    if (id != kCmdWindowNotifications)
        return false;
    if (!notifier_.SetEnabled(!notifier_.enabled()))
        std::cerr << "pelorix: cannot save the notification setting" << std::endl;
    return true;
}

void WindowBusControl::NotifyProfileChanged(int profile, const std::string& app) {
    notifier_.ProfileChangedByRule(profile, app);
}

}  // namespace pelorix
