/*
 * Runs owner-drawn popups on plain Win32 windows: Proc finds the object through the window's user
 * data and turns paint and mouse messages into the virtual On methods. Those update hover and
 * press state and invalidate, and the next paint shows the result. A paint of the function menu
 * also rebuilds its submenu, so the submenu follows the hover by way of WM_PAINT. A choice in
 * either menu ends in FunctionMenuWindow::Choose, while the warning pumps its own messages until
 * it has an answer.
 */
#include "app/win32/menu_window.h"

#include <windowsx.h>

namespace pelorix {

namespace {

constexpr wchar_t kPopupClass[] = L"PelorixSkinPopup";

void RegisterPopupClass() {
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window once it knows its object
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPopupClass;
    RegisterClassExW(&wc);
    registered = true;
}

PlaceRect KeptOnScreen(PlaceRect rect, POINT anchor) {
    return KeptInside(rect, WorkAreaAt(anchor));
}

}  // namespace

// Turns the monitor's edges into origin and size: left 1920 and right 3840 give x 1920 and width
// 1920. If the query fails, the primary screen's full size at 0,0 stands in.
PlaceRect WorkAreaAt(POINT point) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info))
        return PlaceRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const RECT& r = info.rcWork;
    return PlaceRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

SkinPopupWindow::~SkinPopupWindow() {
    if (hwnd_ != nullptr) {
        // DestroyWindow sends messages while it runs, and the derived object is already gone here.
        // With the pointer cleared, Proc passes them to DefWindowProcW instead of calling a pure
        // virtual method.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

// The window starts with DefWindowProcW, so nothing sent during creation reaches Proc. On failure
// hwnd_ stays null, which the destructor takes as nothing to destroy.
bool SkinPopupWindow::CreatePopup(HWND owner, RECT screenRect, std::int32_t shownWidth,
                                  std::int32_t shownHeight) {
    RegisterPopupClass();
    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST, kPopupClass, L"",
                            WS_POPUP, screenRect.left, screenRect.top,
                            screenRect.right - screenRect.left, screenRect.bottom - screenRect.top,
                            owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd_ == nullptr)
        return false;
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinPopupWindow::Proc));
    // Only the rows are shown; the window keeps its size at creation.
    SetWindowRgn(hwnd_, CreateRectRgn(0, 0, shownWidth, shownHeight), FALSE);
    return true;
}

// Draws the frame off screen and copies it over in one BitBlt, so the black fill isn't seen as
// flicker. BeginPaint and EndPaint stay paired even if the buffer can't be resized; then nothing
// is drawn.
void SkinPopupWindow::PaintSteps(const std::vector<DrawStep>& steps) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT client;
    GetClientRect(hwnd_, &client);
    if (frame_.Resize(dc, client.right, client.bottom)) {
        PatBlt(frame_.dc(), 0, 0, client.right, client.bottom, BLACKNESS);
        ExecuteSteps(frame_.dc(), steps, pictures_, fonts_, language_);
        BitBlt(dc, 0, 0, client.right, client.bottom, frame_.dc(), 0, 0, SRCCOPY);
    }
    EndPaint(hwnd_, &ps);
}

LRESULT CALLBACK SkinPopupWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<SkinPopupWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    const SkinPoint at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // every paint covers the whole window
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_PAINT:
            self->OnPaint();
            return 0;
        case WM_MOUSEMOVE:
            self->OnMove(at);
            return 0;
        case WM_LBUTTONDOWN:
            self->OnPress(at);
            return 0;
        case WM_LBUTTONUP:
            self->OnRelease(at);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

FunctionMenuWindow::FunctionMenuWindow(HWND owner, const SkinLayout& layout, GdiPictures& pictures,
                                       const LabelFonts& fonts, Language language,
                                       FunctionMenuShared& shared, int slot,
                                       std::vector<std::string> macroNames,
                                       std::function<void(int, int)> chosen)
    : SkinPopupWindow(pictures, fonts, language),
      owner_(owner),
      layout_(layout),
      shared_(shared),
      slot_(slot),
      macroNames_(std::move(macroNames)),
      chosen_(std::move(chosen)) {
    const GdiPicture& mask = pictures_.Get(kFunctionMenuPictures.mask);
    geometry_ = FunctionMenuGeometry(mask.width, mask.height);
    labels_ = FunctionMenuLabels(layout_);
}

FunctionMenuWindow::~FunctionMenuWindow() {
    // The submenu's window is owned by this one, and Windows destroys owned windows along with
    // their owner. It goes first, while both handles are still valid.
    subMenu_.reset();
}

// OnFunctionMenuOpened runs before the window exists, so the first paint already sees its state.
// The menu is fitted by the size of its shown rows, while the window gets a fixed size; the region
// set in CreatePopup hides the rest.
void FunctionMenuWindow::ShowAt(POINT anchor) {
    OnFunctionMenuOpened(shared_);
    const PlaceRect at = KeptOnScreen(
        PlaceRect{anchor.x, anchor.y, geometry_.width, geometry_.windowHeight}, anchor);
    const RECT window{at.x, at.y, at.x + kFunctionMenuWindowWidth,
                      at.y + kFunctionMenuWindowHeight};
    if (!CreatePopup(owner_, window, geometry_.width, geometry_.windowHeight))
        return;
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
}

void FunctionMenuWindow::OnPaint() {
    PaintSteps(ComposeMenuFrame(kFunctionMenuPictures, geometry_, labels_, shared_.menuHover,
                                shared_.menuPressed));
    RefreshSubMenu();
}

// Runs at the end of each menu paint. Once a choice is made it only closes the submenu, so the
// repaint that OnRelease queued can't open a new one.
void FunctionMenuWindow::RefreshSubMenu() {
    // Every paint replaces the submenu: the hovered category's opens anew.
    subMenu_.reset();
    if (chosenOnce_ || !PaintOpensSubMenu(shared_))
        return;
    const int entry = shared_.menuHover;
    RECT mine;
    GetWindowRect(hwnd_, &mine);
    const SkinPoint at = SubMenuTopLeft(entry, SkinPoint{mine.left, mine.top}, geometry_,
                                        static_cast<int>(macroNames_.size()));
    subMenu_ = std::make_unique<SubMenuWindow>(*this, entry);
    subMenu_->OpenAt(POINT{at.x, at.y});
}

// Repaints only when a change is reported: each paint rebuilds the submenu, so repainting on every
// mouse move would keep destroying and reopening it.
void FunctionMenuWindow::OnMove(SkinPoint point) {
    if (OnFunctionMenuMove(shared_, geometry_, point))
        InvalidateRect(hwnd_, nullptr, FALSE);
}

void FunctionMenuWindow::OnPress(SkinPoint point) {
    // A click may come without a move before it.
    OnMove(point);
    OnFunctionMenuPress(shared_);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// The move comes first so that the code belongs to the row under the release point. Code 0 means
// nothing was chosen, and the menu stays open.
void FunctionMenuWindow::OnRelease(SkinPoint point) {
    OnMove(point);
    const int code = OnFunctionMenuRelease(shared_);
    InvalidateRect(hwnd_, nullptr, FALSE);
    if (code != 0)
        Choose(code);
}

void FunctionMenuWindow::Choose(int code) {
    if (chosenOnce_)
        return;
    // Set before the callback, so that a second choice arriving while chosen_ runs is dropped.
    chosenOnce_ = true;
    chosen_(slot_, code);
    ShowWindow(hwnd_, SW_HIDE);
    if (subMenu_ != nullptr)
        ShowWindow(subMenu_->hwnd(), SW_HIDE);
    // Posted, not sent: the call may come from inside either window's Proc, and the objects must
    // outlive it.
    PostMessageW(owner_, kCloseMenuMessage, 0, 0);
}

// OnMenuKey picks the action from the shared state, the submenu's hover and the macro count. Moves
// and choices are then played as pointer input at the row's MenuKeyPoint, so keys and mouse go
// through the same code.
FunctionMenuWindow::KeyOutcome FunctionMenuWindow::KeyPress(MenuKey key) {
    if (chosenOnce_)
        return KeyOutcome::Handled;  // the owner closes it at once
    // Null while no submenu is open, also between OpenSubMenu and the paint that follows it; the
    // key is then judged with kNoRegion as the submenu's hover.
    SubMenuWindow* sub = subMenu_.get();
    const MenuKeyAction action = OnMenuKey(shared_, sub != nullptr ? sub->state_.hover : kNoRegion,
                                           static_cast<int>(macroNames_.size()), key);
    switch (action.what) {
        case MenuKeyDo::Nothing:
            break;
        case MenuKeyDo::HighlightEntry:
        case MenuKeyDo::ShutSubMenu:
            OnMove(MenuKeyPoint(geometry_, action.row));
            ApplyMenuKey(shared_, action);
            InvalidateRect(hwnd_, nullptr, FALSE);  // the paint shuts a submenu
            break;
        case MenuKeyDo::OpenSubMenu:
            ApplyMenuKey(shared_, action);
            InvalidateRect(hwnd_, nullptr, FALSE);  // the paint opens the submenu
            break;
        case MenuKeyDo::HighlightItem:
            ApplyMenuKey(shared_, action);
            if (sub != nullptr)
                sub->OnMove(MenuKeyPoint(sub->state_.geometry, action.row));
            break;
        case MenuKeyDo::ChooseEntry:
            OnPress(MenuKeyPoint(geometry_, action.row));
            OnRelease(MenuKeyPoint(geometry_, action.row));
            break;
        case MenuKeyDo::ChooseItem:
            if (sub != nullptr) {
                sub->OnPress(MenuKeyPoint(sub->state_.geometry, action.row));
                sub->OnRelease(MenuKeyPoint(sub->state_.geometry, action.row));
            }
            break;
        case MenuKeyDo::CloseMenu:
            return KeyOutcome::CloseMenu;
    }
    return KeyOutcome::Handled;
}

SubMenuWindow::SubMenuWindow(FunctionMenuWindow& menu, int entry)
    : SkinPopupWindow(menu.pictures_, menu.fonts_, menu.language_), menu_(menu) {
    const GdiPicture& mask = pictures_.Get(kSubMenuPictures.mask);
    const int macroCount = static_cast<int>(menu_.macroNames_.size());
    state_ = OnSubMenuOpened(menu_.shared_, entry, mask.width, mask.height, macroCount);
    labels_ = SubMenuLabels(entry, menu_.layout_, menu_.macroNames_);
}

void SubMenuWindow::OpenAt(POINT topLeft) {
    const MenuGeometry& g = state_.geometry;
    if (g.windowHeight <= 0)
        return;
    POINT at = topLeft;
    // Past the monitor's right edge it opens on the menu's left side instead.
    const PlaceRect fitted = KeptOnScreen(PlaceRect{at.x, at.y, g.width, g.windowHeight}, at);
    // Only a shift to the left counts as not fitting. Say the menu's left edge is at 1700, and a
    // submenu 200 wide is pulled from x 1850 to 1720: it then goes to 1700 - 200 = 1500.
    if (fitted.x < at.x) {
        RECT menuRect;
        GetWindowRect(menu_.hwnd(), &menuRect);
        at.x = menuRect.left - g.width;
    }
    // Fitted again, since the left side may lack room too. The anchor is still topLeft, so both
    // tries use the same monitor.
    const PlaceRect placed = KeptOnScreen(PlaceRect{at.x, at.y, g.width, g.windowHeight}, topLeft);
    const RECT window{placed.x, placed.y, placed.x + kSubMenuWindowWidth,
                      placed.y + kSubMenuWindowHeight};
    if (!CreatePopup(menu_.hwnd(), window, g.width, g.windowHeight))
        return;
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
}

void SubMenuWindow::OnPaint() {
    PaintSteps(
        ComposeMenuFrame(kSubMenuPictures, state_.geometry, labels_, state_.hover, state_.pressed));
}

void SubMenuWindow::OnMove(SkinPoint point) {
    if (OnSubMenuMove(state_, menu_.shared_, point))
        InvalidateRect(hwnd_, nullptr, FALSE);
}

void SubMenuWindow::OnPress(SkinPoint point) {
    OnMove(point);
    OnSubMenuPress(state_);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void SubMenuWindow::OnRelease(SkinPoint point) {
    OnMove(point);
    const int code = OnSubMenuRelease(state_, menu_.shared_);
    InvalidateRect(hwnd_, nullptr, FALSE);
    if (code != 0)
        menu_.Choose(code);  // the owner destroys both menus later
}

namespace {

class WarningWindow : public SkinPopupWindow {
  public:
    WarningWindow(const SkinLayout& layout, GdiPictures& pictures, const LabelFonts& fonts,
                  Language language)
        : SkinPopupWindow(pictures, fonts, language), layout_(layout) {}

    int Run(HWND owner, POINT anchor) {
        const GdiPicture& mask = pictures_.Get(kWarningMaskPicture);
        width_ = mask.width;
        height_ = mask.height;
        const PlaceRect at = KeptOnScreen(PlaceRect{anchor.x, anchor.y, width_, height_}, anchor);
        if (!CreatePopup(owner, RECT{at.x, at.y, at.x + width_, at.y + height_}, width_, height_))
            return kWarningCancel;
        HRGN shape = ToRegion(MaskRegionOfPicture(mask));
        // On success the system owns the region, which replaces the rectangle from CreatePopup;
        // only after a failure is it still ours to delete.
        if (shape != nullptr && SetWindowRgn(hwnd_, shape, FALSE) == 0)
            DeleteObject(shape);
        EnableWindow(owner, FALSE);
        ShowWindow(hwnd_, SW_SHOW);
        MSG msg;
        while (result_ == 0 && IsWindow(hwnd_) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            // Tested before dispatch, so Escape works whichever window of this thread has the
            // focus.
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
                result_ = kWarningCancel;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Enabled while the popup still exists: if the popup were destroyed first, Windows would
        // pass over the disabled owner and activate some other window.
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
        return result_ == 0 ? kWarningCancel : result_;
    }

  private:
    void OnPaint() override { PaintSteps(ComposeWarningFrame(layout_, width_, height_, hover_)); }
    void OnMove(SkinPoint point) override {
        const int hover = WarningHoverAt(layout_, point);
        if (hover != hover_) {
            hover_ = hover;
            InvalidateRect(hwnd_, nullptr, FALSE);
        }
    }
    void OnPress(SkinPoint point) override { OnMove(point); }
    // The hover at the release decides. A release off both buttons leaves result_ at 0 and the
    // warning open.
    void OnRelease(SkinPoint point) override {
        OnMove(point);
        if (hover_ == kWarningOk || hover_ == kWarningCancel)
            result_ = hover_;
    }

    const SkinLayout& layout_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    int hover_ = kNoRegion;
    // 0 means no answer yet and keeps Run's loop going.
    int result_ = 0;
};

}  // namespace

int RunLeftClickWarning(HWND owner, const SkinLayout& layout, GdiPictures& pictures,
                        const LabelFonts& fonts, Language language, POINT anchor) {
    WarningWindow warning(layout, pictures, fonts, language);
    return warning.Run(owner, anchor);
}

}  // namespace pelorix
