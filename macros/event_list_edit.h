#pragma once
// Editing a macro's steps in the event list without the toolkit: the right
// click that picks a line, the context menu's commands (insert a mouse-button
// step before or after, delete, modify the pause) and storing an edited pause.
// Lines are numbered as in event_lines.h: line 2j is step j, line 2j + 1 the
// pause after it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "macros/macro_commands.h"
#include "macros/macro_table.h"

namespace pelorix {

// Inserting into a macro of this many steps or more is refused ("Overflow!!!").
inline constexpr int kMaxEditableEvents = 254;
// The pause of an inserted step.
inline constexpr std::uint16_t kInsertedPause = 30;

struct EventListState {
    int selectedLine = 0;  // line under the cursor at the last right click, moved by the commands
    int lineCountAtMenu = 0;  // lines in the list at the last right click
    int menuMacro = 0;        // macro the commands act on; kNoSelection when none is selected
    int menuEvent = 0;        // step the commands act on
};

// The line under a point y pixels below the top of the list's client area,
// with the list scrolled to topLine and lines itemHeight pixels high; 0 when
// the height is 0. Points below the last line give lines past the end.
int LineAtPoint(int itemHeight, int topLine, int y);

// A right-button release over the event list at line `line` (LineAtPoint);
// inside: the point lies in the list's client area. Selects that line (none
// when there is no such line) and takes the macro and step the commands will
// act on. True when the context menu is to be shown: inside the list, on a
// line or over an empty list.
bool RightClickEventList(EventListState& state, MacroPageView& view, int line, bool inside);

enum class EventListEditKind : std::uint8_t { InsertBefore, InsertAfter, ModifyDelay, Delete };

struct EventListMenuCommand {
    EventListEditKind kind = EventListEditKind::Delete;
    std::uint8_t keyCode = 0;  // the mouse key of an insert
    std::uint8_t action = 0;   // press or release of an insert

    friend bool operator==(const EventListMenuCommand&, const EventListMenuCommand&) = default;
};

// The event list menu's command identifiers, the same in both languages:
// insert before (Add Forward) or after (Add Backward) the selected step a
// left, right or middle button's press (Down) or release (Up); change the
// pause; delete the step.
inline constexpr int kCmdAddForwardLeftDown = 32802;
inline constexpr int kCmdAddForwardLeftUp = 32803;
inline constexpr int kCmdAddForwardRightDown = 32804;
inline constexpr int kCmdAddForwardRightUp = 32805;
inline constexpr int kCmdAddForwardMidDown = 32806;
inline constexpr int kCmdAddForwardMidUp = 32807;
inline constexpr int kCmdAddBackwardLeftDown = 32809;
inline constexpr int kCmdAddBackwardLeftUp = 32810;
inline constexpr int kCmdAddBackwardRightDown = 32811;
inline constexpr int kCmdAddBackwardRightUp = 32812;
inline constexpr int kCmdAddBackwardMidDown = 32813;
inline constexpr int kCmdAddBackwardMidUp = 32814;
inline constexpr int kCmdModifyDelay = 32780;
inline constexpr int kCmdDelete = 32781;

// The command of an event list menu identifier.
std::optional<EventListMenuCommand> EventListMenuCommandOf(int commandId);

// Inserts a step at position (at most the step count) with the inserted
// pause, moving the steps from there one place up; selectedLine moves two
// lines on. False, with nothing changed, when the macro already has 254 steps.
bool InsertEvent(MacroSlot& slot, int position, std::uint8_t keyCode, std::uint8_t action,
                 int& selectedLine);

// Removes step `event`; the steps after it move down. An empty macro stays empty.
void RemoveEvent(MacroSlot& slot, int event);

// What the toolkit layer does after a command.
struct EventListOutcome {
    bool overflow = false;   // show "Overflow!!!"
    bool refill = false;     // FillEventList of state.menuMacro
    bool beginEdit = false;  // open the edit box over the selected line

    friend bool operator==(const EventListOutcome&, const EventListOutcome&) = default;
};

// Runs a context menu command on the macro and step taken at the right click.
// lineCount: the lines the event list has now. Nothing happens while
// recording or when no macro is selected.
EventListOutcome RunEventListCommand(EventListState& state, MacroTable& table, int lineCount,
                                     bool recording, const EventListMenuCommand& command);

// The pause typed into a pause line: the text before the first "ms", decimal
// with leading blanks, 0 when it is not a number; kept to its low 16 bits.
std::uint16_t DelayOfLineText(std::string_view text);

// After an in-place edit ended (committed or not): stores the pause read from
// line selectedLine's text as the pause of the step taken at the right click.
// True when the event list is to be rebuilt (FillEventList of menuMacro).
bool StoreEditedDelay(const EventListState& state, MacroTable& table, std::string_view lineText);

}  // namespace pelorix
