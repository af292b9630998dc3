#pragma once
// The macro part of the advanced page: its four child controls (repeat count
// box, macro name box, macro list, event list), the macro commands of the
// page, recording, and the event list's context menu and in-place pause edit.
// The logic and its glue live in the core (ui/macro_page_controller.h); this
// class is its controls: it copies the MacroPageView to the widgets and
// turns widget events into the controller's operations.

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
#include <optional>
#include <string>

#include "actions/driver_state.h"
#include "app/window/macro_list_widgets.h"
#include "config/language.h"
#include "macros/event_list_edit.h"
#include "macros/macro_commands.h"
#include "macros/recording.h"
#include "skin/skin_layout.h"
#include "ui/macro_page_controller.h"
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

class MacroPage : public QObject, private MacroPageControls {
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

    void RefillMacroList() { controller_.RefillMacroList(); }
    // Follows the macro list's selection (its change notification).
    void SelectMacro() { controller_.SelectMacro(); }
    void FillEventList(int macro) { controller_.FillEventList(macro); }

    // The page's commands (advanced page regions 0 ... 6): true when kind is one.
    bool Run(UiCommandKind kind) { return controller_.Run(kind); }
    void ImportMacros() { controller_.ImportMacros(); }  // the open-file dialog first
    void ExportMacros() { controller_.ExportMacros(); }  // the save-file dialog first
    void ImportMacrosFrom(const std::filesystem::path& file) { controller_.ImportMacrosFrom(file); }
    bool ExportMacrosTo(const std::filesystem::path& file) {
        return controller_.ExportMacrosTo(file);
    }
    void AddMacro() { controller_.AddMacro(); }
    void DeleteMacro() { controller_.DeleteMacro(); }
    void StartRecording() { controller_.StartRecording(); }
    void StopRecording() { controller_.StopRecording(); }
    void ApplyRepeatCountAndSave() { controller_.ApplyRepeatCountAndSave(); }
    void ToggleRepeat() { controller_.ToggleRepeat(); }

    // The event list's right-button release and the commands of its menu
    // (either language's identifiers).
    void OnEventListRightClick(QPoint viewportPos, QPoint globalPos);
    void RunEventListCommand(int commandId) { controller_.RunEventListCommand(commandId); }

    bool recording() const { return controller_.recording(); }
    // Press and release lines in the event list, painted by the frame.
    int pressCount() const { return controller_.pressCount(); }
    int releaseCount() const { return controller_.releaseCount(); }

    // The controls, null while the page is not shown.
    QLineEdit* repeatCountBox() const { return repeatCountBox_; }
    QLineEdit* macroNameBox() const { return macroNameBox_; }
    QListWidget* macroList() const { return macroList_; }
    CEditableListBox* eventList() const { return eventList_; }
    const EventListState& eventListState() const { return controller_.eventListState(); }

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
    // MacroPageControls
    bool Created() const override { return created(); }
    void Show(const MacroPageView& view, bool eventListOnly) override;
    void Repaint() override { Q_EMIT repaintRequested(); }
    void ShowMessage(const std::string& text) override {
        ShowMessage(QString::fromStdString(text));
    }
    void FocusMacroList() override;
    void FocusEventList() override;
    void TakeKeyboard() override;
    void ReleaseKeyboard() override;
    void BeginEdit() override;
    std::optional<std::filesystem::path> AskForMacroFile(bool save) override;

    Language language() const { return state_.language.load(); }
    void SyncControls(const MacroPageView& view);
    void SyncEventList(const MacroPageView& view);
    QString ListStyleSheet() const;
    void StyleControl(QWidget* control, int controlId, const char* name) const;
    void ShowMessage(const QString& text);
    void ShowEventListMenu(QPoint globalPos);
    void OnEndEdit();
    bool RecordKeyEvent(const QKeyEvent& event);
    void RecordEvdevKey(int code, bool press, bool altHeld, bool controlHeld);
    bool RecordMessage(const KeyMessage& message);

    QPointer<QWidget> window_;
    DriverState& state_;
    UiState& ui_;
    const SkinLayout& layout_;
    std::string userFolder_;
    QFont font_;

    MacroPageController controller_{state_, ui_, userFolder_, *this};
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
