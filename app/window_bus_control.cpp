/*
 * Connects the session-bus service and the desktop notifications to the window. Status gathers a
 * snapshot from the window's shared DriverState, while the setters pass requests on to the
 * window's command path or its executor. Changes that start at the mouse or with a rule go the
 * other way, first to the service and then to the notifier. The window is held by reference, so it
 * must outlive this object.
 */
#include "app/window_bus_control.h"

#include <iostream>

#include "app/pelorix_dlg.h"
#include "app/plx_menu.h"
#include "platform/session_bus.h"

namespace pelorix {

// The language is read through a callback, so the notifier can follow a later change of it.
WindowBusControl::WindowBusControl(CPelorixDlg& window)
    : window_(window),
      service_(*this),
      notifier_(
          notifications_, [&window] { return window.driverState().language.load(); },
          window.driverState().settingsPath) {
    // Stays as the reported reason when the availability check fails, because Register is then not
    // called.
    QString problem = QStringLiteral("no session bus");
    // Asked for a bus that is not there, libdbus would launch one of its own.
    if (!SessionBusAvailable() || !service_.Register(QDBusConnection::sessionBus(), &problem)) {
        // Scripts then act on the mouse themselves; the window works as before.
        std::cerr << "pelorix: no D-Bus service: " << problem.toStdString() << std::endl;
    }
}

WindowBusControl::~WindowBusControl() = default;

BusStatus WindowBusControl::Status() const {
    DriverState& state = window_.driverState();
    BusStatus status;
    {
        // Held only while the config fields are copied; the loads below are separate, so the
        // snapshot is not atomic as a whole.
        std::lock_guard<std::mutex> guard(state.profileLock);
        const MouseConfig& config = state.config;
        status.dpiLevel = config.dpiLevel;
        for (std::size_t l = 0; l < kDpiLevels; ++l) {
            status.dpiSteps[l] = config.appliedDpiStep[l];
            status.dpiEnabled[l] = config.dpiEnabled[l];
        }
        status.lighting = config.ledStatus;
    }
    // The profile in the mouse; the one on show may be another, not yet applied.
    status.profile = state.uploadedProfile.load();
    status.lightingOff = state.lightingOff.load();
    // Without an executor, driverReady is not consulted.
    if (window_.executor() == nullptr) {
        status.driverState = kDriverNoMouse;
    } else {
        status.driverState =
            state.handshake.driverReady.load() ? kDriverWorking : kDriverWaitingForClick;
    }
    return status;
}

void WindowBusControl::ChooseProfile(int profile) {
    // The window's own path: the profile click, then Apply.
    window_.driverState().currentProfile.store(profile);
    // LoadProfile must precede Upload, or the previous profile's settings would be uploaded.
    window_.RunCommands({UiCommand{.kind = UiCommandKind::LoadProfile, .profile = profile},
                         UiCommand{.kind = UiCommandKind::Upload}});
}

void WindowBusControl::SetDpiLevel(int level) {
    if (ActionExecutor* executor = window_.executor())
        executor->SetDpiLevel(level);
}

void WindowBusControl::StepDpi(int direction) {
    if (ActionExecutor* executor = window_.executor())
        executor->StepDpi(direction);
}

void WindowBusControl::DpiChangedByMouse(int level) {
    service_.Refresh();
    notifier_.DpiLevelChangedByMouse(level);
}

void WindowBusControl::AddMenuEntry(CPlxMenu& menu, Language language) const {
    const bool english = language == Language::English;
    // The text names what a click will do, so it is the opposite of the current state.
    const QString text =
        notifier_.enabled()
            ? (english ? QStringLiteral("Turn Notifications Off") : QStringLiteral("关闭桌面通知"))
            : (english ? QStringLiteral("Turn Notifications On") : QStringLiteral("开启桌面通知"));
    menu.AddCommand(text, kCmdWindowNotifications);
}

bool WindowBusControl::HandleMenuCommand(int id) {
    if (id != kCmdWindowNotifications)
        return false;
    // A failed save is only logged; the command still counts as handled.
    if (!notifier_.SetEnabled(!notifier_.enabled()))
        std::cerr << "pelorix: cannot save the notification setting" << std::endl;
    return true;
}

void WindowBusControl::NotifyProfileChanged(int profile, const std::string& app) {
    // An empty app clears the flag: "" gives false, "game" gives true.
    service_.SetChosenByRule(!app.empty());
    notifier_.ProfileChangedByRule(profile, app);
}

}  // namespace pelorix
