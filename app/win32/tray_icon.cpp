/*
 * Draws the program's icon with GDI+ and keeps it in the taskbar's notification area. The shell
 * reports clicks to the owner window as kTrayMessage, the owner passes them to Handle, and Handle
 * runs an action directly or through the menu. Show remembers its arguments so that Readd can
 * repeat them for a restarted taskbar. GDI+ must be running before a TrayIcon is made, since the
 * constructor draws the icon.
 */
#include "app/win32/tray_icon.h"

#include <shellapi.h>

// GDI+'s headers use min and max unqualified.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
// GDI+ needs the COM declarations that a lean windows.h leaves out.
#include <objidl.h>
// (kept apart so the include order stays)
#include <gdiplus.h>

#include "app/win32/gdi_painter.h"
#include "ui/tray_menu_texts.h"

namespace pelorix {

namespace {

constexpr UINT kIconId = 1;
// Neither command may be 0: TrackPopupMenu returns that when the menu closes without a choice.
constexpr UINT kShowCommand = 1;
constexpr UINT kExitCommand = 2;

// Four quarter arcs, clockwise from the top left; AddArc joins each to the last with a line, and
// CloseFigure adds the left side.
void AddRoundedRect(Gdiplus::GraphicsPath& path, float x, float y, float w, float h, float r) {
    const float d = r * 2;
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    path.CloseFigure();
}

}  // namespace

HICON DrawAppIcon(int size) {
    Gdiplus::Bitmap picture(size, size, PixelFormat32bppARGB);
    {
        // The inner scope ends the Graphics before GetHICON reads the bitmap, so all drawing has
        // reached it.
        Gdiplus::Graphics g(&picture);
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        g.Clear(Gdiplus::Color(0, 0, 0, 0));
        // Coordinates are on a 64 by 64 grid: size 16 gives s 0.25, so the body is 9 by 14 pixels.
        const float s = static_cast<float>(size) / 64.0f;
        // A mouse seen from above: dark body, accent wheel and button split.
        Gdiplus::GraphicsPath body;
        AddRoundedRect(body, 14 * s, 4 * s, 36 * s, 56 * s, 18 * s);
        Gdiplus::SolidBrush dark(Gdiplus::Color(255, 24, 26, 32));
        g.FillPath(&dark, &body);
        Gdiplus::Pen accent(Gdiplus::Color(255, 0, 200, 255), 3 * s);
        g.DrawPath(&accent, &body);
        g.DrawLine(&accent, 32 * s, 5 * s, 32 * s, 26 * s);
        g.DrawLine(&accent, 15 * s, 26 * s, 49 * s, 26 * s);
        Gdiplus::GraphicsPath wheel;
        AddRoundedRect(wheel, 29 * s, 10 * s, 6 * s, 11 * s, 3 * s);
        Gdiplus::SolidBrush light(Gdiplus::Color(255, 0, 200, 255));
        g.FillPath(&light, &wheel);
    }
    HICON icon = nullptr;
    if (picture.GetHICON(&icon) != Gdiplus::Ok)
        return LoadIconW(nullptr, IDI_APPLICATION);
    return icon;
}

TrayIcon::TrayIcon(HWND owner, Actions actions)
    : owner_(owner),
      actions_(std::move(actions)),
      icon_(DrawAppIcon(GetSystemMetrics(SM_CXSMICON))),
      taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {}

TrayIcon::~TrayIcon() {
    Remove();
    if (icon_ != nullptr)
        DestroyIcon(icon_);
}

bool TrayIcon::Show(const std::string& tip, Language language, bool windowShown) {
    tip_ = tip;
    language_ = language;
    windowShown_ = windowShown;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = owner_;
    data.uID = kIconId;
    data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon_;
    // Cuts a long tip to fit szTip and still ends it with a null.
    lstrcpynW(data.szTip, Wide(tip).c_str(), ARRAYSIZE(data.szTip));
    const bool ok = Shell_NotifyIconW(visible_ ? NIM_MODIFY : NIM_ADD, &data) != 0;
    // A failed update leaves the icon counted as visible; a failed add leaves it hidden.
    visible_ = visible_ || ok;
    return ok;
}

void TrayIcon::Remove() {
    if (!visible_)
        return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = owner_;
    data.uID = kIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    visible_ = false;
}

void TrayIcon::Readd() {
    if (!visible_)
        return;
    // Cleared so that Show adds the icon; an update would fail, as the new taskbar doesn't know
    // it.
    visible_ = false;
    Show(tip_, language_, windowShown_);
}

void TrayIcon::Handle(WPARAM, LPARAM lParam) {
    switch (LOWORD(lParam)) {
        case WM_LBUTTONDBLCLK:
            actions_.show();
            break;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
            ShowMenu();
            break;
        default:
            break;
    }
}

void TrayIcon::ShowMenu() {
    const TrayMenuTexts& texts = TrayMenuTextsOf(language_);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kShowCommand, Wide(texts.show).c_str());
    AppendMenuW(menu, MF_STRING, kExitCommand, Wide(texts.exit).c_str());
    POINT at;
    GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only if its owner is
    // the foreground window.
    SetForegroundWindow(owner_);
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner_, nullptr));
    // Needed after TrackPopupMenu for a notification icon, or the next menu may close as soon as
    // it opens.
    PostMessageW(owner_, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen == kShowCommand)
        actions_.show();
    else if (chosen == kExitCommand)
        actions_.exit();
}

}  // namespace pelorix
