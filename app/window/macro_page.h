#pragma once
// The macro part of the advanced page: its four child controls (repeat count
// box, macro name box, macro list, event list), the macro commands of the
// page, recording, and the event list's context menu and in-place pause edit.
// The logic lives in the core (macros/macro_commands, recording,
// event_list_edit); this class copies its MacroPageView to the widgets and
// turns widget events into its operations.

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "actions/driver_state.h"
#include "app/window/macro_list_widgets.h"
#include "config/language.h"
#include "macros/event_list_edit.h"
#include "macros/macro_commands.h"
#include "macros/recording.h"
#include "skin/skin_layout.h"
#include "ui/ui_state.h"

namespace pelorix {

class EvdevKeyboardGrab;

// Control identifiers, kept as the "controlId" property of the widgets.
inline constexpr int kMacroNameBoxId = 10000;
// The lists' selection and scroll thumb, and the scroll track.
inline const QColor kListAccent{255, 140, 0};
inline const QColor kListTrack{40, 40, 40};
inline constexpr int kMacroListId = 10001;
inline constexpr int kEventListId = 10002;
inline constexpr int kRepeatCountBoxId = 10004;

inline constexpr const char* kOverflowText = "Overflow!!!";

class MacroPage : public QObject {
    Q_OBJECT
  public:
    MacroPage(QWidget* window, DriverState& state, UiState& ui, const SkinLayout& layout,
              std::string userFolder);
    ~MacroPage() override;

    // The control windows follow the page. Create makes them, empty, at their
    // layout rectangles in the order repeat count box, macro name box, macro
    // list, event list; the caller then repaints, RefillMacroList, repaints.
    // Destroy removes them in the same order.
    void Create();
    void Destroy();
    bool created() const { return eventList_ != nullptr; }
    // The current language's label font, for the controls.
    void SetFont(const QFont& font);

    // After the macro file was loaded at start-up: the event list first
    // selects the last step of the current macro.
    void OnMacrosLoaded();

    void RefillMacroList();
    // Follows the macro list's selection (its change notification).
    void SelectMacro();
    void FillEventList(int macro);

    // The page's commands (advanced page regions 0 ... 6).
    void ImportMacros();  // the open-file dialog, then ImportMacrosFrom
    void ExportMacros();  // the save-file dialog, then ExportMacrosTo
    void ImportMacrosFrom(const std::filesystem::path& file);
    bool ExportMacrosTo(const std::filesystem::path& file);
    void AddMacro();
    void DeleteMacro();
    void StartRecording();
    void StopRecording();
    void ApplyRepeatCountAndSave();
    void ToggleRepeat();

    // The event list's right-button release and the commands of its menu
    // (either language's identifiers).
    void OnEventListRightClick(QPoint viewportPos, QPoint globalPos);
    void RunEventListCommand(int commandId);

    bool recording() const { return recording_.recording; }
    // Press and release lines in the event list, painted by the frame.
    int pressCount() const { return view_.events.pressCount; }
    int releaseCount() const { return view_.events.releaseCount; }

    // The controls, null while the page is not shown.
    QLineEdit* repeatCountBox() const { return repeatCountBox_; }
    QLineEdit* macroNameBox() const { return macroNameBox_; }
    QListWidget* macroList() const { return macroList_; }
    CEditableListBox* eventList() const { return eventList_; }
    const EventListState& eventListState() const { return listState_; }

    // Where recording reads the time of day (milliseconds, UTC); tests set a
    // clock of their own.
    void SetTimeOfDaySource(std::function<int()> source) { timeOfDay_ = std::move(source); }
    // Where recording looks for keyboard event devices to grab ("/dev/input").
    void SetInputDeviceFolder(std::string folder) { inputDeviceFolder_ = std::move(folder); }
    // Keyboards whose event devices the current recording has grabbed.
    int grabbedKeyboards() const;

  Q_SIGNALS:
    // The counters, the Record/Stop label or the repeat region changed.
    void repaintRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Language language() const { return state_.language.load(); }
    EventListRule Rule() const;
    std::filesystem::path MacroFile() const;
    void SyncControls();
    void SyncEventList();
    QString ListStyleSheet() const;
    void StyleControl(QWidget* control, int controlId, const char* name) const;
    void ShowMessage(const QString& text);
    void ShowEventListMenu(QPoint globalPos);
    void OnEndEdit();
    void TakeKeyboard();
    void ReleaseKeyboard();
    bool RecordKeyEvent(const QKeyEvent& event);
    void RecordEvdevKey(int code, bool press, bool altHeld, bool controlHeld);
    bool RecordMessage(const KeyMessage& message);

    QPointer<QWidget> window_;
    DriverState& state_;
    UiState& ui_;
    const SkinLayout& layout_;
    std::string userFolder_;
    QFont font_;

    MacroPageView view_;
    EventListState listState_;
    RecordingState recording_;
    std::function<int()> timeOfDay_;
    std::string inputDeviceFolder_ = "/dev/input";
    EvdevKeyboardGrab* evdevGrab_ = nullptr;
    bool keyboardTaken_ = false;
    bool syncing_ = false;

    QPointer<QLineEdit> repeatCountBox_;
    QPointer<QLineEdit> macroNameBox_;
    QPointer<QListWidget> macroList_;
    QPointer<CEditableListBox> eventList_;
};

}  // namespace pelorix
