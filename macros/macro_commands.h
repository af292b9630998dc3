#pragma once
// The macro part of the advanced page without the toolkit: what its four
// child controls show (the macro list, the name box, the repeat count box and
// the event list with its counters), how they follow the macro table, and the
// page's macro commands. The toolkit layer copies MacroPageView to its widgets
// after every operation and writes what the user typed or selected back into
// it before the next one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/language.h"
#include "macros/event_lines.h"
#include "macros/macro_table.h"

namespace pelorix {

inline constexpr int kNoSelection = -1;
inline constexpr int kMaxRepeatCount = 65535;

struct MacroPageView {
    std::vector<std::string> macroNames;  // macroList: entry k is macro k
    int macroSelection = kNoSelection;
    std::string nameText;    // macroNameBox
    std::string repeatText;  // repeatCountBox
    bool repeatEnabled = true;
    // eventList's lines, and the press and release counters the page paints.
    EventLines events;
    int eventSelection = kNoSelection;

    friend bool operator==(const MacroPageView&, const MacroPageView&) = default;
};

// How the event list picks its selected line while it is being filled: the
// last line while recording, otherwise line selectedLine (none when there is
// no such line).
struct EventListRule {
    int selectedLine = 0;
    bool recording = false;
    Language language = Language::Chinese;
};

// Freshly created control windows: empty lists and boxes, the repeat box
// enabled. The counters belong to the page, not to the windows, and stay.
void ClearControls(MacroPageView& view);

// Rebuilds eventList for macro m: emptied with both counters 0; then, when m
// has steps, their lines, the selection by rule, and the repeat box from m
// (its count, enabled, when repeatOn is 1; else "1", disabled). A macro
// without steps leaves the repeat box as it was.
void FillEventList(MacroPageView& view, const MacroTable& table, int m, const EventListRule& rule);

// Follows the macro list's selection: it becomes currentMacro, its name goes
// into the name box, and its steps into the event list.
void SelectMacro(MacroPageView& view, MacroTable& table, const EventListRule& rule);

// Rebuilds the macro list from the table and, when there are macros, selects
// currentMacro (kept within the list) and follows it with SelectMacro.
void RefillMacroList(MacroPageView& view, MacroTable& table, const EventListRule& rule);

enum class AddMacroResult {
    Added,             // a new macro at the end, selected
    SelectedExisting,  // the name was taken: that macro is selected instead
    Ignored,           // twelve macros already, or no name
    NameTooLong,       // more than 19 UTF-16 units: refused, nothing changed
};

// Adds a macro named by the name box, or selects the macro that already has
// that exact name. The selection changes without SelectMacro, so the name box
// and the repeat box stay as they are.
AddMacroResult AddMacro(MacroPageView& view, MacroTable& table);

// Deletes the selected macro; the macros after it move down one slot, and the
// slot that was last in use is freed. Nothing happens while recording or when
// the list is empty or has no selection. True when a macro was deleted.
bool DeleteMacro(MacroPageView& view, MacroTable& table, const EventListRule& rule);

// Switches repeatOn of currentMacro between 0 and 1 and shows the repeat box
// accordingly. Nothing is saved.
void ToggleRepeat(MacroPageView& view, MacroTable& table);

// The repeat count typed into the box: decimal with leading blanks and a
// sign, non-numeric text 0; brought into 1 ... 65535.
std::uint16_t RepeatCountOf(std::string_view text);

// Stores the repeat box's count into currentMacro (whatever repeatOn is); a
// count brought into range is shown corrected in the box. Then saves the whole
// table to macroFile; false when the file could not be written.
bool ApplyRepeatCountAndSave(MacroPageView& view, MacroTable& table,
                             const std::filesystem::path& macroFile);

// The line selected when the page first shows currentMacro after the macro
// file was loaded at start-up: its last step's line, 0 without steps.
int InitialSelectedLine(const MacroTable& table);

}  // namespace pelorix
