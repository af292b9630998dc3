#pragma once
// The macro part of the advanced page on Windows: its four child controls
// (repeat count box, macro name box, macro list, event list), the page's
// macro commands, recording through a low-level keyboard hook, and the event
// list's context menu with the pause edited in place. The rules and their
// glue live in the core (ui/macro_page_controller.h); this class is its
// controls: it copies the MacroPageView to the controls and turns control
// notifications into the controller's operations, as the Linux page does
// with its widgets.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "actions/driver_state.h"
#include "app/win32/gdi_painter.h"
#include "macros/event_list_edit.h"
#include "macros/macro_commands.h"
#include "macros/recording.h"
#include "skin/skin_layout.h"
#include "ui/macro_page_controller.h"
#include "ui/ui_state.h"

namespace pelorix {

// Control identifiers of the four controls.
inline constexpr int kMacroNameBoxId = 10000;
inline constexpr int kMacroListId = 10001;
inline constexpr int kEventListId = 10002;
inline constexpr int kRepeatCountBoxId = 10004;

class MacroPage : private MacroPageControls {
  public:
    // repaint: the counters, the Record/Stop label or the repeat region changed.
    MacroPage(HWND window, DriverState& state, UiState& ui, const SkinLayout& layout,
              const LabelFonts& fonts, std::string userFolder, std::function<void()> repaint);
    ~MacroPage() override;
    MacroPage(const MacroPage&) = delete;
    MacroPage& operator=(const MacroPage&) = delete;

    // The control windows follow the page: created empty at their layout
    // rectangles, then filled by RefillMacroList; destroyed on leaving it.
    void Create();
    void Destroy();
    bool created() const { return eventList_ != nullptr; }
    // The language changed: the controls take its font.
    void UpdateFont();

    // After the macro file was loaded at start-up.
    void OnMacrosLoaded();

    void RefillMacroList() { controller_.RefillMacroList(); }

    // The page's commands (advanced page regions 0 ... 6): true when kind is one.
    bool Run(UiCommandKind kind) { return controller_.Run(kind); }

    // WM_COMMAND from a control of the page; true when it was one.
    bool OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_CTLCOLOR* of a control: its colours on dc and the background brush,
    // nullptr for a window that is none of the page's.
    HBRUSH ControlColours(HDC dc, HWND control) const;
    // WM_MEASUREITEM and WM_DRAWITEM of the lists, drawn in the skin's
    // colours; false for an item of another control.
    bool MeasureItem(MEASUREITEMSTRUCT& item) const;
    bool DrawItem(const DRAWITEMSTRUCT& item) const;

    // Control 0 ... 3: repeat count box, macro name box, macro list, event
    // list (ui/focus_order.h's child controls); null while not created.
    HWND Control(int index) const {
        const HWND controls[] = {repeatCountBox_, macroNameBox_, macroList_, eventList_};
        return index >= 0 && index < 4 ? controls[index] : nullptr;
    }

    bool recording() const { return controller_.recording(); }
    int pressCount() const { return controller_.pressCount(); }
    int releaseCount() const { return controller_.releaseCount(); }

  private:
    static LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EventListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EditBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // MacroPageControls
    bool Created() const override { return created(); }
    void Show(const MacroPageView& view, bool eventListOnly) override;
    void Repaint() override { repaint_(); }
    void ShowMessage(const std::string& text) override;
    void FocusMacroList() override;
    void FocusEventList() override;
    void TakeKeyboard() override;
    void ReleaseKeyboard() override;
    void BeginEdit() override;
    std::optional<std::filesystem::path> AskForMacroFile(bool save) override;

    Language language() const { return state_.language.load(); }
    HWND MakeControl(const wchar_t* kind, DWORD style, const SkinControlRect& at, int id);
    void SyncControls(const MacroPageView& view);
    void SyncEventList(const MacroPageView& view);
    void OnEventListRightClick(POINT client);
    void EndEdit(bool commit);

    HWND window_;
    DriverState& state_;
    UiState& ui_;
    const SkinLayout& layout_;
    const LabelFonts& fonts_;
    std::string userFolder_;
    std::function<void()> repaint_;

    MacroPageController controller_{state_, ui_, userFolder_, *this};
    HHOOK hook_ = nullptr;
    bool syncing_ = false;
    HBRUSH background_ = CreateSolidBrush(RGB(0, 0, 0));

    HWND repeatCountBox_ = nullptr;
    HWND macroNameBox_ = nullptr;
    HWND macroList_ = nullptr;
    HWND eventList_ = nullptr;
    WNDPROC eventListBase_ = nullptr;
    // The pause edited in place over an event list line.
    HWND editBox_ = nullptr;
    WNDPROC editBoxBase_ = nullptr;
    int editedLine_ = -1;
};

}  // namespace pelorix
