/*
 * Keeps the page's view and the macro table in step while macros are selected, added, deleted and
 * given repeat counts. Entry k of macroNames stands for slots[k], so adding and deleting change
 * both sides and set currentMacro along with macroSelection. FillEventList turns a slot into
 * visible lines: RefillMacroList reaches it through SelectMacro, and DeleteMacro calls it once the
 * slots have moved.
 */
#include "macros/macro_commands.h"

#include <algorithm>
#include <string>

#include "config/private_profile.h"
#include "macros/macro_file.h"

namespace pelorix {

namespace {

// The bound is the array's capacity, not macroCount: after the last macro is deleted currentMacro
// is 0, which still passes and reaches the freed slot 0.
bool ValidMacroIndex(int m) {
    return m >= 0 && m < kMaxMacros;
}

void ShowRepeatOf(MacroPageView& view, const MacroSlot& slot) {
    // repeatOn is a raw byte that can hold more than 0 and 1: a 2 shows "1" in a disabled box,
    // while the slot keeps its own count.
    if (slot.repeatOn == 1) {
        view.repeatText = std::to_string(slot.repeatCount);
        view.repeatEnabled = true;
    } else {
        view.repeatText = "1";
        view.repeatEnabled = false;
    }
}

void EmptyEventList(MacroPageView& view) {
    view.events = EventLines{};
    view.eventSelection = kNoSelection;
}

}  // namespace

void ClearControls(MacroPageView& view) {
    const int presses = view.events.pressCount;
    const int releases = view.events.releaseCount;
    view = MacroPageView{};
    view.events.pressCount = presses;
    view.events.releaseCount = releases;
}

void FillEventList(MacroPageView& view, const MacroTable& table, int m, const EventListRule& rule) {
    EmptyEventList(view);
    if (!ValidMacroIndex(m))
        return;
    const MacroSlot& slot = table.slots[static_cast<std::size_t>(m)];
    if (slot.eventCount == 0)
        return;
    view.events = BuildEventLines(slot, rule.language);
    const int lineCount = static_cast<int>(view.events.lines.size());
    if (rule.recording) {
        view.eventSelection = lineCount - 1;
    } else {
        view.eventSelection = rule.selectedLine >= 0 && rule.selectedLine < lineCount
                                  ? rule.selectedLine
                                  : kNoSelection;
    }
    ShowRepeatOf(view, slot);
}

void SelectMacro(MacroPageView& view, MacroTable& table, const EventListRule& rule) {
    const int entry = view.macroSelection;
    // Without a valid entry the name box is cleared, yet the event list is still filled from
    // currentMacro.
    const bool valid = entry >= 0 && entry < static_cast<int>(view.macroNames.size());
    // A list without a selection leaves currentMacro where it was.
    if (valid)
        table.currentMacro = entry;
    view.nameText = valid ? view.macroNames[static_cast<std::size_t>(entry)] : std::string();
    FillEventList(view, table, table.currentMacro, rule);
}

void RefillMacroList(MacroPageView& view, MacroTable& table, const EventListRule& rule) {
    view.macroNames.clear();
    view.macroSelection = kNoSelection;
    const int count = std::clamp<int>(table.macroCount, 0, kMaxMacros);
    for (int k = 0; k < count; ++k)
        view.macroNames.push_back(table.slots[static_cast<std::size_t>(k)].NameUtf8());
    if (count == 0)
        return;
    // A stale index is pulled to the nearest macro: with 3 macros, currentMacro 7 becomes 2.
    view.macroSelection = std::clamp(table.currentMacro, 0, count - 1);
    table.currentMacro = view.macroSelection;
    SelectMacro(view, table, rule);
}

AddMacroResult AddMacro(MacroPageView& view, MacroTable& table) {
    const std::string text = view.nameText;
    if (table.macroCount >= kMaxMacros || text.empty())
        return AddMacroResult::Ignored;
    // A name the slot cannot hold is refused rather than cut.
    MacroSlot named;
    // The name is tried on a scratch slot, so a refusal leaves the table and the view untouched.
    if (!named.SetName(text))
        return AddMacroResult::NameTooLong;

    const int count = std::max<int>(table.macroCount, 0);
    // Starting at count means "not found": d stays there when no name matches, and it is then also
    // the first free slot, which exists because a full table has already returned.
    int d = count;
    for (int k = 0; k < count; ++k) {
        if (table.slots[static_cast<std::size_t>(k)].NameUtf8() == text) {
            d = k;
            break;
        }
    }
    table.currentMacro = d;
    const bool added = d == count;
    if (added) {
        MacroSlot& slot = table.slots[static_cast<std::size_t>(d)];
        slot.name = named.name;
        FreeSlot(slot);
        EmptyEventList(view);
        view.macroNames.push_back(text);
        table.macroCount = static_cast<std::int16_t>(count + 1);
    }
    view.macroSelection = d < static_cast<int>(view.macroNames.size()) ? d : kNoSelection;
    return added ? AddMacroResult::Added : AddMacroResult::SelectedExisting;
}

bool DeleteMacro(MacroPageView& view, MacroTable& table, const EventListRule& rule) {
    const int entries = static_cast<int>(view.macroNames.size());
    const int d = view.macroSelection;
    if (rule.recording || entries == 0 || d < 0 || d >= entries)
        return false;
    const int count = std::clamp<int>(table.macroCount, 0, kMaxMacros);
    // Ascending order matters, as each slot must be copied down before it is overwritten. With d =
    // 1 and count = 4, slot 2 goes to 1 and 3 to 2; slot 3 is then freed and the count becomes 3.
    for (int k = d + 1; k < count; ++k)
        table.slots[static_cast<std::size_t>(k - 1)] = table.slots[static_cast<std::size_t>(k)];

    view.macroNames.erase(view.macroNames.begin() + d);
    // Selects the macro before the deleted one. Deleting entry 0 keeps index 0, which now holds
    // the former entry 1.
    const int next = d > 0 ? d - 1 : 0;
    table.currentMacro = next;
    if (view.macroNames.empty()) {
        view.macroSelection = kNoSelection;
        view.nameText.clear();
        view.repeatText = "1";
        view.repeatEnabled = false;
    } else {
        view.macroSelection = next;
        view.nameText = view.macroNames[static_cast<std::size_t>(next)];
    }
    // The name list can have entries while the table counts none; the test then keeps count - 1
    // from indexing slot -1.
    if (count > 0) {
        FreeSlot(table.slots[static_cast<std::size_t>(count - 1)]);
        table.macroCount = static_cast<std::int16_t>(count - 1);
    }
    // Runs after the shift and the freeing, so it shows the slot's new contents, or an empty list
    // when the last macro went.
    FillEventList(view, table, table.currentMacro, rule);
    return true;
}

void ToggleRepeat(MacroPageView& view, MacroTable& table) {
    if (!ValidMacroIndex(table.currentMacro))
        return;
    MacroSlot& slot = table.slots[static_cast<std::size_t>(table.currentMacro)];
    slot.repeatOn = slot.repeatOn == 0 ? 1 : 0;
    ShowRepeatOf(view, slot);
}

std::uint16_t RepeatCountOf(std::string_view text) {
    // Clamping happens before narrowing to 16 bits: 70000 gives 65535, where a bare cast would
    // wrap to 4464.
    return static_cast<std::uint16_t>(std::clamp(ParseDecimal(text), 1, kMaxRepeatCount));
}

bool ApplyRepeatCountAndSave(MacroPageView& view, MacroTable& table,
                             const std::filesystem::path& macroFile) {
    const int typed = ParseDecimal(view.repeatText);
    const std::uint16_t count = RepeatCountOf(view.repeatText);
    // Compares numbers, not text: "007" parses to 7 and stays as typed, while "0" becomes "1" in
    // the box.
    if (typed != count)
        view.repeatText = std::to_string(count);
    if (ValidMacroIndex(table.currentMacro))
        table.slots[static_cast<std::size_t>(table.currentMacro)].repeatCount = count;
    return SaveMacroFile(macroFile, table);
}

int InitialSelectedLine(const MacroTable& table) {
    if (!ValidMacroIndex(table.currentMacro))
        return 0;
    const int events = table.slots[static_cast<std::size_t>(table.currentMacro)].eventCount;
    return events > 0 ? LineOfEvent(events - 1) : 0;
}

}  // namespace pelorix
