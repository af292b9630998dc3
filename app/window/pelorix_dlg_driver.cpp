// The window as a front end of the driver host: what the host tells it, the
// uploads it asks for, the status blink, the application profiles and the end.

#include "app/window/pelorix_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QEnterEvent>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <array>
#include <iostream>
#include <utility>

#include "app/window/app_profiles_dialog.h"
#include "app/window/file_dialogs.h"
#include "app/window/gnome_focus_hint.h"
#include "app/window/macro_page.h"
#include "app/window/menu_dlg.h"
#include "app/window/plx_menu.h"
#include "app/window/skin_accessible.h"
#include "app/window/skin_painter.h"
#include "app/window/tray_icon.h"
#include "app/window/ui_text.h"
#include "app/window/window_bus_control.h"
#include "app/window/window_shape.h"
#include "app/window/window_shower.h"
#include "config/factory_reset.h"
#include "config/private_profile.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
#include "config/version.h"
#include "macros/macro_file.h"
#include "platform/hid_select.h"
#include "ui/frame_capture.h"
#include "ui/function_menu.h"
#include "ui/led_preview.h"
#include "ui/pointer_input.h"
#include "ui/status_blink.h"

#include <QMouseEvent>
#include <QStyleHints>
#include <QWindow>
#include "app/window/pelorix_dlg_parts.h"

namespace pelorix {

using dlg::Log;
using dlg::Q;

DriverHostEvents CPelorixDlg::HostEvents() {
    DriverHostEvents events;
    events.post = [this](std::function<void()> fn) {
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    };
    events.log = Log;
    events.stateChanged = [this] { update(); };
    events.confirmed = [this] { update(); };
    events.startBlink = [this] { StartBlink(); };
    events.uploaded = [this](const UploadReport& report) { OnUploaded(report); };
    events.removed = [this] { OnDeviceRemoved(); };
    events.dpiChangedByMouse = [this](int level) {
        if (bus_)
            bus_->DpiChangedByMouse(level);
    };
    events.profileInUse = [this](const ProfileInUse& inUse) { OnProfileInUse(inUse); };
    return events;
}

void CPelorixDlg::OnUploaded(const UploadReport& report) {
    // Applying is a hand choice, also of a rule's profile on show.
    if (report.cause == UploadCause::Hand)
        ui_.statusNote.clear();
    if (!report.saved)
        ReportUnsavedSettings();
    update();
}

void CPelorixDlg::Upload() {
    host_->UploadChosen();
}

void CPelorixDlg::ReportUnsavedSettings() {
    // The mouse has the profile; only the file did not take it.
    if (std::exchange(unreadableSettingsShown_, false))
        return;
    ShowMessage(UnsavedSettingsText());
}

QString CPelorixDlg::UnsavedSettingsText() const {
    const Language language = state_.language.load();
    const QString file = Q(state_.settingsPath.string());
    FileStatus status = FileStatus::Ok;
    ProfileDocument::Load(state_.settingsPath, &status);
    return status == FileStatus::Unreadable ? CannotReadSettingsText(language, file)
                                            : CannotWriteText(language, file);
}

void CPelorixDlg::EditAppProfiles() {
    if (closing_)
        return;
    AppProfilesDialog dialog(state_.language, host_->AppRules(), host_->RunningApplications(), this,
                             GnomeFocusHint(state_.language));
    if (dialog.exec() == QDialog::Accepted && !closing_ && !host_->SetAppRules(dialog.rules()))
        ShowMessage(UnsavedSettingsText());
}

void CPelorixDlg::StartAppProfiles() {
    // The host follows the focus; the window passes over its own windows.
    for (const QString& own :
         {QCoreApplication::applicationName(), QGuiApplication::desktopFileName()}) {
        if (!own.isEmpty())
            host_->AddOwnApplicationId(own.toStdString());
    }
    host_->FollowApplications(MakeSessionFocusSource());
}

void CPelorixDlg::OnProfileInUse(const ProfileInUse& inUse) {
    const QString app = QString::fromStdString(inUse.ruleApp);
    ui_.statusNote =
        ProfileNoteText(state_.language, inUse.profile, inUse.byRule, app).toStdString();
    update();
    if (bus_)
        bus_->NotifyProfileChanged(inUse.profile, inUse.byRule ? inUse.ruleApp : std::string());
}

void CPelorixDlg::StartBlink() {
    if (blinkThread_.joinable())
        blinkThread_.join();  // the previous blink has ended
    BlinkHooks hooks;
    hooks.page = [this] { return static_cast<int>(ui_.page.load()); };
    hooks.invalidate = [this] { Invalidate(); };
    hooks.sleep = [this](std::chrono::milliseconds d) {
        std::unique_lock<std::mutex> lock(blinkMutex_);
        return !blinkWake_.wait_for(lock, d, [this] { return ending_.load(); });
    };
    blinkThread_ = std::thread([this, hooks] { RunBlink(state_.handshake, hooks); });
}

void CPelorixDlg::StopWorkers() {
    bus_.reset();  // scripts go to the mouse directly from now on
    {
        std::lock_guard<std::mutex> guard(blinkMutex_);
        ending_.store(true);
    }
    blinkWake_.notify_all();
    if (blinkThread_.joinable())
        blinkThread_.join();
}

void CPelorixDlg::CloseMainWindow() {
    if (closing_)
        return;
    closing_ = true;
    tray_->Remove();
    // The host takes no rule's upload after its closing report.
    host_->End(EndCause::Close);
    StopWorkers();
    close();
    QApplication::exit(0);
}

void CPelorixDlg::OnDeviceRemoved() {
    if (closing_)
        return;
    // The host has ended without a closing report; the pointer speed stays.
    closing_ = true;
    tray_->Remove();
    StopWorkers();
    close();
    QApplication::exit(0);
}

}  // namespace pelorix
