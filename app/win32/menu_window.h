#pragma once
// The owner-drawn function menu of a button slot, its submenus and the
// left-click warning on Windows. Rows, hover, press, the codes a choice gives
// and where a submenu opens all come from ui/function_menu.h; these windows
// only paint its frames and pass the pointer on.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/win32/gdi_painter.h"
#include "skin/skin_layout.h"
#include "ui/function_menu.h"
#include "ui/menu_keys.h"
#include "ui/window_placement.h"

namespace pelorix {

// Posted to the owner when a menu wants to be destroyed: a window may not
// delete itself from inside its own message handling.
inline constexpr UINT kCloseMenuMessage = WM_APP + 1;

// The usable area of the monitor nearest to point, in screen pixels.
PlaceRect WorkAreaAt(POINT point);

// A borderless popup without activation that paints a step list.
class SkinPopupWindow {
  public:
    virtual ~SkinPopupWindow();
    HWND hwnd() const { return hwnd_; }

  protected:
    SkinPopupWindow(GdiPictures& pictures, const LabelFonts& fonts, Language language)
        : pictures_(pictures), fonts_(fonts), language_(language) {}
    bool CreatePopup(HWND owner, RECT screenRect, std::int32_t shownWidth,
                     std::int32_t shownHeight);
    void PaintSteps(const std::vector<DrawStep>& steps);
    virtual void OnPaint() = 0;
    virtual void OnMove(SkinPoint point) = 0;
    virtual void OnPress(SkinPoint point) = 0;
    virtual void OnRelease(SkinPoint point) = 0;

    GdiPictures& pictures_;
    const LabelFonts& fonts_;
    Language language_;
    HWND hwnd_ = nullptr;

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    FrameBuffer frame_;
};

class FunctionMenuWindow;

class SubMenuWindow : public SkinPopupWindow {
  public:
    SubMenuWindow(FunctionMenuWindow& menu, int entry);
    void OpenAt(POINT topLeft);

  private:
    friend class FunctionMenuWindow;
    void OnPaint() override;
    void OnMove(SkinPoint point) override;
    void OnPress(SkinPoint point) override;
    void OnRelease(SkinPoint point) override;

    FunctionMenuWindow& menu_;
    SubMenuState state_;
    std::vector<std::string> labels_;
};

class FunctionMenuWindow : public SkinPopupWindow {
  public:
    // chosen(slot, code) runs once a function is chosen; the owner then gets
    // kCloseMenuMessage.
    FunctionMenuWindow(HWND owner, const SkinLayout& layout, GdiPictures& pictures,
                       const LabelFonts& fonts, Language language, FunctionMenuShared& shared,
                       int slot, std::vector<std::string> macroNames,
                       std::function<void(int slot, int code)> chosen);
    ~FunctionMenuWindow() override;
    // Below anchor (screen pixels), kept wholly on its monitor.
    void ShowAt(POINT anchor);
    // Shows the frame just now, so a choice is seen before the menu goes.
    void Refresh() { InvalidateRect(hwnd_, nullptr, FALSE); }
    // The menus take no focus: the owner passes its keys on while the menu is
    // open (ui/menu_keys.h), acted on through the pointer's handling.
    // CloseMenu asks the owner to close it (Escape at the top).
    enum class KeyOutcome : std::uint8_t { Ignored, Handled, CloseMenu };
    KeyOutcome KeyPress(MenuKey key);

  private:
    friend class SubMenuWindow;
    void OnPaint() override;
    void OnMove(SkinPoint point) override;
    void OnPress(SkinPoint point) override;
    void OnRelease(SkinPoint point) override;
    void RefreshSubMenu();
    void Choose(int code);

    HWND owner_;
    const SkinLayout& layout_;
    FunctionMenuShared& shared_;
    int slot_;
    std::vector<std::string> macroNames_;
    std::function<void(int, int)> chosen_;
    MenuGeometry geometry_{};
    std::vector<std::string> labels_;
    std::unique_ptr<SubMenuWindow> subMenu_;
    bool chosenOnce_ = false;
};

// The left-click warning below anchor, modal: kWarningOk or kWarningCancel
// (also for Escape or a closed window).
int RunLeftClickWarning(HWND owner, const SkinLayout& layout, GdiPictures& pictures,
                        const LabelFonts& fonts, Language language, POINT anchor);

}  // namespace pelorix
