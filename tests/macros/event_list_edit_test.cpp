#include "macros/event_list_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro_page_support.h"

namespace pelorix {
namespace {

using test::EventsOf;
using test::SlotOf;
using test::TableOf;
using test::ViewOf;

constexpr std::uint8_t P = kActionPress;
constexpr std::uint8_t R = kActionRelease;

// Key codes and delays all differ, so a step that lands in the wrong place or loses a field shows
// up in a comparison.
const MacroEvent kA{65, P, 11}, kB{66, P, 22}, kC{67, R, 33}, kD{68, R, 44};

TEST(EventListMenu, IdentifiersGiveTheirCommands) {
    using C = EventListEditKind;
    struct Case {
        int id;
        EventListMenuCommand command;
    } cases[] = {
        {32802, {C::InsertBefore, 240, P}}, {32803, {C::InsertBefore, 240, R}},
        {32804, {C::InsertBefore, 241, P}}, {32805, {C::InsertBefore, 241, R}},
        {32806, {C::InsertBefore, 242, P}}, {32807, {C::InsertBefore, 242, R}},
        {32809, {C::InsertAfter, 240, P}},  {32810, {C::InsertAfter, 240, R}},
        {32811, {C::InsertAfter, 241, P}},  {32812, {C::InsertAfter, 241, R}},
        {32813, {C::InsertAfter, 242, P}},  {32814, {C::InsertAfter, 242, R}},
        {32780, {C::ModifyDelay, 0, 0}},    {32781, {C::Delete, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventListMenuCommandOf(c.id), c.command) << c.id;
    // These lie just outside or between the known identifiers, such as 32808 between the two
    // insert groups, and must give no command at all.
    for (const int other : {0, 32800, 32801, 32808, 32815, 32819, 32822, 32837, 32838})
        EXPECT_EQ(EventListMenuCommandOf(other), std::nullopt) << other;
}

TEST(LineAtPoint, ScrolledLinesCount) {
    struct Case {
        int height;
        int top;
        int y;
        int line;
    } cases[] = {{16, 0, 0, 0},  {16, 0, 15, 0},    {16, 0, 16, 1},
                 {16, 3, 20, 4}, {12, 10, 121, 20}, {0, 4, 50, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(LineAtPoint(c.height, c.top, c.y), c.line) << c.height << " " << c.top;
}

TEST(RightClickEventList, PicksLineMacroAndStep) {
    struct Case {
        const char* what;
        int events;
        int line;
        bool inside;
        bool menu;
        int selection;
        int menuEvent;
    } cases[] = {
        {"pause line after step 2", 4, 5, true, true, 5, 2},
        {"step line", 4, 6, true, true, 6, 3},
        {"below the last line", 4, 7, true, false, kNoSelection, 0},
        {"outside the list", 4, 2, false, false, 2, 1},
        {"empty list", 0, 3, true, true, kNoSelection, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MacroTable table = TableOf({"Go", "Run"});
        table.slots[1].eventCount = static_cast<std::uint8_t>(c.events);
        table.currentMacro = 1;
        MacroPageView view = ViewOf(table);
        EventListState state;
        EXPECT_EQ(RightClickEventList(state, view, c.line, c.inside), c.menu);
        // The clicked line is kept as it is, even when no such line exists; only the view's
        // selection is limited to real lines.
        EXPECT_EQ(state.selectedLine, c.line);
        EXPECT_EQ(view.eventSelection, c.selection);
        EXPECT_EQ(state.lineCountAtMenu, c.events > 0 ? 2 * c.events - 1 : 0);
        EXPECT_EQ(state.menuMacro, 1);
        EXPECT_EQ(state.menuEvent, c.menuEvent);
    }
}

// A new step adds two lines, so the selected line goes from 3 to 5 whatever the position. A
// position past the end, such as 9 with three steps, appends. The new step gets a delay of 30.
TEST(InsertEvent, MovesLaterStepsUpAndTheSelectionOn) {
    struct Case {
        int position;
        std::vector<MacroEvent> after;
    } cases[] = {
        {0, {{240, P, 30}, kA, kB, kC}},
        {1, {kA, {240, P, 30}, kB, kC}},
        {3, {kA, kB, kC, {240, P, 30}}},
        {9, {kA, kB, kC, {240, P, 30}}},
    };
    for (const Case& c : cases) {
        MacroSlot slot = SlotOf("Go", {kA, kB, kC});
        int selectedLine = 3;
        EXPECT_TRUE(InsertEvent(slot, c.position, 240, P, selectedLine));
        EXPECT_EQ(EventsOf(slot), c.after) << c.position;
        EXPECT_EQ(selectedLine, 5);
    }
}

TEST(InsertEvent, A254StepMacroOverflows) {
    MacroSlot slot = SlotOf("Go", {kA});
    // Only the count is raised, which is enough to reach the limit: the first insert goes from 253
    // to 254, the second is refused.
    slot.eventCount = 253;
    int selectedLine = 1;
    EXPECT_TRUE(InsertEvent(slot, 0, 241, R, selectedLine));
    EXPECT_EQ(slot.eventCount, 254);
    const MacroSlot full = slot;
    EXPECT_FALSE(InsertEvent(slot, 0, 241, R, selectedLine));
    // A refused insert must leave both the steps and the selected line as they were, here 3 after
    // the first insert.
    EXPECT_EQ(slot, full);
    EXPECT_EQ(selectedLine, 3);
}

TEST(RemoveEvent, LaterStepsMoveDown) {
    struct Case {
        int event;
        std::vector<MacroEvent> after;
    } cases[] = {{0, {kB, kC, kD}}, {1, {kA, kC, kD}}, {3, {kA, kB, kC}}};
    for (const Case& c : cases) {
        MacroSlot slot = SlotOf("Go", {kA, kB, kC, kD});
        RemoveEvent(slot, c.event);
        EXPECT_EQ(EventsOf(slot), c.after) << c.event;
        EXPECT_EQ(slot.events[3], kD);  // the last cell keeps what it held
    }
    MacroSlot empty = SlotOf("Go", {});
    // Removing from an empty macro must leave the count at 0 rather than take one off it.
    RemoveEvent(empty, 0);
    EXPECT_EQ(empty.eventCount, 0);
}

// The page after a right click on `line` of macro 1 (steps A, B, C, D).
struct Clicked {
    MacroTable table = TableOf({"Go", "Run"});
    MacroPageView view;
    EventListState state;
    // The number of lines at the time of the click; Run passes this on even if a test changes the
    // table afterwards.
    int lineCount = 0;

    // The steps and currentMacro are set before the view is made from the table, and the click
    // comes last because it works on that view.
    explicit Clicked(int line, std::vector<MacroEvent> events = {kA, kB, kC, kD}) {
        MacroSlot& slot = table.slots[1];
        for (std::size_t j = 0; j < events.size(); ++j)
            slot.events[j] = events[j];
        slot.eventCount = static_cast<std::uint8_t>(events.size());
        table.currentMacro = 1;
        view = ViewOf(table);
        RightClickEventList(state, view, line, true);
        lineCount = static_cast<int>(view.events.lines.size());
    }

    // Runs a menu command and, when the outcome asks for it, refills the view as the page would,
    // since RunEventListCommand is not given the view. commandId must be a known identifier: the
    // optional is dereferenced unchecked.
    EventListOutcome Run(int commandId, bool recording = false) {
        const EventListOutcome outcome = RunEventListCommand(state, table, lineCount, recording,
                                                             *EventListMenuCommandOf(commandId));
        if (outcome.refill) {
            FillEventList(view, table, state.menuMacro,
                          EventListRule{state.selectedLine, recording, Language::English});
        }
        return outcome;
    }
};

TEST(EventListCommands, InsertAndDelete) {
    const MacroEvent leftDown{240, P, 30}, rightUp{241, R, 30}, midDown{242, P, 30};
    struct Case {
        const char* what;
        int line;
        std::vector<MacroEvent> events;
        int command;
        std::vector<MacroEvent> after;
        int selectedLine;
    } cases[] = {
        {"add forward on the pause after step 2",
         5,
         {kA, kB, kC, kD},
         32802,
         {kA, kB, leftDown, kC, kD},
         7},
        {"add backward on step 1", 2, {kA, kB, kC, kD}, 32812, {kA, kB, rightUp, kC, kD}, 4},
        {"add backward on the last step", 6, {kA, kB, kC, kD}, 32813, {kA, kB, kC, kD, midDown}, 8},
        {"add forward on an empty list", 0, {}, 32802, {leftDown}, 2},
        {"add backward on an empty list", 3, {}, 32809, {leftDown}, 0},
        {"delete step 0 from its line", 0, {kA, kB, kC, kD}, 32781, {kB, kC, kD}, 0},
        {"delete step 0 from its pause", 1, {kA, kB, kC, kD}, 32781, {kB, kC, kD}, 0},
        {"delete step 1 from its pause", 3, {kA, kB, kC, kD}, 32781, {kA, kC, kD}, 1},
        {"delete the last step", 6, {kA, kB, kC, kD}, 32781, {kA, kB, kC}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clicked page(c.line, c.events);
        const EventListOutcome outcome = page.Run(c.command);
        EXPECT_FALSE(outcome.overflow);
        EXPECT_TRUE(outcome.refill);
        EXPECT_FALSE(outcome.beginEdit);
        EXPECT_EQ(EventsOf(page.table.slots[1]), c.after);
        EXPECT_EQ(page.state.selectedLine, c.selectedLine);
        EXPECT_EQ(page.view.events.lines,
                  BuildEventLines(page.table.slots[1], Language::English).lines);
        const int lines = static_cast<int>(page.view.events.lines.size());
        // The remembered line can lie past the end: the forward insert on an empty list leaves it
        // at 2 while the list has one line, so the view selects nothing.
        EXPECT_EQ(page.view.eventSelection, c.selectedLine < lines ? c.selectedLine : kNoSelection);
    }
}

TEST(EventListCommands, ModifyDelayOpensTheEditBoxOnlyOnAPauseLine) {
    struct Case {
        int line;
        std::vector<MacroEvent> events;
        bool edit;
    } cases[] = {{1, {kA, kB}, true}, {0, {kA, kB}, false}, {2, {kA, kB}, false}, {1, {}, false}};
    for (const Case& c : cases) {
        Clicked page(c.line, c.events);
        const MacroTable before = page.table;
        const EventListOutcome outcome = page.Run(32780);
        EXPECT_EQ(outcome.beginEdit, c.edit) << c.line;
        EXPECT_FALSE(outcome.refill);
        EXPECT_EQ(page.table.slots, before.slots);
    }
}

TEST(EventListCommands, NothingWhileRecordingOrWithoutAMacro) {
    for (const int command : {32802, 32814, 32780, 32781}) {
        SCOPED_TRACE(command);
        Clicked recording(1);
        const MacroTable before = recording.table;
        // Equality with a default outcome covers every flag at once: no refill, no edit box and no
        // overflow report.
        EXPECT_EQ(recording.Run(command, true), EventListOutcome{});
        EXPECT_EQ(recording.table.slots, before.slots);
        EXPECT_EQ(recording.state.selectedLine, 1);

        Clicked noMacro(1);
        noMacro.state.menuMacro = kNoSelection;
        EXPECT_EQ(noMacro.Run(command), EventListOutcome{});
        EXPECT_EQ(noMacro.table.slots, before.slots);
    }
}

TEST(EventListCommands, InsertIntoAFullMacroReportsOverflow) {
    Clicked page(1);
    // The count is raised after the click, so the state still points at step 0 and only the insert
    // meets the limit.
    page.table.slots[1].eventCount = 254;
    const MacroSlot before = page.table.slots[1];
    const EventListOutcome outcome = page.Run(32809);
    EXPECT_TRUE(outcome.overflow);
    EXPECT_EQ(page.table.slots[1], before);
    EXPECT_EQ(page.state.selectedLine, 1);
}

// Reading stops at the first character that is not a digit, so 12ab34ms gives 12, and text without
// a leading number gives 0. Larger values keep their low 16 bits: 70000 - 65536 = 4464. The last
// case gives 65535, not the 59391 its own low bits would give, as when a number is first held at a
// signed maximum.
TEST(DelayOfLineText, NumberBeforeMsKeptTo16Bits) {
    struct Case {
        const char* text;
        std::uint16_t delay;
    } cases[] = {
        {"    120ms", 120},
        {"250", 250},
        {"  42ms and more", 42},
        {"70000", 4464},
        {"abc", 0},
        {"ms", 0},
        {"", 0},
        {"12ab34ms", 12},
        {"65535ms", 65535},
        {"65536", 0},
        {"99999999999", 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DelayOfLineText(c.text), c.delay) << c.text;
}

TEST(StoreEditedDelay, StoresIntoTheStepTakenAtTheRightClick) {
    Clicked page(3);  // the pause after step 1
    // Puts the typed text in the line, as an edit box would leave it: bare digits, without the
    // indent and unit that the refill below restores.
    page.view.events.lines[3] = "250";
    EXPECT_TRUE(StoreEditedDelay(page.state, page.table, page.view.events.lines[3]));
    EXPECT_EQ(page.table.slots[1].events[1].delay, 250);
    FillEventList(page.view, page.table, page.state.menuMacro,
                  EventListRule{page.state.selectedLine, false, Language::English});
    EXPECT_EQ(page.view.events.lines[3], "    250ms");

    // Without a macro remembered from the click there is nowhere to store the delay, so the call
    // must fail and leave the slots untouched.
    page.state.menuMacro = kNoSelection;
    const MacroTable before = page.table;
    EXPECT_FALSE(StoreEditedDelay(page.state, page.table, "7"));
    EXPECT_EQ(page.table.slots, before.slots);
}

}  // namespace
}  // namespace pelorix
