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

#include "app/window/app_profile_controller.h"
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
    events.focusedApp = [this](const FocusedApp& app) {
        if (appProfiles_)
            appProfiles_->ReportFocusedApplication(app);
    };
    return events;
}

void CPelorixDlg::OnUploaded(const UploadReport& report) {
    // Applying is a hand choice, also of a rule's profile on show.
    if (report.cause == UploadCause::Hand && appProfiles_) {
        appProfiles_->HandChoiceMade();
        ui_.statusNote.clear();
    }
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
    if (!appProfiles_)
        return;
    AppProfilesDialog dialog(state_.language, appProfiles_->Rules(),
                             appProfiles_->RunningApplications(), this,
                             GnomeFocusHint(state_.language));
    if (dialog.exec() == QDialog::Accepted && !closing_ && !appProfiles_->SetRules(dialog.rules()))
        ShowMessage(UnsavedSettingsText());
}

void CPelorixDlg::StartAppProfiles(std::vector<AppRule> rules) {
    AppProfileController::Hooks hooks;
    hooks.uploadRuleProfile = [this](int n) { host_->UploadRule(n); };
    hooks.profileInMouse = [this] { return state_.uploadedProfile.load(); };
    appProfiles_ = std::make_unique<AppProfileController>(state_.settingsPath, hooks,
                                                          MakeSessionFocusSource());
    connect(appProfiles_.get(), &AppProfileController::profileInUseChanged, this,
            [this](int profile, bool byRule, const QString& app) {
                ui_.statusNote =
                    ProfileNoteText(state_.language, profile, byRule, app).toStdString();
                update();
                host_->SetRuleInUse(byRule ? app.toStdString() : std::string());
                if (bus_)
                    bus_->NotifyProfileChanged(profile, byRule ? app.toStdString() : std::string());
            });
    appProfiles_->Start(std::move(rules));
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
    appProfiles_.reset();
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
