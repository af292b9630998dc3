#pragma once
// The main window: a borderless, skinned window painted entirely from the
// skin pictures, and a front end of the driver host (as pelorixctl run is
// another). Start-up runs in OnInitDialog, every way out through
// CloseMainWindow, except the removal of the mouse, which the host has ended
// already when the window hears of it.

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "actions/action_executor.h"
#include "actions/driver_state.h"
#include "app/driver/driver_host.h"
#include "app/window/main_frame.h"
#include "app/window/picture_cache.h"
#include "app/window/skin_keyboard.h"
#include "app/window/window_drag.h"
#include "config/app_profiles.h"
#include "skin/skin_layout.h"
#include "ui/led_preview.h"
#include "ui/pointer_input.h"
#include "ui/ui_state.h"
#include "ui/window_title.h"

namespace pelorix {

class CTrayIcon;
class WindowShower;
class CMenuDlg;
class MacroPage;
class WindowBusControl;
class EventLoopPump;

struct StartOptions {
    std::string programFolder;
    // Where the user's files and the read-only data lie; each is the program
    // folder when empty (a build tree or an unpacked archive).
    std::string userFolder;
    std::string dataFolder;
    std::string virtualSocket;  // --virtual-mouse SOCKET (or the environment)
    bool startHidden = false;
};

class CPelorixDlg : public QWidget {
    Q_OBJECT
  public:
    explicit CPelorixDlg(StartOptions options, QWidget* parent = nullptr);
    ~CPelorixDlg() override;

    // The start-up sequence. False when the program must end (no mouse, a
    // missing layout file); the close sequence has then run already.
    bool OnInitDialog();
    void CloseMainWindow();

    void HideToTray();
    void ShowFromTray();
    // Another copy asked for the window: show it in its normal size.
    void RestoreFromAnotherCopy();

    DriverState& driverState() { return state_; }
    DriverHost& host() { return *host_; }
    UiState& uiState() { return ui_; }
    const SkinLayout& layout() const { return layout_; }
    bool closing() const { return closing_; }
    SkinKeyboard& keyboard() { return *keyboard_; }
    // Null until the mouse is found.

    void RestoreFactorySettings();
    // Puts back the files the last reset replaced, then loads and uploads the
    // current profile as a profile choice does.
    void UndoFactoryReset();
    void SwitchLanguage(Language language);
    // The application profiles dialog, from the tray or the window menu.
    void EditAppProfiles();

    // For the desktop links (D-Bus, notifications): the window's own commands,
    // the executor (null without a mouse) and the links themselves (null before start-up).
    void RunCommands(const std::vector<UiCommand>& commands) { Execute(commands); }
    ActionExecutor* executor() { return host_->executor(); }
    WindowBusControl* busControl() { return bus_.get(); }
    // Placed before the first show creates the native window (see setVisible).
    void setVisible(bool visible) override;

  Q_SIGNALS:
    void languageChanged(Language language);

  public Q_SLOTS:
    void Upload();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    bool event(QEvent* event) override;

  private:
    const std::string& UserFolder() const;  // config.ini, Macro_*.dat, import/export
    const std::string& DataFolder() const;  // skins, README.md
    void Invalidate();                      // the look only (the blink); from any thread
    void OnDeviceRemoved();
    DriverHostEvents HostEvents();
    void OnUploaded(const UploadReport& report);
    // The mouse took an upload that the settings file did not.
    void ReportUnsavedSettings();
    // Why the settings file did not take a save: unreadable or unwritable.
    QString UnsavedSettingsText() const;
    void StartBlink();
    // rules: the application rules of the settings file the start read.
    void StartAppProfiles();
    void OnProfileInUse(const ProfileInUse& inUse);
    void StopWorkers();
    bool LoadLayoutOrClose();
    DriverHost::OpenResult OpenMouse();
    // Without the mouse at the start: a box that closes itself when the mouse
    // comes, or for a hidden start a quiet wait. False when the user gave up
    // (the box's button) or the program is asked to close meanwhile.
    bool WaitForMouse(FindResult last);
    void BuildMainWindowShape();
    FrameRef PlanFrame();
    QString Title() const;
    QFont LabelFont() const;
    void ShowMessage(const QString& text);
    void Execute(const std::vector<UiCommand>& commands);
    void ApplyPageSwitch(const PageSwitch& change);
    void StartLedPreview();
    void StepLed();
    // Loads the macro table from file; a missing or unreadable file is reported.
    void LoadMacrosReporting(const std::string& file);
    void ImportProfileFromFile();
    void ExportProfileToFile();
    void OpenSupportPage();
    void RefillMacroList();
    void OpenMenu(const UiCommand& command);
    void ClearPointerLooks();
    SkinKeyboard::Hooks KeyboardHooks();

    StartOptions options_;
    std::unique_ptr<DriverHost> host_;
    std::unique_ptr<EventLoopPump> loopPump_;  // the host's bus and watches, from Qt's loop
    DriverState& state_;                       // the host's
    UiState ui_;
    SkinLayout layout_;
    PictureCache pictures_;
    bool hoverPreloaded_ = false;  // the hover picture asked for after the first frame
    QFont labelFontLatin_;
    QFont labelFontChinese_;
    QRegion windowRegion_;
    QRegion paintRegion_;
    QSize maskSize_;
    MainFrame frame_;  // after pictures_, which it draws from
    // A hover's frame, composed to find what changed, for the repaint it causes.
    FrameRef composed_;  // planned by a hover move for its own repaint
    QTimer ledTimer_;
    LedPreviewCursor ledCursor_;

    // The blink runs on a thread of its own; its sleeps end early when the window closes.
    std::thread blinkThread_;
    std::mutex blinkMutex_;
    std::condition_variable blinkWake_;
    std::atomic<bool> ending_{false};

    CTrayIcon* tray_ = nullptr;
    WindowShower* shower_ = nullptr;
    bool keepIconAfterShow_ = false;  // a restore by another copy
    QPointer<CMenuDlg> functionMenu_;
    std::unique_ptr<MacroPage> macroPage_;
    std::unique_ptr<SkinKeyboard> keyboard_;
    std::unique_ptr<WindowDrag> drag_;
    QPoint dragFrom_;  // the last press, in screen pixels
    std::unique_ptr<WindowBusControl> bus_;
    bool closing_ = false;
    // The start told of an unreadable settings file; its first failed save is not told again.
    bool unreadableSettingsShown_ = false;
};

}  // namespace pelorix
