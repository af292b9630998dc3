#pragma once
// A second copy posts this (registered under kRestoreMessageName) to the
// first copy's window, found by its class, to bring it back.
inline constexpr const wchar_t* kMainWindowClass = L"PelorixMainWindow";
inline constexpr const wchar_t* kRestoreMessageName = L"Pelorix.RestoreWindow";

// The skinned main window on Windows: a popup shaped by the skin's mask that
// paints the frame composer's steps through an off-screen surface. Pointer
// input, page changes and the menus' rules come from ui/; this class only
// turns window messages into those calls and carries out their commands.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions/driver_state.h"
#include "app/win32/gdi_painter.h"
#include "app/win32/macro_page.h"
#include "app/win32/menu_window.h"
#include "app/win32/tray_icon.h"
#include "skin/frame_composer.h"
#include "skin/skin_layout.h"
#include "ui/led_preview.h"
#include "ui/pointer_input.h"
#include "ui/skin_keys.h"
#include "ui/status_blink.h"
#include "ui/ui_state.h"

namespace pelorix {

// Posted to the window from any thread: an upload took the status blink.
inline constexpr UINT kStartBlinkMessage = WM_APP + 10;

struct MainWindowHooks {
    // Apply: the configuration in state goes to the mouse. Required.
    std::function<void()> upload;
    // The window was asked to close (the hide button or the close message).
    std::function<void()> closing;
};

class MainWindow : private SkinKeysView {
  public:
    // userFolder holds the macro files, skinFolder the layouts and pictures.
    MainWindow(DriverState& state, std::string userFolder, std::string skinFolder,
               MainWindowHooks hooks);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Loads the layout of the state's language and the shape, and creates
    // the window, shown or not. False with a reason in problem.
    bool Create(HINSTANCE instance, bool show, std::string* problem);
    HWND hwnd() const { return hwnd_; }

    // Each paint also writes its frame to path (a BMP) and its steps beside
    // it (path + ".steps"), each replaced whole: for comparing this
    // painter's pictures with another's.
    void SaveFramesTo(std::wstring path) { saveFrames_ = std::move(path); }

    // Hides the window, leaving the notification-area icon to bring it back.
    void HideToTray();
    // A second copy asked for the window: shown again; the icon of a hidden
    // window stays until it is used or the program ends.
    void RestoreFromAnotherCopy();
    // The driver's state changed: what it shows is repainted.
    void Refresh() { RepaintChanged(); }
    // The status line's blink, whose blinkThreadRunning the caller has
    // taken (HandshakeState::TryStartBlink), on a timer of this thread.
    void StartBlink();
    // The program ends: the icon goes with it.
    void RemoveTrayIcon();
    // Before a message is dispatched: Tab and Ctrl+Tab pressed in one of the
    // advanced page's controls move the focus as in the window itself. True
    // when the key was taken.
    bool PreTranslate(const MSG& msg);

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    std::vector<DrawStep> Compose();
    // Invalidates only the rectangles whose steps changed since the last paint.
    void RepaintChanged();
    void Paint();
    void SaveFrame(const std::vector<DrawStep>& steps);
    void Execute(const std::vector<UiCommand>& commands);
    void OpenMenu(const UiCommand& command);
    void CloseMenu();
    void ApplyPageSwitch(const PageSwitch& change);
    void ImportProfileFromFile();
    void ExportProfileToFile();
    void SwitchLanguage(Language language);
    void ShowAgain();
    void StepBlink();
    // The lighting page's colour preview, on a timer of this thread.
    void StartLedPreview();
    void StepLed();
    void RestoreFactorySettings();
    void UndoFactoryReset();
    // The window's own menu at a right click (screen point).
    void ShowWindowMenu(POINT at);
    void LoadMacros(const std::string& file);
    // A key pressed in the window (ui/skin_keys.h); false for one it leaves alone.
    bool KeyDown(WPARAM virtualKey);

    // SkinKeysView
    void Click(SkinPoint point) override;
    int FocusedChildControl() override;
    void TakeFocus(const FocusStop& stop) override;
    bool PassToMenu(MenuKey key) override;
    bool IsCurrentValue(const FocusStop& stop) override;
    void Repaint(const SkinRegion& area) override;
    void RepaintAll() override { InvalidateRect(hwnd_, nullptr, FALSE); }

    DriverState& state_;
    std::string userFolder_;
    std::string skinFolder_;
    MainWindowHooks hooks_;
    SkinLayout layout_{};
    UiState ui_;
    GdiPictures pictures_;
    LabelFonts fonts_;
    FrameBuffer frame_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    HWND hwnd_ = nullptr;
    UINT restoreMessage_ = RegisterWindowMessageW(kRestoreMessageName);
    bool tracking_ = false;  // a WM_MOUSELEAVE is asked for
    std::vector<DrawStep> painted_;
    std::wstring saveFrames_;
    FunctionMenuShared menuShared_;
    std::unique_ptr<FunctionMenuWindow> menu_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<MacroPage> macroPage_;
    SkinKeys keys_{layout_, ui_, *this};
    BlinkCursor blinkCursor_;
    LedPreviewCursor ledCursor_;
};

}  // namespace pelorix
