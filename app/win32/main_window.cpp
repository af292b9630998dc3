/*
 * Runs one skinned popup window on a single thread. Messages enter at Proc and reach Handle, where
 * presses and releases yield command lists that Execute carries out. Those change state_ and ui_;
 * RepaintChanged composes a new list of draw steps, invalidates where it differs from painted_,
 * and Paint draws the damaged part into frame_ and stores its list as painted_. Timers step the
 * status blink and the lighting preview the same way. state_.config is used under profileLock, the
 * macro list under macroLock. Create has to succeed before the other work, since much of it uses
 * hwnd_, tray_ and macroPage_ untested.
 */
#include "app/win32/main_window.h"

#include <windowsx.h>

#include <mutex>

#include "app/win32/file_dialog.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
#include "macros/macro_file.h"
#include "skin/frame_diff.h"
#include "skin/step_list_text.h"
#include "ui/factory_reset_flow.h"
#include "ui/frame_capture.h"
#include "ui/language_switch.h"
#include "ui/page_texts.h"
#include "ui/tray_menu_texts.h"
#include "ui/window_title.h"

namespace pelorix {

namespace {

const wchar_t* const kMainClass = kMainWindowClass;

// The window's timers.
constexpr UINT_PTR kBlinkTimer = 1;
constexpr UINT_PTR kLedTimer = 2;

// Writes to path + ".part" and then renames that over path, so a reader opening path finds the old
// contents or the new ones, not a half-written file. False when the file cannot be created,
// written or moved into place.
bool WriteWhole(const std::wstring& path, const std::string& bytes) {
    const std::wstring temporary = path + L".part";
    HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0;
    // Closed before the move: the handle was opened with no sharing, so renaming the file while it
    // is open would fail.
    CloseHandle(out);
    return ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The ring along path, as the Linux window draws it: Qt's dotted line, dots
// one pen width long and gaps two.
void DrawFocusRing(HDC dc, const SkinRegion& path) {
    const LOGBRUSH colour{
        BS_SOLID, RGB(kFocusRingColour.red, kFocusRingColour.green, kFocusRingColour.blue), 0};
    // Dash and gap lengths in turn, counted in pixels rather than pen widths: a width of 2 would
    // give dots of 2 and gaps of 4.
    const DWORD dots[] = {kFocusRingWidth, 2 * kFocusRingWidth};
    // Flat caps keep each dot at its given length. Round or square caps would lengthen it by half
    // a pen width at both ends and eat into the gaps.
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER,
                            kFocusRingWidth, &colour, 2, dots);
    if (pen == nullptr)
        return;
    HGDIOBJ before = SelectObject(dc, pen);
    // Polyline does not close a figure, so the first corner is repeated as the fifth point to draw
    // the left side.
    const POINT corners[] = {{path.x, path.y},
                             {path.x + path.width, path.y},
                             {path.x + path.width, path.y + path.height},
                             {path.x, path.y + path.height},
                             {path.x, path.y}};
    Polyline(dc, corners, 5);
    // The pen must leave the device context before it is deleted; GDI does not delete a pen that
    // is still selected.
    SelectObject(dc, before);
    DeleteObject(pen);
}

}  // namespace

// Only stores what it is given; everything that can fail waits for Create. skinFolder is copied
// rather than moved because pictures_, initialised after skinFolder_, reads the same parameter.
MainWindow::MainWindow(DriverState& state, std::string userFolder, std::string skinFolder,
                       MainWindowHooks hooks)
    : state_(state),
      userFolder_(std::move(userFolder)),
      skinFolder_(skinFolder),
      hooks_(std::move(hooks)),
      pictures_(skinFolder) {}

// The menu and the macro page were built on this window's handle, so they go while it still
// exists. Clearing the user data then makes Proc send the messages raised by DestroyWindow to the
// default procedure, not to an object that is being torn down.
MainWindow::~MainWindow() {
    menu_.reset();
    macroPage_.reset();
    if (hwnd_ != nullptr) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

// The steps build on each other: the mask gives the window its size, and the macro page and the
// tray icon need the window's handle. problem is written without a test on each failure, so it
// must not be null.
bool MainWindow::Create(HINSTANCE instance, bool show, std::string* problem) {
    std::string missing;
    LayoutReporter reporter;
    reporter.onFileMissing = [&](const std::string& path) { missing = path; };
    if (!LoadSkinLayout(skinFolder_, state_.language.load(), layout_, reporter)) {
        *problem = "cannot read the skin layout " + missing;
        return false;
    }
    const GdiPicture& mask = pictures_.Get("main_mask.jpg");
    if (mask.bitmap == nullptr) {
        *problem = "cannot read the window's shape " + skinFolder_ + "/main_mask.jpg";
        return false;
    }
    // The mask picture sets the window's size, so the region made from it further down fits
    // without scaling. Compose hands the same size to the frame.
    width_ = mask.width;
    height_ = mask.height;

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &MainWindow::Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = kMainClass;
    RegisterClassExW(&wc);

    // Centred on the monitor of the pointer, wholly on it.
    POINT pointer{0, 0};
    GetCursorPos(&pointer);
    const PlaceRect area = WorkAreaAt(pointer);
    // Half of the space left over goes on each side: on a work area 1920 wide starting at x = 0, a
    // mask 800 wide is placed at x = 560.
    const PlaceRect at =
        KeptInside(PlaceRect{area.x + (area.width - width_) / 2,
                             area.y + (area.height - height_) / 2, width_, height_},
                   area);
    // The advanced page's controls are children; the frame is painted around them.
    hwnd_ = CreateWindowExW(WS_EX_APPWINDOW, kMainClass,
                            Wide(WindowTitleOf(state_.language.load())).c_str(),
                            WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, at.x, at.y,
                            width_, height_, nullptr, nullptr, instance, this);
    if (hwnd_ == nullptr) {
        *problem = "cannot create the window";
        return false;
    }
    // Made after the window because it takes the handle. Messages sent while CreateWindowExW is
    // still running therefore meet a null macroPage_, which is why Handle and Compose test it.
    macroPage_ = std::make_unique<MacroPage>(hwnd_, state_, ui_, layout_, fonts_, userFolder_,
                                             [this] { RepaintChanged(); });
    macroPage_->OnMacrosLoaded();
    // Once SetWindowRgn succeeds the system owns the region and it must not be deleted here; only
    // when the call fails is it still ours to free.
    HRGN shape = ToRegion(MaskRegionOfPicture(mask));
    if (shape != nullptr && SetWindowRgn(hwnd_, shape, FALSE) == 0)
        DeleteObject(shape);
    // The first action brings the window back and takes the icon away. The second posts WM_CLOSE
    // instead of calling the hook, so closing starts from the message loop after the icon's own
    // handler has returned.
    tray_ = std::make_unique<TrayIcon>(
        hwnd_, TrayIcon::Actions{[this] {
                                     ShowAgain();
                                     tray_->Remove();
                                 },
                                 [this] { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }});
    if (show) {
        ShowWindow(hwnd_, SW_SHOW);
        // Paints at once instead of waiting for the queue to run empty.
        UpdateWindow(hwnd_);
    } else {
        HideToTray();
    }
    return true;
}

// The icon goes up before the window disappears, so there is no moment without a way back. Needs
// tray_, which Create makes last.
void MainWindow::HideToTray() {
    tray_->Show(WindowTitleOf(state_.language.load()), state_.language.load(), false);
    ShowWindow(hwnd_, SW_HIDE);
}

// A minimised window has to be restored first: SW_SHOW alone would leave it minimised.
void MainWindow::ShowAgain() {
    if (IsIconic(hwnd_))
        ShowWindow(hwnd_, SW_RESTORE);
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
}

void MainWindow::RestoreFromAnotherCopy() {
    ShowAgain();
}

void MainWindow::RemoveTrayIcon() {
    if (tray_ != nullptr)
        tray_->Remove();
}

// CreateWindowExW passes the object along as its creation parameter. WM_NCCREATE stores it with
// the window, and later messages fetch it from there. A message that comes before it is stored, or
// after the destructor cleared it, gets the default handling.
LRESULT CALLBACK MainWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    // CreateWindowExW has not returned yet when the first messages arrive, so hwnd_ is filled here
    // for the handlers that use it during creation.
    if (self->hwnd_ == nullptr)
        self->hwnd_ = hwnd;
    return self->Handle(message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // Means something only for the mouse messages that use it. The macros keep the sign: a low
    // word of 0xFFFF reads as -1, not 65535, as needed for points left of or above the origin.
    const SkinPoint at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // every paint covers what it repaints
        case WM_PAINT:
            Paint();
            return 0;
        case WM_MOUSEMOVE: {
            // A leave request is used up once WM_MOUSELEAVE has been delivered. The flag saves
            // asking again on every move, and the leave handler clears it so that the next entry
            // asks anew.
            if (!tracking_) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd_, 0};
                tracking_ = TrackMouseEvent(&track) != 0;
            }
            // The commands are not executed here; a non-empty list only says that something
            // visible changed.
            if (!OnPointerMove(ui_, layout_, at).empty())
                RepaintChanged();
            return 0;
        }
        case WM_MOUSELEAVE:
            tracking_ = false;
            if (!OnPointerLeave(ui_).empty())
                RepaintChanged();
            return 0;
        case WM_LBUTTONDOWN:
            keys_.PointerPressed();
            Execute(OnPointerPress(ui_, layout_, state_, at));
            return 0;
        case WM_LBUTTONUP:
            Execute(OnPointerRelease(ui_, layout_, state_, at));
            return 0;
        case WM_KEYDOWN:
            if (KeyDown(wParam))
                return 0;
            return DefWindowProcW(hwnd_, message, wParam, lParam);
        case WM_COMMAND:
            if (macroPage_ != nullptr && macroPage_->OnCommand(wParam, lParam))
                return 0;
            return DefWindowProcW(hwnd_, message, wParam, lParam);
        case WM_MEASUREITEM:
            if (macroPage_ != nullptr &&
                macroPage_->MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)))
                return TRUE;
            return DefWindowProcW(hwnd_, message, wParam, lParam);
        case WM_DRAWITEM:
            if (macroPage_ != nullptr &&
                macroPage_->DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
                return TRUE;
            return DefWindowProcW(hwnd_, message, wParam, lParam);
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSTATIC:
            if (macroPage_ != nullptr) {
                // The system fills the control's background with the returned brush. Without one,
                // the default colours apply.
                if (HBRUSH brush = macroPage_->ControlColours(reinterpret_cast<HDC>(wParam),
                                                              reinterpret_cast<HWND>(lParam)))
                    return reinterpret_cast<LRESULT>(brush);
            }
            return DefWindowProcW(hwnd_, message, wParam, lParam);
        case WM_CONTEXTMENU: {
            POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (point.x == -1 && point.y == -1) {  // Shift+F10 or the menu key
                // A request from the keyboard carries no pointer position, so the menu opens at
                // the top left corner of the client area.
                point = POINT{0, 0};
                ClientToScreen(hwnd_, &point);
            }
            ShowWindowMenu(point);
            return 0;
        }
        case WM_TIMER:
            if (wParam == kBlinkTimer)
                StepBlink();
            else if (wParam == kLedTimer)
                StepLed();
            return 0;
        case kStartBlinkMessage:
            StartBlink();
            return 0;
        // CloseMenu does not repaint by itself, so the repaint follows here.
        case kCloseMenuMessage:
            CloseMenu();
            RepaintChanged();
            return 0;
        case kTrayMessage:
            tray_->Handle(wParam, lParam);
            return 0;
        // Not passed on to the default procedure, which would destroy the window at once. Whether
        // and when the window goes is left to the hook; without a hook the request has no effect.
        case WM_CLOSE:
            if (hooks_.closing)
                hooks_.closing();
            return 0;
        // A zero wParam means that the session is not ending after all, and nothing is closed.
        case WM_ENDSESSION:
            // Logoff or shutdown: the closing sequence runs before this returns.
            if (wParam != 0 && hooks_.closing)
                hooks_.closing();
            return 0;
        case WM_DESTROY:
            hwnd_ = nullptr;
            return 0;
        default:
            // The number of a registered message is known only at run time, so it cannot be a case
            // label and is compared here.
            if (message == restoreMessage_) {
                RestoreFromAnotherCopy();
                return 0;
            }
            if (tray_ != nullptr && tray_->IsTaskbarCreated(message)) {
                tray_->Readd();
                return 0;
            }
            return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

// The one source of step lists for both RepaintChanged and Paint, so that the difference between
// two lists reflects a change of state and not a different way of building them.
std::vector<DrawStep> MainWindow::Compose() {
    FrameInputs in = CaptureFrameInputs(layout_, ui_, state_);
    in.frameWidth = width_;
    in.frameHeight = height_;
    if (macroPage_ != nullptr) {
        in.pressCount = macroPage_->pressCount();
        in.releaseCount = macroPage_->releaseCount();
    }
    return ComposeMainFrame(in);
}

// Removed steps are measured from the old list and added ones from the new, so a label that moved
// invalidates both its old place and its new one. painted_ is left alone: until Paint runs,
// further calls still compare with what was last painted, and their rectangles add up.
void MainWindow::RepaintChanged() {
    const std::vector<DrawStep> next = Compose();
    if (painted_.empty()) {
        InvalidateRect(hwnd_, nullptr, FALSE);
        return;
    }
    const StepDiff diff = ChangedSteps(painted_, next);
    HDC dc = frame_.dc();
    const Language language = state_.language.load();
    for (const std::size_t i : diff.removed) {
        const RECT r = BoundsOf(dc, painted_[i], fonts_, language);
        InvalidateRect(hwnd_, &r, FALSE);
    }
    for (const std::size_t i : diff.added) {
        const RECT r = BoundsOf(dc, next[i], fonts_, language);
        InvalidateRect(hwnd_, &r, FALSE);
    }
}

// Draws the state as it is now, not as it was when the area was invalidated. BeginPaint and
// EndPaint run even if the surface cannot be had; without them the area would stay invalid and
// WM_PAINT would keep coming.
void MainWindow::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    std::vector<DrawStep> steps = Compose();
    if (frame_.Resize(dc, width_, height_)) {
        HDC memory = frame_.dc();
        // Only the damaged part is drawn again; the rest of the surface
        // still holds the last frame.
        SaveDC(memory);
        // The save and restore around the drawing lift this clip again. Otherwise clips would pile
        // up on the lasting surface: after damage at x 10 to 50, a later paint at x 100 to 120
        // would be left with an empty clip.
        IntersectClipRect(memory, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right,
                          ps.rcPaint.bottom);
        // The damaged part is cleared first, so that nothing of the last frame shows where the
        // steps draw nothing.
        PatBlt(memory, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, BLACKNESS);
        ExecuteSteps(memory, steps, pictures_, fonts_, state_.language.load());
        // Drawn last, over the steps. The ring is not a step itself, so RepaintChanged cannot
        // notice that it moved; its area has to be invalidated separately, through Repaint or
        // RepaintAll.
        if (const std::optional<SkinRegion> ring = keys_.Ring())
            DrawFocusRing(memory, FocusRingPath(*ring));
        RestoreDC(memory, -1);
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, memory, ps.rcPaint.left, ps.rcPaint.top,
               SRCCOPY);
    }
    EndPaint(hwnd_, &ps);
    if (!saveFrames_.empty())
        SaveFrame(steps);
    // Moved only now, because SaveFrame still reads the list. From here on it is what
    // RepaintChanged compares with.
    painted_ = std::move(steps);
}

// Saves the whole surface, not just the part drawn last. Both files are written under another name
// and then moved, so each one appears complete.
void MainWindow::SaveFrame(const std::vector<DrawStep>& steps) {
    // Steps first: a reader waiting for the picture then finds both.
    WriteWhole(saveFrames_ + L".steps", FormatSteps(steps));
    const std::wstring temporary = saveFrames_ + L".tmp.bmp";
    if (frame_.SaveBmp(temporary))
        MoveFileExW(temporary.c_str(), saveFrames_.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Runs the commands in the order given. The macro page is offered each one first, and what it
// takes does not reach the switch.
void MainWindow::Execute(const std::vector<UiCommand>& commands) {
    for (const UiCommand& c : commands) {
        // The macro page's commands are its own.
        if (macroPage_ != nullptr && macroPage_->Run(c.kind))
            continue;
        switch (c.kind) {
            case UiCommandKind::Repaint:
                RepaintChanged();
                break;
            case UiCommandKind::MoveWindowByDrag:
                // The system moves the window while the button stays down.
                ReleaseCapture();
                // This starts the system's own move loop, which needs the capture to be free. The
                // call returns only when the drag is over, so any commands after this one wait
                // until then.
                SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
                break;
            case UiCommandKind::ShowPage:
                ApplyPageSwitch(c.pageSwitch);
                break;
            case UiCommandKind::ImportProfile:
                ImportProfileFromFile();
                break;
            case UiCommandKind::ExportProfile:
                ExportProfileToFile();
                break;
            case UiCommandKind::RevertAndHide: {
                std::lock_guard<std::mutex> guard(state_.profileLock);
                // The level is saved into the snapshot section before that section is loaded back.
                // The other way round, the load would first overwrite state_.config and the level
                // chosen since would be lost.
                SaveDpiLevel(state_.settingsPath, ACTIVE_SNAPSHOT_SECTION, state_.config);
                LoadProfile(state_.settingsPath, ACTIVE_SNAPSHOT_SECTION, false, state_.language,
                            state_.config);
                state_.SyncMacroMode();
            }
                // Outside the braces above, so the profile lock is already released while the
                // window is hidden and the icon shown.
                HideToTray();
                InvalidateRect(hwnd_, nullptr, FALSE);
                break;
            case UiCommandKind::Upload:
                // Called with no lock held here and without a test, since this hook is required;
                // only closing may be left empty.
                hooks_.upload();
                RepaintChanged();
                break;
            case UiCommandKind::LoadProfile: {
                // The macro mode is brought into line under the same lock as the load, so no other
                // holder of the lock sees the new profile with the mode of the old one.
                std::lock_guard<std::mutex> guard(state_.profileLock);
                LoadProfile(state_.settingsPath, state_.currentProfile, false, state_.language,
                            state_.config);
                state_.SyncMacroMode();
            }
                InvalidateRect(hwnd_, nullptr, FALSE);
                break;
            case UiCommandKind::Minimise:
                ShowWindow(hwnd_, SW_MINIMIZE);
                break;
            case UiCommandKind::HideToTray:
                HideToTray();
                break;
            case UiCommandKind::OpenFunctionMenu:
                OpenMenu(c);
                break;
            case UiCommandKind::CloseFunctionMenu:
                CloseMenu();
                break;
            case UiCommandKind::SwitchLanguage:
                SwitchLanguage(c.language);
                break;
            case UiCommandKind::RestoreFactory:
                RestoreFactorySettings();
                break;
            default:
                break;
        }
    }
}

// Old controls go before anything else and new ones come last; the list can be refilled only once
// Create has made its control. StartBlink and StartLedPreview each take their first step at once,
// so their state is ready before the whole window is painted.
void MainWindow::ApplyPageSwitch(const PageSwitch& change) {
    if (change.destroyChildControls)
        macroPage_->Destroy();
    if (change.startBlink)
        StartBlink();
    if (change.startLedPreview)
        StartLedPreview();
    InvalidateRect(hwnd_, nullptr, FALSE);
    if (change.createChildControls) {
        macroPage_->Create();
        macroPage_->RefillMacroList();
    }
}

// An empty name means that no file was chosen, and nothing happens. A file that is not an exported
// profile is refused before state_ is touched. The language is read once, so the dialog and the
// message agree.
void MainWindow::ImportProfileFromFile() {
    const Language language = state_.language.load();
    const std::string file =
        AskForFile(hwnd_, FileRequestOf(FileKind::ProfileImport, language, userFolder_));
    if (file.empty())
        return;
    // Read before the lock: the executor's profile functions wait for it.
    const ProfileDocument document = ProfileDocument::Load(std::filesystem::path(Wide(file)));
    if (!IsExportedProfile(document, language)) {
        MessageBoxW(hwnd_, Wide(NotAnExportedProfileText(language, file)).c_str(), L"Pelorix",
                    MB_OK);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        ImportProfile(document, state_.language, state_.config);
        state_.SyncMacroMode();
    }
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void MainWindow::ExportProfileToFile() {
    const Language language = state_.language.load();
    const std::string file =
        AskForFile(hwnd_, FileRequestOf(FileKind::ProfileExport, language, userFolder_));
    if (file.empty())
        return;
    // The result is carried out of the locked block so that the message box, which waits for the
    // user, does not keep the profile lock from others.
    bool saved = false;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        saved = ExportProfile(std::filesystem::path(Wide(file)), state_.config);
    }
    if (!saved)
        MessageBoxW(hwnd_, Wide(CannotWriteText(language, file)).c_str(), L"Pelorix", MB_OK);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void MainWindow::OpenMenu(const UiCommand& command) {
    // The bottom left corner of the function's region: y = 100 and height 24 give 124 in the
    // window, which is then turned into screen coordinates.
    POINT anchor{command.region.x, command.region.y + command.region.height};
    ClientToScreen(hwnd_, &anchor);
    const Language language = state_.language.load();
    // Any answer but OK ends here without a menu.
    if (command.needsWarning &&
        RunLeftClickWarning(hwnd_, layout_, pictures_, fonts_, language, anchor) != kWarningOk) {
        // The dialog took the pointer away, so the hover it left behind is cleared before the
        // repaint.
        OnPointerLeave(ui_);
        RepaintChanged();
        return;
    }
    std::vector<std::string> macroNames;
    {
        // The names are gathered into a list of their own under the lock and moved into the menu,
        // so the open menu needs no lock and does not follow later changes to the macros.
        std::lock_guard<std::mutex> guard(state_.macroLock);
        macroNames = MacroNamesOf(state_.macros);
    }
    // The choice callback holds the lock only while the configuration changes and repaints after
    // releasing it, so no frame is composed with the lock held.
    menu_ = std::make_unique<FunctionMenuWindow>(
        hwnd_, layout_, pictures_, fonts_, language, menuShared_, command.slot,
        std::move(macroNames), [this](int slot, int code) {
            {
                std::lock_guard<std::mutex> guard(state_.profileLock);
                ApplyFunctionChoice(state_.config, slot, code);
            }
            RepaintChanged();
        });
    menu_->ShowAt(anchor);
    ui_.functionMenuOpen = true;
}

// Clears the window and the flag together and does no harm when no menu is open.
void MainWindow::CloseMenu() {
    menu_.reset();
    ui_.functionMenuOpen = false;
}

// A fresh cursor starts the sequence from its beginning, even when a blink is already running, and
// the first step is taken at once instead of after a delay.
void MainWindow::StartBlink() {
    blinkCursor_ = BlinkCursor{};
    StepBlink();
}

// SetTimer repeats at a fixed interval while each step names its own delay, so the timer is killed
// and set anew every time. When a step returns no delay, no timer is left running.
void MainWindow::StepBlink() {
    KillTimer(hwnd_, kBlinkTimer);
    const std::optional<std::chrono::milliseconds> delay =
        BlinkStep(state_.handshake, static_cast<int>(ui_.page.load()), blinkCursor_);
    // The last step leaves the number shown.
    RepaintChanged();
    if (delay)
        SetTimer(hwnd_, kBlinkTimer, static_cast<UINT>(delay->count()), nullptr);
}

// The level is copied out in a block of its own because StepLed takes the same lock; a std::mutex
// must not be locked twice by one thread.
void MainWindow::StartLedPreview() {
    int level = 0;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        level = state_.config.dpiLevel;
    }
    ledCursor_ = BeginLedPreview(ui_, level);
    StepLed();
}

// Reads the level and the applied lighting again at each step, so a change made during the preview
// counts from the next step on. The values are copied, and the lock is free before the repaint.
void MainWindow::StepLed() {
    KillTimer(hwnd_, kLedTimer);
    int level = 0;
    int appliedLed = 0;
    {
        std::lock_guard<std::mutex> guard(state_.profileLock);
        level = state_.config.dpiLevel;
        appliedLed = state_.config.appliedLed;
    }
    const std::optional<std::chrono::milliseconds> delay =
        StepLedPreview(ui_, ledCursor_, level, appliedLed);
    // The end of the preview: the timer is already gone, and unlike StepBlink this last step does
    // not repaint.
    if (!delay)
        return;
    RepaintChanged();
    SetTimer(hwnd_, kLedTimer, static_cast<UINT>(delay->count()), nullptr);
}

void MainWindow::LoadMacros(const std::string& file) {
    LoadMacroFile(file, state_.macros, state_.macroLock);
}

// The work is done by the function of the same name in the namespace. The qualifier is needed
// because the plain name would find this member. If the reset is not done, its message is shown
// and neither the upload nor the status note follows.
void MainWindow::RestoreFactorySettings() {
    const FactoryResetOutcome reset = pelorix::RestoreFactorySettings(
        state_, userFolder_, skinFolder_, [this](const std::string& file) { LoadMacros(file); });
    if (!reset.done) {
        MessageBoxW(hwnd_, Wide(reset.message).c_str(), L"Pelorix", MB_OK);
        return;
    }
    if (ui_.page.load() == Page::Advanced)
        macroPage_->RefillMacroList();
    hooks_.upload();
    ui_.statusNote = reset.note;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// Takes the same course as RestoreFactorySettings: on success the macro list is refilled if the
// advanced page is shown, the configuration is uploaded, and the note and a full repaint come
// last.
void MainWindow::UndoFactoryReset() {
    const FactoryResetOutcome undo = pelorix::UndoFactoryReset(
        state_, userFolder_, [this](const std::string& file) { LoadMacros(file); });
    if (!undo.done) {
        MessageBoxW(hwnd_, Wide(undo.message).c_str(), L"Pelorix", MB_OK);
        return;
    }
    if (ui_.page.load() == Page::Advanced)
        macroPage_->RefillMacroList();
    hooks_.upload();
    ui_.statusNote = undo.note;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void MainWindow::ShowWindowMenu(POINT at) {
    // Starts at 1 because TrackPopupMenu returns 0 when the menu is dismissed without a choice.
    enum : UINT { kMinimise = 1, kExit, kUndoReset };
    const Language language = state_.language.load();
    const TrayMenuTexts& texts = TrayMenuTextsOf(language);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kMinimise, Wide(texts.minimise).c_str());
    AppendMenuW(menu, MF_STRING, kExit, Wide(texts.exit).c_str());
    if (CanUndoFactoryReset(userFolder_, language)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kUndoReset, Wide(UndoFactoryResetMenuEntry(language)).c_str());
    }
    // The menu takes the pointer without a leave: the region under it is no longer hovered.
    if (!OnPointerLeave(ui_).empty())
        RepaintChanged();
    // Without this, a click outside the menu might not close it if another program is in front.
    SetForegroundWindow(hwnd_);
    // TPM_RETURNCMD hands back the choice here instead of sending WM_COMMAND, which Handle would
    // offer to the macro page.
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr));
    DestroyMenu(menu);
    switch (chosen) {
        case kMinimise:
            ShowWindow(hwnd_, SW_MINIMIZE);
            break;
        case kExit:
            PostMessageW(hwnd_, WM_CLOSE, 0, 0);
            break;
        case kUndoReset:
            UndoFactoryReset();
            break;
        default:
            break;
    }
}

// A focused control receives its key messages directly, so Handle would not see this Tab. Keys
// aimed at the window itself are left to normal dispatch, as are all keys other than Tab.
bool MainWindow::PreTranslate(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB || hwnd_ == nullptr ||
        !IsChild(hwnd_, msg.hwnd))
        return false;
    return KeyDown(msg.wParam);
}

// Translates the few keys that matter and hands them to keys_ with the modifiers. False means the
// key was not used, and the caller passes it on.
bool MainWindow::KeyDown(WPARAM virtualKey) {
    SkinKeyCode key = SkinKeyCode::Other;
    switch (virtualKey) {
        case VK_TAB:
            key = SkinKeyCode::Tab;
            break;
        case VK_SPACE:
            key = SkinKeyCode::Space;
            break;
        case VK_RETURN:
            key = SkinKeyCode::Return;
            break;
        case VK_LEFT:
            key = SkinKeyCode::Left;
            break;
        case VK_UP:
            key = SkinKeyCode::Up;
            break;
        case VK_RIGHT:
            key = SkinKeyCode::Right;
            break;
        case VK_DOWN:
            key = SkinKeyCode::Down;
            break;
        case VK_ESCAPE:
            key = SkinKeyCode::Escape;
            break;
        default:
            return false;
    }
    // GetKeyState sets the top bit of a signed 16-bit value while a key is down, so held reads as
    // negative: 0x8000 is -32768. A mere toggle sets only the lowest bit, giving 1, which does not
    // count.
    const auto held = [](int vk) { return GetKeyState(vk) < 0; };
    return keys_.KeyPress(SkinKeyPress{
        .key = key,
        .shift = held(VK_SHIFT),
        .control = held(VK_CONTROL),
        .otherModifier = held(VK_MENU) || held(VK_LWIN) || held(VK_RWIN),
    });
}

// Does the work of a mouse click at one point. The release is worked out only after the commands
// of the press have run, because both read and change the same ui_.
void MainWindow::Click(SkinPoint point) {
    Execute(OnPointerPress(ui_, layout_, state_, point));
    Execute(OnPointerRelease(ui_, layout_, state_, point));
}

// Gives the index from 0 to 3 of the focused control, or -1 when the focus is elsewhere. A null
// focus is ruled out first, since it would otherwise match a control whose handle is null.
int MainWindow::FocusedChildControl() {
    const HWND focused = GetFocus();
    for (int i = 0; macroPage_ != nullptr && focused != nullptr && i < 4; ++i) {
        if (macroPage_->Control(i) == focused)
            return i;
    }
    return -1;
}

// The window takes the focus itself for a stop that is not a child control, and also when the
// control asked for does not exist.
void MainWindow::TakeFocus(const FocusStop& stop) {
    HWND child = stop.list == FocusList::ChildControl && macroPage_ != nullptr
                     ? macroPage_->Control(stop.index)
                     : nullptr;
    SetFocus(child != nullptr ? child : hwnd_);
}

// True when the key was used. With the open flag set but no menu window, only Escape counts, and
// it clears the flag; with neither, every key is left to the caller.
bool MainWindow::PassToMenu(MenuKey key) {
    if (menu_ == nullptr) {
        if (!ui_.functionMenuOpen || key != MenuKey::Escape)
            return false;
        Execute({UiCommand{.kind = UiCommandKind::CloseFunctionMenu}});
        return true;
    }
    const FunctionMenuWindow::KeyOutcome outcome = menu_->KeyPress(key);
    if (outcome == FunctionMenuWindow::KeyOutcome::CloseMenu) {
        // This destroys menu_. The outcome was copied beforehand, so nothing of the menu is
        // touched in the lines that follow.
        Execute({UiCommand{.kind = UiCommandKind::CloseFunctionMenu}});
        RepaintChanged();
    }
    return outcome != FunctionMenuWindow::KeyOutcome::Ignored;
}

// Takes the profile lock, so it must not be called by code that already holds it.
bool MainWindow::IsCurrentValue(const FocusStop& stop) {
    std::lock_guard<std::mutex> guard(state_.profileLock);
    return pelorix::IsCurrentValue(stop, state_.config, state_.currentProfile.load());
}

void MainWindow::Repaint(const SkinRegion& area) {
    // The right and bottom edges of a RECT are exclusive: x = 10 with width 5 gives 10 to 15 and
    // covers the pixels 10 to 14.
    const RECT r{area.x, area.y, area.x + area.width, area.y + area.height};
    InvalidateRect(hwnd_, &r, FALSE);
}

// Supplies the window's share of a language switch as callbacks. The layout is read into the same
// layout_ that keys_ refers to, so key handling follows without being rebuilt. A visible tray icon
// is shown again with the new title and told whether the window is visible, where HideToTray
// passes false.
void MainWindow::SwitchLanguage(Language language) {
    pelorix::SwitchLanguage(
        state_, ui_, language, userFolder_,
        {.loadLayout = [this, language] { return LoadSkinLayout(skinFolder_, language, layout_); },
         .loadMacros =
             [this](const std::string& file) {
                 LoadMacroFile(file, state_.macros, state_.macroLock);
             },
         .refillMacroPage = [this] { macroPage_->RefillMacroList(); },
         .followLanguage =
             [this, language] {
                 macroPage_->UpdateFont();
                 SetWindowTextW(hwnd_, Wide(WindowTitleOf(language)).c_str());
                 // A shown icon follows the language now.
                 if (tray_->visible())
                     tray_->Show(WindowTitleOf(language), language, IsWindowVisible(hwnd_) != 0);
                 InvalidateRect(hwnd_, nullptr, FALSE);
             }});
}

}  // namespace pelorix
