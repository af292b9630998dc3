/*
 * Connects the core's macro operations to the window's controls. An operation changes view_ and
 * the macro table under state_.macroLock, leaves the locked block, and then shows the view,
 * repaints or reports a failure. That order matters because std::mutex cannot be locked twice by
 * one thread, and a control or message box may lead back into this class or into a frame capture,
 * which takes the same lock. view_ holds the page's texts and selections even while no controls
 * exist, and ui_.recording mirrors recording_ for the rest of the window.
 */
#include "ui/macro_page_controller.h"

#include <mutex>

#include "config/program_paths.h"
#include "macros/macro_file.h"
#include "ui/page_texts.h"

namespace pelorix {
namespace {

// u8string gives UTF-8 on every platform, but in C++20 its characters are char8_t, so they are
// copied into the plain string the messages take.
std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

// Built anew for each core call, so the call sees the selected line, recording flag and language
// of that moment.
EventListRule MacroPageController::Rule() const {
    return EventListRule{listState_.selectedLine, recording_.recording, state_.language.load()};
}

void MacroPageController::Sync() {
    // Without controls the repaint is still requested, since the window itself draws the counters
    // and the repeat region.
    if (controls_.Created())
        controls_.Show(view_, false);
    controls_.Repaint();
}

void MacroPageController::ControlsCreated() {
    // Cleared before showing, so new controls do not appear with texts and selections from the
    // last time the page was open.
    ClearControls(view_);
    controls_.Show(view_, false);
}

void MacroPageController::MacroChosen(int row) {
    // Stored first, because SelectMacro passes the core no row of its own; the choice reaches it
    // through view_.
    view_.macroSelection = row;
    SelectMacro();
}

void MacroPageController::OnMacrosLoaded() {
    std::lock_guard<std::mutex> guard(state_.macroLock);
    listState_.selectedLine = InitialSelectedLine(state_.macros);
}

void MacroPageController::RefillMacroList() {
    if (!controls_.Created())
        return;
    {
        std::lock_guard<std::mutex> guard(state_.macroLock);
        // The qualifier selects the core's function; the bare name would find this class's member
        // of the same name.
        pelorix::RefillMacroList(view_, state_.macros, Rule());
    }
    Sync();
}

void MacroPageController::SelectMacro() {
    if (!controls_.Created())
        return;
    {
        std::lock_guard<std::mutex> guard(state_.macroLock);
        pelorix::SelectMacro(view_, state_.macros, Rule());
    }
    Sync();
}

void MacroPageController::FillEventList(int macro) {
    {
        std::lock_guard<std::mutex> guard(state_.macroLock);
        // The macro is given by the caller and may differ from the one selected in the list. Sync
        // checks for the controls itself, so the view is filled even without them.
        pelorix::FillEventList(view_, state_.macros, macro, Rule());
    }
    Sync();
}

bool MacroPageController::Run(UiCommandKind kind) {
    switch (kind) {
        case UiCommandKind::ImportMacros:
            ImportMacros();
            return true;
        case UiCommandKind::ExportMacros:
            ExportMacros();
            return true;
        case UiCommandKind::AddMacro:
            AddMacro();
            return true;
        case UiCommandKind::DeleteMacro:
            DeleteMacro();
            return true;
        case UiCommandKind::StartRecording:
            StartRecording();
            return true;
        case UiCommandKind::StopRecording:
            StopRecording();
            return true;
        case UiCommandKind::ApplyRepeatCountAndSave:
            ApplyRepeatCountAndSave();
            return true;
        case UiCommandKind::ToggleRepeat:
            ToggleRepeat();
            return true;
        default:
            // False tells the caller that the command belongs to another page and is still to be
            // handled.
            return false;
    }
}

void MacroPageController::ImportMacros() {
    if (const std::optional<std::filesystem::path> file = controls_.AskForMacroFile(false))
        ImportMacrosFrom(*file);
}

void MacroPageController::ExportMacros() {
    if (const std::optional<std::filesystem::path> file = controls_.AskForMacroFile(true))
        ExportMacrosTo(*file);
}

void MacroPageController::ImportMacrosFrom(const std::filesystem::path& file) {
    const Language language = state_.language.load();
    // The import receives the mutex itself, so this method must not hold it around the call.
    switch (ImportMacroFile(file, state_.macros, state_.macroLock)) {
        case MacroImport::NotAMacroFile:
            controls_.ShowMessage(NotAMacroFileText(language, Utf8Of(file)));
            // Returns without a refill, so the list stays as it was; an unreadable file shows its
            // message and then does refill the list.
            return;
        case MacroImport::Unreadable:
            controls_.ShowMessage(std::string(kMissingFileText));
            break;
        case MacroImport::Imported:
            break;
    }
    RefillMacroList();
}

bool MacroPageController::ExportMacrosTo(const std::filesystem::path& file) {
    bool saved = false;
    {
        // Held for the whole write, so no other holder of the lock can change the macros halfway
        // through the file.
        std::lock_guard<std::mutex> guard(state_.macroLock);
        saved = SaveMacroFile(file, state_.macros);
    }
    if (!saved)
        controls_.ShowMessage(CannotWriteText(state_.language.load(), Utf8Of(file)));
    return saved;
}

void MacroPageController::AddMacro() {
    if (controls_.Created())
        controls_.FocusMacroList();
    AddMacroResult result = AddMacroResult::Ignored;
    {
        std::lock_guard<std::mutex> guard(state_.macroLock);
        result = pelorix::AddMacro(view_, state_.macros);
    }
    Sync();
    // Reported after Sync, so the page behind the message box already shows the result.
    if (result == AddMacroResult::NameTooLong)
        controls_.ShowMessage(MacroNameTooLongText(state_.language.load()));
}

void MacroPageController::DeleteMacro() {
    bool deleted = false;
    {
        std::lock_guard<std::mutex> guard(state_.macroLock);
        deleted = pelorix::DeleteMacro(view_, state_.macros, Rule());
    }
    if (deleted)
        Sync();
}

void MacroPageController::ToggleRepeat() {
    {
        std::lock_guard<std::mutex> guard(state_.macroLock);
        pelorix::ToggleRepeat(view_, state_.macros);
    }
    Sync();
}

void MacroPageController::ApplyRepeatCountAndSave() {
    if (!controls_.Created())
        return;
    // Read once, so the file written and the language of a failure message agree even if the
    // language changes in between.
    const Language language = state_.language.load();
    const std::filesystem::path file = MacroFilePath(userFolder_, language);
    bool saved = false;
    {
        std::lock_guard<std::mutex> guard(state_.macroLock);
        saved = pelorix::ApplyRepeatCountAndSave(view_, state_.macros, file);
    }
    // Shown even when the write failed, because the view and the macros in memory may have changed
    // all the same.
    Sync();
    if (!saved)
        controls_.ShowMessage(CannotWriteText(language, Utf8Of(file)));
}

void MacroPageController::StartRecording() {
    if (controls_.Created())
        controls_.FocusEventList();
    // A second start leaves the running recording alone, though the focus has already moved to the
    // event list.
    if (recording_.recording)
        return;
    bool started = false;
    {
        std::lock_guard<std::mutex> guard(state_.macroLock);
        started = pelorix::StartRecording(recording_, state_.macros, view_);
    }
    if (!started)
        return;
    ui_.recording = true;
    if (controls_.Created())
        controls_.Show(view_, false);
    // Taken after the recording state is set, so the first key that arrives already finds a
    // recording to join.
    controls_.TakeKeyboard();
    controls_.Repaint();
}

void MacroPageController::StopRecording() {
    if (controls_.Created())
        controls_.FocusEventList();
    {
        std::lock_guard<std::mutex> guard(state_.macroLock);
        pelorix::StopRecording(recording_, state_.macros, view_);
    }
    // Copies the core's flag instead of assuming false, so the two cannot disagree after the call.
    ui_.recording = recording_.recording;
    controls_.ReleaseKeyboard();
    controls_.Repaint();
}

bool MacroPageController::RecordMessage(const KeyMessage& message, int timeOfDayMs) {
    bool recorded = false;
    {
        std::lock_guard<std::mutex> guard(state_.macroLock);
        recorded = RecordKeyMessage(recording_, state_.macros, view_, state_.language.load(),
                                    message, timeOfDayMs);
    }
    if (recorded) {
        // A key adds to the event list alone, so the other controls are not rewritten for each
        // keystroke.
        if (controls_.Created())
            controls_.Show(view_, true);
        controls_.Repaint();
    }
    return recorded;
}

bool MacroPageController::RightClickEventList(int line, bool inside) {
    // The menu's commands edit event lines, which must not happen while keys are still being added
    // to them.
    if (recording_.recording || ui_.page.load() != Page::Advanced || !controls_.Created())
        return false;
    const bool showMenu = pelorix::RightClickEventList(listState_, view_, line, inside);
    // Copied back whether or not a menu follows, since the click may have changed the selection in
    // the view.
    controls_.Show(view_, true);
    return showMenu;
}

void MacroPageController::RunEventListCommand(int commandId) {
    // An id that is no menu command gives none and is ignored.
    const std::optional<EventListMenuCommand> command = EventListMenuCommandOf(commandId);
    if (!command)
        return;
    EventListOutcome outcome;
    {
        // The core gets the number of lines the view holds, so it judges the command against the
        // list the user clicked in.
        std::lock_guard<std::mutex> guard(state_.macroLock);
        outcome = pelorix::RunEventListCommand(listState_, state_.macros,
                                               static_cast<int>(view_.events.lines.size()),
                                               recording_.recording, *command);
    }
    if (outcome.overflow)
        controls_.ShowMessage(std::string(kOverflowText));
    if (outcome.refill)
        FillEventList(listState_.menuMacro);
    // Last on purpose: a refill rewrites the event list, which would disturb an in-place edit
    // already open in it.
    if (outcome.beginEdit && controls_.Created())
        controls_.BeginEdit();
}

void MacroPageController::EditEnded(const std::optional<std::string>& lineText) {
    if (!controls_.Created())
        return;
    bool refill = true;
    if (lineText) {
        // The guard ends with this block; FillEventList below locks the same mutex and would block
        // if it were still held.
        std::lock_guard<std::mutex> guard(state_.macroLock);
        refill = StoreEditedDelay(listState_, state_.macros, *lineText);
    }
    if (refill)
        FillEventList(listState_.menuMacro);
}

}  // namespace pelorix
