#pragma once
// The macro part of the advanced page on Windows: its four child controls
// (repeat count box, macro name box, macro list, event list), the page's
// macro commands, recording through a low-level keyboard hook, and the event
// list's context menu with the pause edited in place. The rules live in the
// core (macros/macro_commands, recording, event_list_edit); this class copies
// its MacroPageView to the controls and turns control notifications into
// those operations, as the Linux page does with its widgets.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "actions/driver_state.h"
#include "app/win32/gdi_painter.h"
#include "macros/event_list_edit.h"
#include "macros/macro_commands.h"
#include "macros/recording.h"
#include "skin/skin_layout.h"
#include "ui/ui_state.h"

namespace pelorix {

// Control identifiers of the four controls.
inline constexpr int kMacroNameBoxId = 10000;
inline constexpr int kMacroListId = 10001;
inline constexpr int kEventListId = 10002;
inline constexpr int kRepeatCountBoxId = 10004;

class MacroPage {
  public:
    // repaint: the counters, the Record/Stop label or the repeat region changed.
    MacroPage(HWND window, DriverState& state, UiState& ui, const SkinLayout& layout,
              const LabelFonts& fonts, std::string userFolder, std::function<void()> repaint);
    ~MacroPage();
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

    void RefillMacroList();
    void SelectMacro();
    void FillEventList(int macro);

    // The page's commands (advanced page regions 0 ... 6).
    void ImportMacros();
    void ExportMacros();
    void ImportMacrosFrom(const std::filesystem::path& file);
    void AddMacro();
    void DeleteMacro();
    void StartRecording();
    void StopRecording();
    void ApplyRepeatCountAndSave();
    void ToggleRepeat();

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

    bool recording() const { return recording_.recording; }
    int pressCount() const { return view_.events.pressCount; }
    int releaseCount() const { return view_.events.releaseCount; }

  private:
    static LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EventListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EditBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    Language language() const { return state_.language.load(); }
    EventListRule Rule() const;
    std::filesystem::path MacroFile() const;
    HWND MakeControl(const wchar_t* kind, DWORD style, const SkinControlRect& at, int id);
    void SyncControls();
    void SyncEventList();
    void ShowMessage(const std::string& text) const;
    void TakeKeyboard();
    void ReleaseKeyboard();
    bool RecordMessage(const KeyMessage& message);
    void OnEventListRightClick(POINT client);
    void RunEventListCommand(int commandId);
    void BeginEdit();
    void EndEdit(bool commit);

    HWND window_;
    DriverState& state_;
    UiState& ui_;
    const SkinLayout& layout_;
    const LabelFonts& fonts_;
    std::string userFolder_;
    std::function<void()> repaint_;

    MacroPageView view_;
    EventListState listState_;
    RecordingState recording_;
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
