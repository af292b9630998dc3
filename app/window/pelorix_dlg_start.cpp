// The window's start-up: the layout and pictures, the settings and macros,
// the mouse (or the wait for it), the driver host's start and the D-Bus service.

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
#include <filesystem>
#include <iostream>
#include <utility>

#include "app/window/app_profiles_dialog.h"
#include "app/window/file_dialogs.h"
#include "app/window/macro_page.h"
#include "app/window/menu_dlg.h"
#include "app/window/plx_menu.h"
#include "app/window/report_log.h"
#include "app/window/skin_accessible.h"
#include "app/window/skin_painter.h"
#include "app/window/tray_icon.h"
#include "app/window/ui_text.h"
#include "app/window/window_bus_control.h"
#include "app/window/window_shape.h"
#include "app/window/window_shower.h"
#include "config/app_profiles.h"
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

namespace {

constexpr const char* kBadLayoutValueText = "加载ini错误！";

}  // namespace

using dlg::Log;
using dlg::Q;

bool CPelorixDlg::OnInitDialog() {
    state_.events.Reset();
    // Settings, language and the current profile, from one read of the file.
    const std::string settingsPath = SettingsPath(UserFolder());
    FileStatus settingsStatus = FileStatus::Ok;
    const ProfileDocument settings = ProfileDocument::Load(settingsPath, &settingsStatus);
    host_->LoadSettings(settingsPath, settings);
    // A settings file that is there but holds no section for the current
    // profile (empty, or no settings file at all) would give a profile of
    // zeros: the user is told, and the factory profile takes its place.
    if (!settings.HasSection(ProfileSectionName(state_.currentProfile, false, state_.language)) &&
        settingsStatus != FileStatus::Missing) {
        const int n = state_.currentProfile >= 1 && state_.currentProfile <= kProfileCount
                          ? state_.currentProfile.load()
                          : 1;
        const QString file = Q(state_.settingsPath.string());
        if (settingsStatus == FileStatus::Unreadable) {
            // The first upload's save fails on the same file: this box says it for both.
            unreadableSettingsShown_ = true;
            ShowMessage(CannotReadSettingsText(state_.language, file) + QStringLiteral("\n\n") +
                        FactoryProfileInPlaceText(state_.language, n));
        } else {
            ShowMessage(MissingProfileText(state_.language, file, n));
        }
        if (closing_)
            return false;
        std::lock_guard<std::mutex> guard(state_.profileLock);
        state_.currentProfile = n;
        LoadFactoryProfile(ProfileDocument::Load(SettingsPath(DataFolder())), n, state_.language,
                           state_.config);
        state_.SyncMacroMode();
    }
    setWindowTitle(Title());

    if (!LoadLayoutOrClose())
        return false;
    // The pictures of the first frame decode on a worker while the window is
    // set up; the hover picture, which that frame does not draw, after it
    // (see paintEvent), so its decoding does not hold up the first frame.
    {
        const PagePictures main = PicturesOf(Page::Main);
        pictures_.Preload({QString::fromLatin1(main.normal), QString::fromLatin1(main.pressed),
                           QString::fromLatin1(kKnobPicture)});
    }
    BuildMainWindowShape();

    const std::string macroFile = MacroFilePath(UserFolder(), state_.language);
    LoadMacrosReporting(macroFile);

    macroPage_ = std::make_unique<MacroPage>(this, state_, ui_, layout_, UserFolder());
    macroPage_->SetFont(LabelFont());
    macroPage_->OnMacrosLoaded();
    connect(macroPage_.get(), &MacroPage::repaintRequested, this, [this] { update(); });

    // The mouse.
    const DriverHost::OpenResult opened = OpenMouse();
    if (opened.busyWith) {
        // One driver per mouse: this window does not take it over.
        ShowMessage(AlreadyDrivenText(state_.language, Q(DescribeHolder(opened.busyWith))));
        CloseMainWindow();
        return false;
    }
    if (!opened.found.present && !WaitForMouse(opened.found)) {
        CloseMainWindow();
        return false;
    }
    // A blink for the main page; it ends at once while the mouse needs no click.
    if (state_.handshake.TryStartBlink())
        StartBlink();
    host_->Start();
    // A close asked while a box of the start was open has already run the
    // close sequence; the box went with it, and so does the start.
    if (closing_)
        return false;
    std::string busProblem;
    if (!host_->ServeBus(&busProblem))
        Log("no D-Bus service: " + busProblem);
    bus_ = std::make_unique<WindowBusControl>(*this);
    StartAppProfiles();
    return true;
}

DriverHost::OpenResult CPelorixDlg::OpenMouse() {
    std::unique_ptr<HidBackend> backend = MakeHidBackend(options_.virtualSocket);
    if (ReportLogRequested())
        backend = std::make_unique<ReportLogBackend>(std::move(backend));
    return host_->OpenMouse(std::move(backend), MakeDesktopPointerSettings);
}

bool CPelorixDlg::WaitForMouse(FindResult last) {
    // Looked for again twice a second: the wait ends by itself when the mouse
    // comes (also a mouse replugged while the program was starting).
    constexpr int kRetryMs = 500;
    QTimer retry;
    retry.setInterval(kRetryMs);
    bool found = false;
    if (options_.startHidden) {
        // A start on plug or at login: nobody to read a box. Wait quietly until
        // the mouse is there or the session ends (the close quits this loop).
        Log("waiting for the mouse; plug it in, or check its access with 'pelorixctl devices'");
        QEventLoop loop;
        connect(&retry, &QTimer::timeout, &loop, [&] {
            if (OpenMouse().found.present) {
                found = true;
                loop.quit();
            }
        });
        retry.start();
        if (!closing_)
            loop.exec();
        return found && !closing_;
    }
    const auto withProblem = [this](const std::string& problem) {
        return NoMouseText(state_.language.load(), QString::fromUtf8(kMouseName), Q(problem));
    };
    Log(withProblem(last.problem).toStdString());
    if (closing_)
        return false;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pelorix"), withProblem(last.problem),
                    QMessageBox::Ok, this);
    connect(&retry, &QTimer::timeout, &box, [&] {
        const FindResult now = OpenMouse().found;
        if (now.present) {
            found = true;
            box.done(0);
        } else if (now.problem != last.problem) {
            // The mouse is there but cannot be used: say why in the same box.
            last = now;
            box.setText(withProblem(now.problem));
        }
    });
    retry.start();
    box.exec();
    return found && !closing_;
}

bool CPelorixDlg::LoadLayoutOrClose() {
    bool missing = false;
    LayoutReporter reporter;
    reporter.onFileMissing = [&](const std::string& path) {
        missing = true;
        // Without the data the settings file may be missing too: then the
        // language is the one the user's locale asks for.
        const Language language = std::filesystem::exists(state_.settingsPath)
                                      ? state_.language.load()
                                      : LanguageOfLocale(MessagesLocale());
        ShowMessage(MissingDataText(language, Q(path)));
    };
    reporter.onBadValue = [&](const std::string&, std::string_view, int) {
        ShowMessage(QString::fromUtf8(kBadLayoutValueText));
    };
    const bool loaded =
        LoadSkinLayout(SkinFolder(DataFolder()), state_.language, layout_, reporter);
    frame_.ForgetPlans();
    if (!loaded || missing) {
        CloseMainWindow();
        return false;
    }
    pictures_.SetFolder(Q(SkinFolder(DataFolder())));
    KeepDrawnParts(pictures_, layout_);
    // The tray and right-click menus take the look of the skin's submenu.
    PlxMenuStyle::Instance()->SetSkinFolder(Q(SkinFolder(DataFolder())));
    return true;
}

}  // namespace pelorix
