/*
 * Edits a macro's steps in two stages. A right click stores the line, macro and step in
 * EventListState, and a later menu command or finished pause edit works on those stored values,
 * not on the current selection. The macro index is checked against the table again each time,
 * because the table may have changed since the click. Commands change only the slot and the state;
 * the returned outcome tells the caller what to redraw or open.
 */
#include "macros/event_list_edit.h"

#include <algorithm>

#include "config/private_profile.h"
#include "macros/event_lines.h"

namespace pelorix {

namespace {

struct MenuEntry {
    int id;
    EventListMenuCommand command;
};

// The last two entries carry zeros because RunEventListCommand reads the key and action only for
// inserts.
constexpr MenuEntry kMenuEntries[] = {
    {kCmdAddForwardLeftDown, {EventListEditKind::InsertBefore, kLeftMouseKey, kActionPress}},
    {kCmdAddForwardLeftUp, {EventListEditKind::InsertBefore, kLeftMouseKey, kActionRelease}},
    {kCmdAddForwardRightDown, {EventListEditKind::InsertBefore, kRightMouseKey, kActionPress}},
    {kCmdAddForwardRightUp, {EventListEditKind::InsertBefore, kRightMouseKey, kActionRelease}},
    {kCmdAddForwardMidDown, {EventListEditKind::InsertBefore, kMiddleMouseKey, kActionPress}},
    {kCmdAddForwardMidUp, {EventListEditKind::InsertBefore, kMiddleMouseKey, kActionRelease}},
    {kCmdAddBackwardLeftDown, {EventListEditKind::InsertAfter, kLeftMouseKey, kActionPress}},
    {kCmdAddBackwardLeftUp, {EventListEditKind::InsertAfter, kLeftMouseKey, kActionRelease}},
    {kCmdAddBackwardRightDown, {EventListEditKind::InsertAfter, kRightMouseKey, kActionPress}},
    {kCmdAddBackwardRightUp, {EventListEditKind::InsertAfter, kRightMouseKey, kActionRelease}},
    {kCmdAddBackwardMidDown, {EventListEditKind::InsertAfter, kMiddleMouseKey, kActionPress}},
    {kCmdAddBackwardMidUp, {EventListEditKind::InsertAfter, kMiddleMouseKey, kActionRelease}},
    {kCmdModifyDelay, {EventListEditKind::ModifyDelay, 0, 0}},
    {kCmdDelete, {EventListEditKind::Delete, 0, 0}},
};

// Gives null unless the stored macro index lies within the current count, which is itself clamped
// to the slot array. The pointer refers into the table, so edits through it change the table
// directly.
MacroSlot* MenuSlot(const EventListState& state, MacroTable& table) {
    const int count = std::clamp<int>(table.macroCount, 0, kMaxMacros);
    if (state.menuMacro < 0 || state.menuMacro >= count)
        return nullptr;
    return &table.slots[static_cast<std::size_t>(state.menuMacro)];
}

}  // namespace

int LineAtPoint(int itemHeight, int topLine, int y) {
    if (itemHeight == 0)
        return 0;
    return (itemHeight * topLine + y) / itemHeight;
}

bool RightClickEventList(EventListState& state, MacroPageView& view, int line, bool inside) {
    const int lineCount = static_cast<int>(view.events.lines.size());
    // The clicked line is kept even when it lies past the end, while the view's selection becomes
    // none in that case.
    state.selectedLine = line;
    view.eventSelection = line >= 0 && line < lineCount ? line : kNoSelection;
    state.lineCountAtMenu = lineCount;
    // The list holds at most twelve macros; a selection beyond is taken as the last.
    state.menuMacro = std::min(view.macroSelection, kMaxMacros - 1);
    // Step 0 stands in when no line is selected, so an insert into an empty list has a valid
    // position.
    state.menuEvent = view.eventSelection == kNoSelection ? 0 : EventOfLine(view.eventSelection);
    return inside && (line < lineCount || lineCount == 0);
}

std::optional<EventListMenuCommand> EventListMenuCommandOf(int commandId) {
    for (const MenuEntry& e : kMenuEntries) {
        if (e.id == commandId)
            return e.command;
    }
    return std::nullopt;
}

bool InsertEvent(MacroSlot& slot, int position, std::uint8_t keyCode, std::uint8_t action,
                 int& selectedLine) {
    const int count = slot.eventCount;
    // Stopping at 254 also keeps the new count within the 8 bits it is stored in.
    if (count >= kMaxEditableEvents)
        return false;
    // Past the end the step is appended; the menu never asks for more.
    const int p = std::clamp(position, 0, count);
    slot.eventCount = static_cast<std::uint8_t>(count + 1);
    // Copying backward keeps the overlapping ranges intact: with 3 steps and p = 1, step 2 moves
    // to 3 before step 1 moves to 2.
    std::copy_backward(slot.events.begin() + p, slot.events.begin() + count,
                       slot.events.begin() + count + 1);
    // One more step means two more lines, so after an insert before, the selection stays on the
    // same step; after an insert after, it lands on the new one.
    selectedLine += 2;
    slot.events[static_cast<std::size_t>(p)] = MacroEvent{keyCode, action, kInsertedPause};
    return true;
}

void RemoveEvent(MacroSlot& slot, int event) {
    const int count = std::max(slot.eventCount - 1, 0);
    slot.eventCount = static_cast<std::uint8_t>(count);
    // Removing step 1 of 4 copies steps 2 and 3 onto 1 and 2. For the last step there is nothing
    // to move and the lower count is enough.
    if (event >= 0 && event < count) {
        std::copy(slot.events.begin() + event + 1, slot.events.begin() + count + 1,
                  slot.events.begin() + event);
    }
}

EventListOutcome RunEventListCommand(EventListState& state, MacroTable& table, int lineCount,
                                     bool recording, const EventListMenuCommand& command) {
    EventListOutcome outcome;
    MacroSlot* slot = MenuSlot(state, table);
    if (recording || slot == nullptr)
        return outcome;
    switch (command.kind) {
        case EventListEditKind::InsertBefore:
            outcome.overflow = !InsertEvent(*slot, state.menuEvent, command.keyCode, command.action,
                                            state.selectedLine);
            // Set even when the insert was refused.
            outcome.refill = true;
            break;
        case EventListEditKind::InsertAfter:
            if (lineCount > 0) {
                outcome.overflow = !InsertEvent(*slot, state.menuEvent + 1, command.keyCode,
                                                command.action, state.selectedLine);
            } else {
                outcome.overflow =
                    !InsertEvent(*slot, 0, command.keyCode, command.action, state.selectedLine);
                state.selectedLine = 0;
            }
            outcome.refill = true;
            break;
        case EventListEditKind::Delete:
            RemoveEvent(*slot, state.menuEvent);
            state.selectedLine = state.selectedLine > 2 ? state.selectedLine - 2 : 0;
            outcome.refill = true;
            break;
        case EventListEditKind::ModifyDelay:
            // Only odd lines show a pause, so the edit box does not open over a step's line.
            outcome.beginEdit = state.lineCountAtMenu > 0 && IsPauseLine(state.selectedLine);
            break;
    }
    return outcome;
}

std::uint16_t DelayOfLineText(std::string_view text) {
    const std::size_t ms = text.find("ms");
    // Without "ms" the search gives npos and the whole text is parsed.
    const int value = ParseDecimal(text.substr(0, ms));
    const int low = value & 0xFF;
    const int high = (value / 256) & 0xFF;
    // Values above 65535 wrap: 70000 gives low 112 and high 17, so 17 * 256 + 112 = 4464.
    return static_cast<std::uint16_t>(high << 8 | low);
}

bool StoreEditedDelay(const EventListState& state, MacroTable& table, std::string_view lineText) {
    MacroSlot* slot = MenuSlot(state, table);
    if (slot == nullptr)
        return false;
    if (state.menuEvent >= 0 && state.menuEvent < kMaxEvents)
        slot->events[static_cast<std::size_t>(state.menuEvent)].delay = DelayOfLineText(lineText);
    return true;
}

}  // namespace pelorix
