/*
 * Runs the main window: builds its shape from the mask picture, shows and hides it, paints it and
 * carries out the commands that pointer, keys and tray lead to. Execute takes those commands in
 * order and changes ui_ or the host's DriverState; a repaint request then brings paintEvent, which
 * draws a planned frame of both. The configuration is read and written under profileLock and the
 * macros under macroLock, with each lock released before anything that may wait for the user.
 * BuildMainWindowShape has to run before the first paint, as the frame takes its size from the
 * mask.
 */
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
#include "app/window/event_loop_pump.h"
#include "app/window/file_dialogs.h"
#include "app/window/macro_page.h"
#include "app/window/menu_dlg.h"
#include "app/window/pelorix_dlg_parts.h"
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
#include "skin/frame_composer.h"
#include "ui/frame_capture.h"
#include "ui/function_menu.h"
#include "ui/led_preview.h"
#include "ui/pointer_input.h"
#include "ui/status_blink.h"

#include <QMouseEvent>
#include <QStyleHints>
#include <QWindow>

namespace pelorix {

using dlg::Q;

// The order of the members matters: state_ refers into the object host_ owns, so host_ is declared
// first. HostEvents() is called before the members declared after host_ exist, so it may only
// build callbacks and not touch ui_, layout_ or the pictures.
CPelorixDlg::CPelorixDlg(StartOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      options_(std::move(options)),
      host_(std::make_unique<DriverHost>(kDriverWindow, HostEvents())),
      state_(host_->state()),
      frame_(pictures_) {
    loopPump_ = std::make_unique<EventLoopPump>(host_->loop());
    setAttribute(Qt::WA_OpaquePaintEvent);  // every paint covers the whole window
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    // Keys must arrive here even while a function menu is open, because the menu takes no focus
    // and relies on its owner to pass them on.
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
    // bus_ is still null at this point. The callbacks look at it each time they run, so the menu
    // gains the bus entries once the bus exists; until then the second one answers false.
    tray_->SetExtension({[this](CPlxMenu& menu, Language language) {
                             if (bus_)
                                 bus_->AddMenuEntry(menu, language);
                         },
                         [this](int id) { return bus_ && bus_->HandleMenuCommand(id); }});

    // Single shot because the steps of the preview differ in length: StepLed starts the timer
    // again with the delay of the next step.
    ledTimer_.setSingleShot(true);
    connect(&ledTimer_, &QTimer::timeout, this, &CPelorixDlg::StepLed);
    labelFontLatin_.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                                 QStringLiteral("Liberation Mono"), QStringLiteral("monospace")});
    // Sizes are in pixels, not points, so that the labels keep their size against the skin
    // pictures whatever the screen's resolution.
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
    // Has to happen while the members still exist: destroying a std::thread that is still joinable
    // ends the program.
    StopWorkers();
}

QString CPelorixDlg::Title() const {
    // Read afresh on each call, so a language switch shows the next time the title is asked for.
    // Any language but English gets the Chinese title, and LabelFont chooses the same way.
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
    // exec() runs an event loop of its own, so timers and paints go on while the box is open.
    // Don't call this with profileLock held: StepLed, run by its timer, would wait for the lock on
    // this same thread and never get it.
    box.exec();
}

void CPelorixDlg::Invalidate() {
    // Queued, so update() runs in the window's own thread whichever thread asked; a widget must
    // not be touched from another one.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

const std::string& CPelorixDlg::UserFolder() const {
    return options_.userFolder.empty() ? options_.programFolder : options_.userFolder;
}

const std::string& CPelorixDlg::DataFolder() const {
    return options_.dataFolder.empty() ? options_.programFolder : options_.dataFolder;
}

void CPelorixDlg::BuildMainWindowShape() {
    pictures_.SetFolder(Q(SkinFolder(DataFolder())));
    // The mask picture comes from the data folder, but its cache file goes to the user's folder,
    // as the data may be read-only.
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
        // xored keeps what lies in just one of the two regions. A rectangle wholly inside the
        // window is therefore cut out, leaving a hole for the child control; one that reached
        // outside the window, or overlapped another, would add area instead. layout_ must be
        // loaded by now.
        paintRegion_ = paintRegion_.xored(
            QRegion(r->region.x, r->region.y, r->region.width, r->region.height));
    }
    setFixedSize(maskSize_);
    setMask(windowRegion_);
}

void CPelorixDlg::HideToTray() {
    if (!CTrayIcon::Available()) {
        // No tray to come back from: minimise instead of hiding for good.
        showMinimized();
        return;
    }
    // The icon is added before the window goes, so there is a way back at every moment.
    tray_->Add(Title(), state_.language);
    shower_->Hide();
}

void CPelorixDlg::ShowFromTray() {
    // Set before Show(), because the handler of the shown signal reads it to decide whether the
    // icon goes.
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
        // Cleared first so that only the first show hides the window again. The hiding waits for
        // the event loop, when this show event has been dealt with.
        options_.startHidden = false;
        QTimer::singleShot(0, this, &CPelorixDlg::HideToTray);
    }
}

void CPelorixDlg::closeEvent(QCloseEvent* event) {
    // A close request from outside is refused and turned into the full close sequence; only with
    // closing_ set is the event let through.
    if (!closing_) {
        event->ignore();
        CloseMainWindow();
        return;
    }
    event->accept();
}

FrameRef CPelorixDlg::PlanFrame() {
    FrameInputs inputs = CaptureFrameInputs(layout_, ui_, state_);
    inputs.frameWidth = maskSize_.width();
    inputs.frameHeight = maskSize_.height();
    // Before the macro page exists both counts are shown as 0.
    inputs.pressCount = macroPage_ ? macroPage_->pressCount() : 0;
    inputs.releaseCount = macroPage_ ? macroPage_->releaseCount() : 0;
    return frame_.Plan(inputs);
}

void CPelorixDlg::paintEvent(QPaintEvent* event) {
    frame_.SetFont(LabelFont());
    QPainter painter(this);
    // A hover move may have left a frame already composed for this repaint; it is used once and
    // then dropped, so the next paint plans from the current state.
    FrameRef frame = composed_ ? std::move(composed_) : PlanFrame();
    composed_.reset();
    frame_.Paint(painter, event->region(), std::move(frame));
    // Drawn after the frame, which would otherwise cover it.
    keyboard_->PaintRing(painter);
    if (!hoverPreloaded_) {
        hoverPreloaded_ = true;
        pictures_.Preload({QString::fromLatin1(PicturesOf(Page::Main).hover)});
    }
}

void CPelorixDlg::Execute(const std::vector<UiCommand>& commands) {
    for (const UiCommand& c : commands) {
        // Checked before each command, since an earlier one may have opened a dialog or ended the
        // program; the rest of the list is then dropped, and the bus refresh too.
        if (closing_)
            return;
        // The macro page's commands are its own.
        if (macroPage_ != nullptr && macroPage_->Run(c.kind))
            continue;
        switch (c.kind) {
            case UiCommandKind::Repaint:
                if (c.area == RepaintArea::PaintRegion) {
                    // Leaves out the rectangles of the macro page's name field and two lists.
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
                state_.dpiLevelSaver.Flush();  // no older file replaces this one after
                // The DPI level is written to the snapshot before the snapshot is read back, so
                // the load drops the other unsaved changes but not the level in use. All of it
                // happens under one hold of the lock, which ends before the window is hidden.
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
                state_.dpiLevelSaver.Flush();  // the file holds the mouse's last DPI step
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
            case UiCommandKind::OpenFunctionMenu:
                OpenMenu(c);
                break;
            case UiCommandKind::CloseFunctionMenu:
                delete functionMenu_;  // its submenu goes with it
                // The menu's closed signal clears this as well; doing it here also covers the case
                // where no menu was left to delete.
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
    // Destroying comes before creating, so one switch can do both. Either flag requires macroPage_
    // to exist.
    if (change.destroyChildControls)
        macroPage_->Destroy();
    if (change.startBlink)
        StartBlink();
    if (change.startLedPreview)
        StartLedPreview();
    if (change.createChildControls) {
        macroPage_->Create();
        // repaint() paints at once, where update() would wait for the event loop: the new page is
        // on the screen before the macro list is filled, and is painted again afterwards.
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
        // The lock covers only the copy. StepLed takes the same mutex, which is not recursive, so
        // calling it inside this block would hang.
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
    // Gives the time until the next step, or nothing when the preview is over, which ends the
    // chain because the timer is not started again. A delay with a count of 200 brings the next
    // step after 200 ms. Starting a timer that is still running restarts it, so a second preview
    // does not add a second chain.
    const auto delay = StepLedPreview(ui_, ledCursor_, level, appliedLed);
    if (!delay)
        return;
    update();
    ledTimer_.start(static_cast<int>(delay->count()));
}

void CPelorixDlg::OpenMenu(const UiCommand& command) {
    MenuContext context;
    {
        // The names are copied and the lock released before the menu opens, as the warning ahead
        // of it may keep the user waiting.
        std::lock_guard<std::mutex> guard(state_.macroLock);
        context.macroNames = MacroNamesOf(state_.macros);
    }
    functionMenu_ = OpenFunctionMenu(this, layout_, pictures_, LabelFont(), command.slot,
                                     command.needsWarning, command.region, std::move(context));
    if (functionMenu_ == nullptr)
        return;  // the left-click warning was cancelled
    ui_.functionMenuOpen = true;
    // The choice changes the configuration in memory only, under the lock, and repaints. The
    // handler must leave the menu alone, since the menu closes itself afterwards.
    connect(functionMenu_, &CMenuDlg::functionChosen, this, [this](int slot, int code) {
        {
            std::lock_guard<std::mutex> guard(state_.profileLock);
            ApplyFunctionChoice(state_.config, slot, code);
        }
        update();
    });
    // Keeps the flag true to the menu's life even when it goes without a CloseFunctionMenu
    // command, for example after a choice.
    connect(functionMenu_, &CMenuDlg::closed, this, [this] { ui_.functionMenuOpen = false; });
}

void CPelorixDlg::RefillMacroList() {
    // To be called only once the macro page exists.
    macroPage_->RefillMacroList();
}

}  // namespace pelorix
