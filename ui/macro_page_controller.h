#pragma once
// The macro part of the advanced page between the core's macro operations
// and a window's four controls: each operation takes the macro lock, runs the
// core call (macros/macro_commands, recording, event_list_edit), copies the
// resulting MacroPageView to the controls and asks for a repaint; the page's
// commands and the event list's menu commands are dispatched here once. Each
// window implements MacroPageControls with its toolkit.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "actions/driver_state.h"
#include "macros/event_list_edit.h"
#include "macros/macro_commands.h"
#include "macros/recording.h"
#include "ui/pointer_input.h"
#include "ui/ui_state.h"

namespace pelorix {

// A message box of an event list command that found no room.
inline constexpr std::string_view kOverflowText = "Overflow!!!";

// What the controller asks of the window's controls.
class MacroPageControls {
  public:
    virtual ~MacroPageControls() = default;
    // The control windows exist (the advanced page shows).
    virtual bool Created() const = 0;
    // Copies view to the controls: all of them, or only the event list.
    virtual void Show(const MacroPageView& view, bool eventListOnly) = 0;
    // The counters, the Record/Stop label or the repeat region changed.
    virtual void Repaint() = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // The keyboard goes to the macro list or to the event list.
    virtual void FocusMacroList() = 0;
    virtual void FocusEventList() = 0;
    // While recording every key of the desktop comes to RecordMessage.
    virtual void TakeKeyboard() = 0;
    virtual void ReleaseKeyboard() = 0;
    // An edit of the selected event line's pause, in place; its end comes to EditEnded.
    virtual void BeginEdit() = 0;
    // The open or save dialog for a macro file; none when cancelled.
    virtual std::optional<std::filesystem::path> AskForMacroFile(bool save) = 0;
};

class MacroPageController {
  public:
    MacroPageController(DriverState& state, UiState& ui, std::string userFolder,
                        MacroPageControls& controls)
        : state_(state), ui_(ui), userFolder_(std::move(userFolder)), controls_(controls) {}

    const MacroPageView& view() const { return view_; }
    const EventListState& eventListState() const { return listState_; }
    bool recording() const { return recording_.recording; }
    int pressCount() const { return view_.events.pressCount; }
    int releaseCount() const { return view_.events.releaseCount; }

    // The controls were created (then shown empty) or destroyed.
    void ControlsCreated();
    void ControlsDestroyed() { ClearControls(view_); }
    // What the user typed or chose in a control.
    void NameTyped(std::string text) { view_.nameText = std::move(text); }
    void RepeatTyped(std::string text) { view_.repeatText = std::move(text); }
    void MacroChosen(int row);
    void EventChosen(int row) { view_.eventSelection = row; }

    // After the macro file was loaded at start-up: the event list first
    // selects the last step of the current macro.
    void OnMacrosLoaded();
    void RefillMacroList();
    void SelectMacro();
    void FillEventList(int macro);

    // The page's commands (advanced page regions 0 ... 6): true when kind is one.
    bool Run(UiCommandKind kind);
    void ImportMacros();
    void ExportMacros();
    void ImportMacrosFrom(const std::filesystem::path& file);
    bool ExportMacrosTo(const std::filesystem::path& file);
    void AddMacro();
    void DeleteMacro();
    void StartRecording();
    void StopRecording();
    void ApplyRepeatCountAndSave();
    void ToggleRepeat();

    // A key while recording; true when it became a step.
    bool RecordMessage(const KeyMessage& message, int timeOfDayMs);

    // A right click on line of the event list (inside its lines or not):
    // true when the window shows the list's menu, whose choice goes to
    // RunEventListCommand.
    bool RightClickEventList(int line, bool inside);
    void RunEventListCommand(int commandId);
    // The in-place edit ended; lineText is what the edited line shows now,
    // none where there is no such line.
    void EditEnded(const std::optional<std::string>& lineText);

  private:
    EventListRule Rule() const;
    // Shows the view and repaints.
    void Sync();

    DriverState& state_;
    UiState& ui_;
    std::string userFolder_;
    MacroPageControls& controls_;
    MacroPageView view_;
    EventListState listState_;
    RecordingState recording_;
};

}  // namespace pelorix
