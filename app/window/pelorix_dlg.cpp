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

namespace pelorix {

namespace {

constexpr const char* kMissingFileText = "找不到配置文件";
constexpr const char* kBadLayoutValueText = "加载ini错误！";
// The support page is a setting (Init/SupportUrl); unset, the manual that
// ships beside the program is opened.
constexpr const char* kSupportUrlKey = "SupportUrl";

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

void Log(const std::string& message) {
    std::cerr << "pelorix: " << message << std::endl;
}

}  // namespace

CPelorixDlg::CPelorixDlg(StartOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      options_(std::move(options)),
      host_(std::make_unique<DriverHost>(kDriverWindow, HostEvents())),
      state_(host_->state()),
      frame_(pictures_) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // every paint covers the whole window
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    InstallSkinAccessibility();
    keyboard_ = std::make_unique<SkinKeyboard>(this, layout_, ui_, KeyboardHooks());
    drag_ = std::make_unique<WindowDrag>(SystemMoveHooks(this),
                                         QGuiApplication::styleHints()->startDragDistance());
    tray_ = new CTrayIcon(this);
    shower_ = new WindowShower(this);
    // The icon goes only once the window is really back.
    connect(shower_, &WindowShower::shown, this, [this] {
        if (!closing_ && !keepIconAfterShow_)
            tray_->Remove();
    });
    connect(tray_, &CTrayIcon::showRequested, this, &CPelorixDlg::ShowFromTray);
    connect(tray_, &CTrayIcon::exitRequested, this, &CPelorixDlg::CloseMainWindow);
    connect(tray_, &CTrayIcon::appProfilesRequested, this, &CPelorixDlg::EditAppProfiles);
    tray_->SetExtension({[this](CPlxMenu& menu, Language language) {
                             if (bus_)
                                 bus_->AddMenuEntry(menu, language);
                         },
                         [this](int id) { return bus_ && bus_->HandleMenuCommand(id); }});

    ledTimer_.setSingleShot(true);
    connect(&ledTimer_, &QTimer::timeout, this, &CPelorixDlg::StepLed);
    labelFontLatin_.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                                 QStringLiteral("Liberation Mono"), QStringLiteral("monospace")});
    labelFontLatin_.setPixelSize(14);
    labelFontLatin_.setStyleHint(QFont::TypeWriter);
    labelFontChinese_.setFamilies(
        {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("WenQuanYi Zen Hei"),
         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif")});
    labelFontChinese_.setPixelSize(12);
}

CPelorixDlg::~CPelorixDlg() {
    // An open function menu is a child: deleted later by QWidget, its closing
    // signal would reach this window half destroyed.
    if (!functionMenu_.isNull())
        delete functionMenu_.data();
    StopWorkers();
}

QString CPelorixDlg::Title() const {
    return QString::fromUtf8(state_.language.load() == Language::English ? kTitleEnglish
                                                                         : kTitleChinese);
}

QFont CPelorixDlg::LabelFont() const {
    return state_.language.load() == Language::English ? labelFontLatin_ : labelFontChinese_;
}

void CPelorixDlg::ShowMessage(const QString& text) {
    // Also on stderr: a hidden start under systemd has no one to read the box.
    std::cerr << "pelorix: " << text.toStdString() << std::endl;
    // Once closing, a new box would only hold the end up.
    if (closing_)
        return;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pelorix"), text, QMessageBox::Ok, this);
    box.exec();
}

void CPelorixDlg::Invalidate() {
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

const std::string& CPelorixDlg::UserFolder() const {
    return options_.userFolder.empty() ? options_.programFolder : options_.userFolder;
}

const std::string& CPelorixDlg::DataFolder() const {
    return options_.dataFolder.empty() ? options_.programFolder : options_.dataFolder;
}

bool CPelorixDlg::OnInitDialog() {
    state_.events.Reset();
    // Settings, language and the current profile.
    host_->LoadSettings(SettingsPath(UserFolder()));
    // A settings file that is there but holds no section for the current
    // profile (empty, or no settings file at all) would give a profile of
    // zeros: the user is told, and the factory profile takes its place.
    FileStatus settingsStatus = FileStatus::Ok;
    if (!ProfileDocument::Load(state_.settingsPath, &settingsStatus)
             .HasSection(ProfileSectionName(state_.currentProfile, false, state_.language)) &&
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
    // The first page's pictures decode on a worker while the window is set up.
    {
        const PagePictures main = PicturesOf(Page::Main);
        pictures_.Preload({QString::fromLatin1(main.normal), QString::fromLatin1(main.hover),
                           QString::fromLatin1(main.pressed), QString::fromLatin1(kKnobPicture)});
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
        ShowMessage(Q(opened.found.problem));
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

DriverHost::OpenResult CPelorixDlg::OpenMouse() {
    return host_->OpenMouse(MakeHidBackend(options_.virtualSocket), MakeDesktopPointerSettings);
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
    const bool english = state_.language.load() == Language::English;
    QString text = english ? QStringLiteral("Please plug-in【%1】USB Mouse")
                           : QStringLiteral("请插入【%1】USB鼠标");
    text = text.arg(QString::fromUtf8(kMouseName));
    const auto withProblem = [&text](const std::string& problem) {
        return problem.empty() ? text : text + QStringLiteral("\n\n") + Q(problem);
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
    reporter.onFileMissing = [&](const std::string&) {
        missing = true;
        ShowMessage(QString::fromUtf8(kMissingFileText));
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

void CPelorixDlg::BuildMainWindowShape() {
    pictures_.SetFolder(Q(SkinFolder(DataFolder())));
    const WindowShape shape =
        LoadWindowShape(Q(SkinFolder(DataFolder())) + QStringLiteral("/main_mask.jpg"),
                        Q(UserFolder()) + QLatin1Char('/') + QLatin1String(kMaskCacheFile));
    if (shape.size.isEmpty()) {
        // Without a mask the window keeps a plain rectangle of a usable size.
        maskSize_ = QSize(800, 560);
        windowRegion_ = QRegion(0, 0, maskSize_.width(), maskSize_.height());
    } else {
        maskSize_ = shape.size;
        windowRegion_ = shape.region;
    }
    paintRegion_ = windowRegion_;
    for (const SkinControlRect* r :
         {&layout_.macroNameEditRect, &layout_.eventListRect, &layout_.macroListRect}) {
        paintRegion_ = paintRegion_.xored(
            QRegion(r->region.x, r->region.y, r->region.width, r->region.height));
    }
    setFixedSize(maskSize_);
    setMask(windowRegion_);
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
                             appProfiles_->RunningApplications(), this);
    if (dialog.exec() == QDialog::Accepted && !closing_ && !appProfiles_->SetRules(dialog.rules()))
        ShowMessage(UnsavedSettingsText());
}

void CPelorixDlg::StartAppProfiles() {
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
    appProfiles_->Start();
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

void CPelorixDlg::HideToTray() {
    if (!CTrayIcon::Available()) {
        // No tray to come back from: minimise instead of hiding for good.
        showMinimized();
        return;
    }
    tray_->Add(Title(), state_.language);
    shower_->Hide();
}

void CPelorixDlg::ShowFromTray() {
    keepIconAfterShow_ = false;
    shower_->Show();
}

void CPelorixDlg::RestoreFromAnotherCopy() {
    // The icon of a hidden window stays until it is used or the program ends.
    keepIconAfterShow_ = tray_->visible();
    shower_->Show();
}

void CPelorixDlg::setVisible(bool visible) {
    // Moved after the native window exists, the window is configured while
    // still unmanaged; the X11 toolkit then reads its position from the server
    // while the window manager is still framing it and keeps that wrong
    // position (0,0) for good, as the frame's placement sends the window no
    // event: every popup placed from it lands off by the window's position.
    if (visible && !testAttribute(Qt::WA_WState_Created))
        shower_->Place();
    QWidget::setVisible(visible);
}

void CPelorixDlg::showEvent(QShowEvent* event) {
    shower_->Place();
    QWidget::showEvent(event);
    if (options_.startHidden) {
        options_.startHidden = false;
        QTimer::singleShot(0, this, &CPelorixDlg::HideToTray);
    }
}

void CPelorixDlg::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        event->ignore();
        CloseMainWindow();
        return;
    }
    event->accept();
}

void CPelorixDlg::contextMenuEvent(QContextMenuEvent* event) {
    const Language language = state_.language.load();
    std::unique_ptr<QMenu> menu = MakeWindowMenu(language, isVisible() && !isMinimized());
    auto* plx = dynamic_cast<CPlxMenu*>(menu.get());
    if (plx != nullptr && bus_)
        bus_->AddMenuEntry(*plx, language);
    if (plx != nullptr && HasFilesBeforeReset(ResetFilesIn(UserFolder(), language))) {
        plx->AddSeparatorItem();
        plx->AddCommand(UndoFactoryResetMenuText(language), kCmdUndoFactoryReset);
    }
    // The menu takes the pointer without a leave: the region under it is no longer hovered.
    ClearPointerLooks();
    const int chosen = CommandIdOf(menu->exec(event->globalPos()));
    menu.reset();
    switch (TrayCommandOf(chosen)) {
        case TrayCommand::ShowWindow:
            ShowFromTray();
            return;
        case TrayCommand::ExitDriver:
            CloseMainWindow();
            return;
        case TrayCommand::AppProfiles:
            EditAppProfiles();
            return;
        case TrayCommand::None:
            break;
    }
    if (bus_ && bus_->HandleMenuCommand(chosen))
        return;
    if (chosen == kCmdWindowMinimize) {
        showMinimized();
    } else if (chosen == kCmdUndoFactoryReset) {
        UndoFactoryReset();
    } else if (chosen == kCmdWindowAbout) {
        QMessageBox::about(
            this,
            ByLanguage(language, QStringLiteral("About Pelorix"), QStringLiteral("关于 Pelorix")),
            ByLanguage(language,
                       QStringLiteral("Pelorix Version %1\n"
                                      "Configuration tool and driver of the ZENKO Z910K."),
                       QStringLiteral("Pelorix 版本 %1\nZENKO Z910K 的配置工具和驱动程序。"))
                .arg(QString::fromLatin1(kPelorixVersion)));
    }
}

SkinKeyboard::Hooks CPelorixDlg::KeyboardHooks() {
    SkinKeyboard::Hooks hooks;
    hooks.click = [this](SkinPoint p) {
        Execute(OnPointerPress(ui_, layout_, state_, p));
        Execute(OnPointerRelease(ui_, layout_, state_, p));
        if (const FocusStop* stop = keyboard_->Current())
            AnnounceSkinChange(this, *stop);
    };
    hooks.focusMoved = [this](const FocusStop& stop) { AnnounceSkinFocus(this, stop); };
    hooks.isCurrentValue = [this](const FocusStop& stop) {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        return IsCurrentValue(stop, state_.config, state_.currentProfile.load());
    };
    hooks.childControl = [this](int i) -> QWidget* {
        if (!macroPage_)
            return nullptr;
        const std::array<QWidget*, 4> children = {macroPage_->repeatCountBox(),
                                                  macroPage_->macroNameBox(),
                                                  macroPage_->macroList(), macroPage_->eventList()};
        return children[static_cast<std::size_t>(i)];
    };
    hooks.menuKey = [this](int key) {
        if (functionMenu_.isNull()) {
            if (!ui_.functionMenuOpen || key != Qt::Key_Escape)
                return false;
            Execute({UiCommand{.kind = UiCommandKind::CloseFunctionMenu}});
            return true;
        }
        const CMenuDlg::KeyOutcome outcome = functionMenu_->KeyPress(key);
        if (outcome == CMenuDlg::KeyOutcome::CloseMenu)
            Execute({UiCommand{.kind = UiCommandKind::CloseFunctionMenu}});
        return outcome != CMenuDlg::KeyOutcome::Ignored;
    };
    return hooks;
}

bool CPelorixDlg::focusNextPrevChild(bool next) {
    return keyboard_->FocusNext(next);
}

void CPelorixDlg::keyPressEvent(QKeyEvent* event) {
    if (keyboard_->KeyPress(*event)) {
        event->accept();
        return;
    }
    // Esc and Enter never close the window; F10 would open no menu here either.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter || event->key() == Qt::Key_F10) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

FrameRef CPelorixDlg::PlanFrame() {
    FrameInputs inputs = CaptureFrameInputs(layout_, ui_, state_);
    inputs.frameWidth = maskSize_.width();
    inputs.frameHeight = maskSize_.height();
    inputs.pressCount = macroPage_ ? macroPage_->pressCount() : 0;
    inputs.releaseCount = macroPage_ ? macroPage_->releaseCount() : 0;
    return frame_.Plan(inputs);
}

void CPelorixDlg::paintEvent(QPaintEvent* event) {
    frame_.SetFont(LabelFont());
    QPainter painter(this);
    FrameRef frame = composed_ ? std::move(composed_) : PlanFrame();
    composed_.reset();
    frame_.Paint(painter, event->region(), std::move(frame));
    keyboard_->PaintRing(painter);
}

void CPelorixDlg::mouseMoveEvent(QMouseEvent* event) {
    drag_->Moved(event->globalPosition().toPoint(), event->buttons() & Qt::LeftButton);
    const QPoint p = event->position().toPoint();
    const std::vector<RepaintArea> areas = OnPointerMove(ui_, layout_, SkinPoint{p.x(), p.y()});
    if (areas.empty())
        return;
    // One synchronous repaint of what the hover change altered, so the
    // highlight follows the pointer at the cost of a few rectangles.
    frame_.SetFont(LabelFont());
    FrameRef frame = PlanFrame();
    QRegion changed;
    for (const QRect& r : frame_.Changes(frame, rect()))
        changed |= r;
    if (areas.front() == RepaintArea::PaintRegion)
        changed &= paintRegion_;
    if (changed.isEmpty())
        return;
    composed_ = std::move(frame);  // the paint below draws this very frame
    repaint(changed);
    composed_.reset();
}

void CPelorixDlg::ClearPointerLooks() {
    for (RepaintArea area : OnPointerLeave(ui_))
        update(area == RepaintArea::PaintRegion ? paintRegion_ : QRegion(rect()));
}

void CPelorixDlg::leaveEvent(QEvent* event) {
    ClearPointerLooks();
    QWidget::leaveEvent(event);
}

void CPelorixDlg::enterEvent(QEnterEvent* event) {
    // Coming back at the very point it left, the pointer sends no move.
    const QPoint p = event->position().toPoint();
    for (RepaintArea area : OnPointerMove(ui_, layout_, SkinPoint{p.x(), p.y()}))
        update(area == RepaintArea::PaintRegion ? paintRegion_ : QRegion(rect()));
    QWidget::enterEvent(event);
}

bool CPelorixDlg::event(QEvent* event) {
    // A modal dialog or a popup takes the pointer without a leave first.
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowDeactivate)
        ClearPointerLooks();
    return QWidget::event(event);
}

void CPelorixDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    keyboard_->PointerPressed();
    const QPoint p = event->position().toPoint();
    dragFrom_ = event->globalPosition().toPoint();
    Execute(OnPointerPress(ui_, layout_, state_, SkinPoint{p.x(), p.y()}));
}

void CPelorixDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    drag_->Released();
    const QPoint p = event->position().toPoint();
    Execute(OnPointerRelease(ui_, layout_, state_, SkinPoint{p.x(), p.y()}));
}

void CPelorixDlg::Execute(const std::vector<UiCommand>& commands) {
    for (const UiCommand& c : commands) {
        if (closing_)
            return;
        switch (c.kind) {
            case UiCommandKind::Repaint:
                if (c.area == RepaintArea::PaintRegion) {
                    update(paintRegion_);
                } else {
                    update();
                }
                break;
            case UiCommandKind::MoveWindowByDrag:
                // The window manager moves the window once the pointer is dragged.
                drag_->Pressed(dragFrom_);
                break;
            case UiCommandKind::ShowPage:
                ApplyPageSwitch(c.pageSwitch);
                break;
            case UiCommandKind::RevertAndHide: {
                std::lock_guard<std::mutex> guard(state_.profileLock);
                SaveDpiLevel(state_.settingsPath, ACTIVE_SNAPSHOT_SECTION, state_.config);
                LoadProfile(state_.settingsPath, ACTIVE_SNAPSHOT_SECTION, false, state_.language,
                            state_.config);
                state_.SyncMacroMode();
            }
                HideToTray();
                update();
                break;
            case UiCommandKind::Upload:
                Upload();
                break;
            case UiCommandKind::LoadProfile: {
                std::lock_guard<std::mutex> guard(state_.profileLock);
                LoadProfile(state_.settingsPath, state_.currentProfile, false, state_.language,
                            state_.config);
                state_.SyncMacroMode();
            }
                update();
                break;
            case UiCommandKind::Minimise:
                showMinimized();
                break;
            case UiCommandKind::HideToTray:
                HideToTray();
                break;
            case UiCommandKind::ImportProfile:
                ImportProfileFromFile();
                break;
            case UiCommandKind::ExportProfile:
                ExportProfileToFile();
                break;
            case UiCommandKind::OpenSupportPage:
                OpenSupportPage();
                break;
            case UiCommandKind::ImportMacros:
                macroPage_->ImportMacros();
                break;
            case UiCommandKind::ExportMacros:
                macroPage_->ExportMacros();
                break;
            case UiCommandKind::AddMacro:
                macroPage_->AddMacro();
                break;
            case UiCommandKind::DeleteMacro:
                macroPage_->DeleteMacro();
                break;
            case UiCommandKind::StartRecording:
                macroPage_->StartRecording();
                break;
            case UiCommandKind::StopRecording:
                macroPage_->StopRecording();
                break;
            case UiCommandKind::ApplyRepeatCountAndSave:
                macroPage_->ApplyRepeatCountAndSave();
                break;
            case UiCommandKind::ToggleRepeat:
                macroPage_->ToggleRepeat();
                break;
            case UiCommandKind::OpenFunctionMenu:
                OpenMenu(c);
                break;
            case UiCommandKind::CloseFunctionMenu:
                delete functionMenu_;  // its submenu goes with it
                ui_.functionMenuOpen = false;
                break;
            case UiCommandKind::RestoreFactory:
                RestoreFactorySettings();
                break;
            case UiCommandKind::SwitchLanguage:
                SwitchLanguage(c.language);
                break;
            default:
                break;
        }
    }
    // What the page changed may show on the bus (the DPI level, the lighting).
    host_->RefreshBus();
}

void CPelorixDlg::ApplyPageSwitch(const PageSwitch& change) {
    if (change.destroyChildControls)
        macroPage_->Destroy();
    if (change.startBlink)
        StartBlink();
    if (change.startLedPreview)
        StartLedPreview();
    if (change.createChildControls) {
        macroPage_->Create();
        repaint(paintRegion_);
        macroPage_->RefillMacroList();
        repaint(paintRegion_);
        return;
    }
    update();
}

void CPelorixDlg::StartLedPreview() {
    int level = 0;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        level = state_.config.dpiLevel;
    }
    ledCursor_ = BeginLedPreview(ui_, level);
    StepLed();
}

void CPelorixDlg::StepLed() {
    int level = 0;
    int appliedLed = 0;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        level = state_.config.dpiLevel;
        appliedLed = state_.config.appliedLed;
    }
    const auto delay = StepLedPreview(ui_, ledCursor_, level, appliedLed);
    if (!delay)
        return;
    update();
    ledTimer_.start(static_cast<int>(delay->count()));
}

void CPelorixDlg::ImportProfileFromFile() {
    const Language language = state_.language.load();
    const QString file =
        AskForFile(this, language,
                   {.folder = Q(UserFolder()),
                    .filter = ByLanguage(language, QStringLiteral("All Files(*.ini) (*.ini)"),
                                         QStringLiteral("所有文件(*.ini) (*.ini)")),
                    .readOnly = true});
    if (file.isEmpty())
        return;
    // Read before the lock: the executor's profile functions wait for it.
    const ProfileDocument document = ProfileDocument::Load(file.toStdString());
    // Anything but an exported profile would load as a blank one that Apply
    // then uploads and saves: say so and keep the profile as it is.
    if (!document.HasSection(ProfileSectionName(TRANSFER_SECTION, false, language))) {
        ShowMessage(NotAnExportedProfileText(language, file));
        return;
    }
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        ImportProfile(document, state_.language, state_.config);
        state_.SyncMacroMode();
    }
    update();
}

void CPelorixDlg::ExportProfileToFile() {
    const Language language = state_.language.load();
    const QString chosen =
        AskForFile(this, language,
                   {.folder = Q(UserFolder()),
                    .filter = ByLanguage(language, QStringLiteral("All Files(*.ini) (*.ini)"),
                                         QStringLiteral("所有文件(*.ini) (*.ini)")),
                    .defaultSuffix = QStringLiteral("ini"),
                    .save = true,
                    .readOnly = true});
    if (chosen.isEmpty())
        return;
    const std::string file = chosen.toStdString();
    bool saved = false;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        saved = ExportProfile(file, state_.config);
    }
    if (!saved)
        ShowMessage(CannotWriteText(language, chosen));
    update();
}

void CPelorixDlg::OpenMenu(const UiCommand& command) {
    MenuContext context;
    {
        std::lock_guard<std::mutex> guard(state_.macroLock);
        context.macroNames = MacroNamesOf(state_.macros);
    }
    functionMenu_ = OpenFunctionMenu(this, layout_, pictures_, LabelFont(), command.slot,
                                     command.needsWarning, command.region, std::move(context));
    if (functionMenu_ == nullptr)
        return;  // the left-click warning was cancelled
    ui_.functionMenuOpen = true;
    connect(functionMenu_, &CMenuDlg::functionChosen, this, [this](int slot, int code) {
        {
            std::lock_guard<std::mutex> guard(state_.profileLock);
            ApplyFunctionChoice(state_.config, slot, code);
        }
        update();
    });
    connect(functionMenu_, &CMenuDlg::closed, this, [this] { ui_.functionMenuOpen = false; });
}

void CPelorixDlg::RestoreFactorySettings() {
    // The reset acts at once; what it replaces is kept for an undo first.
    std::filesystem::path failed;
    if (!KeepFilesBeforeReset(ResetFilesIn(UserFolder(), state_.language), &failed)) {
        ShowMessage(CannotKeepBeforeResetText(state_.language, Q(failed.string())));
        return;
    }
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        RestoreFactoryProfiles(state_.settingsPath, state_.currentProfile, state_.language,
                               state_.config);
        state_.SyncMacroMode();
    }
    const Language language = state_.language.load();
    LoadMacrosReporting(DefaultMacroFilePath(SkinFolder(DataFolder()), language));
    if (ui_.page.load() == Page::Advanced) {
        RefillMacroList();
        update();
    }
    bool saved = false;
    {
        std::lock_guard<std::mutex> guard(state_.macroLock);
        saved = SaveMacroFile(MacroFilePath(UserFolder(), language), state_.macros);
    }
    if (!saved)
        Log("cannot write the macro file");
    Upload();
    ui_.statusNote = FactoryResetNoteText(language).toStdString();
    update();
}

void CPelorixDlg::UndoFactoryReset() {
    const Language language = state_.language.load();
    const PutBackResult result =
        PutBackFilesBeforeReset(ResetFilesIn(UserFolder(), language), language);
    switch (result.status) {
        case PutBackStatus::Done:
            break;
        case PutBackStatus::NothingKept:
            ShowMessage(NothingKeptBeforeResetText(language));
            return;
        case PutBackStatus::Unreadable:
            ShowMessage(CannotUndoResetReadText(language, Q(result.file.string())));
            return;
        case PutBackStatus::CannotWrite:
            ShowMessage(CannotUndoResetWriteText(language, Q(result.file.string())));
            return;
    }
    const int kept = ReadCurrentProfile(state_.settingsPath);
    if (kept >= 1 && kept <= kProfileCount)
        state_.currentProfile.store(kept);
    LoadMacrosReporting(MacroFilePath(UserFolder(), language));
    if (ui_.page.load() == Page::Advanced)
        RefillMacroList();
    Execute({UiCommand{.kind = UiCommandKind::LoadProfile, .profile = state_.currentProfile.load()},
             UiCommand{.kind = UiCommandKind::Upload}});
    ui_.statusNote = FactoryResetUndoneNoteText(language).toStdString();
    update();
}

void CPelorixDlg::SwitchLanguage(Language language) {
    state_.language = language;
    WriteLanguageSetting(state_.settingsPath, language);
    if (!LoadLayoutOrClose())
        return;
    LoadMacrosReporting(MacroFilePath(UserFolder(), language));
    if (ui_.page.load() == Page::Advanced) {
        RefillMacroList();
        update();
    }
    // The tray menu takes the language when the icon is next added; a shown icon follows now.
    if (tray_->visible())
        tray_->Add(Title(), language);
    setWindowTitle(Title());
    macroPage_->SetFont(LabelFont());
    Q_EMIT languageChanged(language);
    update();
}

void CPelorixDlg::LoadMacrosReporting(const std::string& file) {
    // The message is shown without the macro lock, which playback waits for.
    if (LoadMacroFile(file, state_.macros, state_.macroLock) != FileStatus::Ok)
        ShowMessage(QString::fromUtf8(kMissingFileText));
}

void CPelorixDlg::RefillMacroList() {
    macroPage_->RefillMacroList();
}

void CPelorixDlg::OpenSupportPage() {
    ShellLauncher* shell = host_->shell();
    if (shell == nullptr)
        return;
    std::string url = ReadProfileString(state_.settingsPath, "Init", kSupportUrlKey, 1024);
    if (url.empty())
        url = DataFolder() + "/README.md";
    shell->Open(url);
}

}  // namespace pelorix
