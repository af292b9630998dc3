/*
 * Exercises the commands of the macro page on an in-memory MacroTable and the MacroPageView that
 * mirrors it. A typical case builds a table with TableOf, fills the view with ViewOf, edits the
 * view fields or slots the command reads, runs one command and compares both structs with what is
 * expected. ViewOf itself runs RefillMacroList, which can write table.currentMacro and overwrites
 * the name, event and repeat controls, so edits to the view and the "before" copies have to come
 * after it. Saving the repeat count also goes through a file in a scratch folder, which is loaded
 * again to see what reached the disk.
 */
#include "macros/macro_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro_page_support.h"
#include "macros/macro_file.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::SlotOf;
using test::TableOf;
using test::ViewOf;

constexpr EventListRule kEnglish{0, false, Language::English};

// The current macro is brought into 0..macroCount - 1 and written back to the table as well as to
// the view. With three macros 5 becomes 2 and -2 becomes 0, so later commands can index slots with
// it.
TEST(RefillMacroList, SelectsCurrentMacroKeptWithinTheList) {
    struct Case {
        int currentMacro;
        int selected;
    } cases[] = {{5, 2}, {1, 1}, {0, 0}, {-2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currentMacro);
        MacroTable table = TableOf({"Go", "Run", "Jump"});
        table.currentMacro = c.currentMacro;
        MacroPageView view;
        RefillMacroList(view, table, kEnglish);
        EXPECT_EQ(view.macroNames, (std::vector<std::string>{"Go", "Run", "Jump"}));
        EXPECT_EQ(view.macroSelection, c.selected);
        EXPECT_EQ(table.currentMacro, c.selected);
        EXPECT_EQ(view.nameText, view.macroNames[static_cast<std::size_t>(c.selected)]);
        // TableOf gives each macro its own letter (A, B, C), so lines taken from the wrong slot
        // would not match.
        EXPECT_EQ(
            view.events.lines,
            BuildEventLines(table.slots[static_cast<std::size_t>(c.selected)], Language::English)
                .lines);
    }
}

// An empty table clears the names and the selection but leaves the name box, the event list and
// the repeat box as they were. Comparing the whole view catches a change to any other control.
TEST(RefillMacroList, WithoutMacrosOnlyTheListChanges) {
    MacroTable table = TableOf({"Go"});
    MacroPageView view = ViewOf(table);
    table.macroCount = 0;  // an import of a file without macros
    // There is no valid index to clamp to when the count is 0, so this out-of-range value is
    // expected to stay 4.
    table.currentMacro = 4;
    MacroPageView expected = view;
    expected.macroNames.clear();
    expected.macroSelection = kNoSelection;
    RefillMacroList(view, table, kEnglish);
    EXPECT_EQ(view, expected);
    EXPECT_EQ(table.currentMacro, 4);
}

TEST(FillEventList, LinesCountersSelectionAndRepeatBox) {
    const MacroSlot twoSteps = SlotOf("Go", {{65, kActionPress, 120}, {65, kActionRelease, 30}});
    struct Case {
        const char* what;
        std::uint8_t repeatOn;
        EventListRule rule;
        int selection;
        std::string repeatText;
        bool repeatEnabled;
    } cases[] = {
        {"repeat on", 1, {0, false, Language::English}, 0, "7", true},
        {"repeat off", 0, {2, false, Language::English}, 2, "1", false},
        {"only 1 counts as on", 2, {2, false, Language::English}, 2, "1", false},
        {"no such line", 0, {3, false, Language::English}, kNoSelection, "1", false},
        {"recording selects the last line", 0, {0, true, Language::English}, 2, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MacroTable table;
        table.macroCount = 1;
        table.slots[0] = twoSteps;
        table.slots[0].repeatOn = c.repeatOn;
        table.slots[0].repeatCount = 7;
        MacroPageView view;
        // A leftover counter shows that filling starts the count afresh: adding to it would give
        // 10 instead of 1.
        view.events.pressCount = 9;
        FillEventList(view, table, 0, c.rule);
        EXPECT_EQ(view.events.lines, (std::vector<std::string>{"[↓]A", "    120ms", "[↑]A"}));
        EXPECT_EQ(view.events.pressCount, 1);
        EXPECT_EQ(view.events.releaseCount, 1);
        EXPECT_EQ(view.eventSelection, c.selection);
        EXPECT_EQ(view.repeatText, c.repeatText);
        EXPECT_EQ(view.repeatEnabled, c.repeatEnabled);
    }
}

// When the selected macro has no steps, the repeat box is not refreshed and goes on showing the
// macro selected before it.
TEST(FillEventList, AMacroWithoutStepsEmptiesTheListAndKeepsTheRepeatBox) {
    MacroTable table = TableOf({"Go", "Empty"});
    // Zeroing the count hides the two steps TableOf wrote without erasing their cells, so the list
    // must go by eventCount and not by what the cells hold.
    table.slots[1].eventCount = 0;
    table.slots[0].repeatOn = 1;
    table.slots[0].repeatCount = 7;
    MacroPageView view = ViewOf(table);
    // Proves that the 7 comes from "Go". Slot 1 has repeat off, so a refreshed box would show "1"
    // and be disabled; finding "7" again below means it was left alone.
    ASSERT_EQ(view.repeatText, "7");
    view.macroSelection = 1;
    SelectMacro(view, table, kEnglish);
    EXPECT_EQ(table.currentMacro, 1);
    EXPECT_EQ(view.nameText, "Empty");
    EXPECT_TRUE(view.events.lines.empty());
    EXPECT_EQ(view.events.pressCount, 0);
    EXPECT_EQ(view.events.releaseCount, 0);
    EXPECT_EQ(view.repeatText, "7");
    EXPECT_TRUE(view.repeatEnabled);
}

// AddMacro takes the name from view.nameText. A new name goes into the slot at index macroCount,
// an existing one just moves the selection, and an empty name or a full table of 12 changes
// nothing.
TEST(AddMacro, NewExistingRefusedAndIgnoredNames) {
    // The name array holds 20 UTF-16 units including the closing NUL, so 19 is the longest name
    // that fits and one more x is refused.
    const std::string nineteen(19, 'x');
    struct Case {
        std::string name;
        int macros;
        AddMacroResult result;
        int selection;  // and currentMacro, unless nothing changed
    } cases[] = {
        {"Jump", 2, AddMacroResult::Added, 2},
        {"Run", 2, AddMacroResult::SelectedExisting, 1},
        {"run", 2, AddMacroResult::Added, 2},  // names compare case-sensitively
        {nineteen, 2, AddMacroResult::Added, 2},
        {nineteen + "x", 2, AddMacroResult::NameTooLong, 0},
        {"", 2, AddMacroResult::Ignored, 0},
        {"Jump", 12, AddMacroResult::Ignored, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacroTable table =
            c.macros == 12 ? TableOf({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"})
                           : TableOf({"Go", "Run"});
        // A spare slot keeps steps from an earlier, larger table.
        table.slots[2] = SlotOf("Old", {{66, kActionPress, 5}});
        // Slot 2 must be prepared before ViewOf runs: in the case with twelve macros it is in use,
        // and its changed name belongs in the view's list.
        table.slots[2].repeatOn = 1;
        table.currentMacro = 0;
        MacroPageView view = ViewOf(table);
        // Typed after ViewOf, which fills the name box with the name of the selected macro and
        // would overwrite it.
        view.nameText = c.name;
        const MacroTable tableBefore = table;
        const MacroPageView viewBefore = view;

        EXPECT_EQ(AddMacro(view, table), c.result);
        EXPECT_EQ(view.macroSelection, c.selection);
        EXPECT_EQ(table.currentMacro, c.selection);
        // The name box and the repeat box follow only the next SelectMacro.
        EXPECT_EQ(view.nameText, viewBefore.nameText);
        EXPECT_EQ(view.repeatText, viewBefore.repeatText);
        // For "Run" the selection has already moved to 1, yet the event list still shows the steps
        // of "Go". The lists, the macro count and the slots must be untouched for each result
        // other than Added.
        if (c.result != AddMacroResult::Added) {
            EXPECT_EQ(view.events, viewBefore.events);
            EXPECT_EQ(view.macroNames, viewBefore.macroNames);
            EXPECT_EQ(table.macroCount, tableBefore.macroCount);
            EXPECT_EQ(table.slots, tableBefore.slots);
            continue;
        }
        EXPECT_EQ(table.macroCount, 3);
        const MacroSlot& added = table.slots[2];
        EXPECT_EQ(added.NameUtf8(), c.name);
        // The spare slot came with repeat on and one step. Without this reset the new macro would
        // start out with the playback settings and steps of "Old".
        EXPECT_EQ(added.repeatOn, 0);
        EXPECT_EQ(added.repeatCount, 1);
        EXPECT_EQ(added.eventCount, 0);
        EXPECT_EQ(added.events, tableBefore.slots[2].events);  // cells stay
        EXPECT_EQ(view.macroNames.back(), c.name);
        EXPECT_TRUE(view.events.lines.empty());
        EXPECT_EQ(view.events.pressCount, 0);
    }
}

// Deleting index d selects d - 1, or 0 when d is 0: removing 2 selects 1, removing 1 or 0 selects
// 0. The slots behind d are copied down one place, and the slot left over at the end is freed.
TEST(DeleteMacro, LaterMacrosMoveDownAndTheLastSlotIsFreed) {
    struct Case {
        int deleted;
        int selected;
        std::vector<std::string> names;
    } cases[] = {
        {0, 0, {"Run", "Jump"}},
        {1, 0, {"Go", "Jump"}},
        {2, 1, {"Go", "Run"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        MacroTable table = TableOf({"Go", "Run", "Jump"});
        // Lets the test see that the freed slot is reset. Moving "Jump" down copies its slot, so
        // the old one would otherwise keep repeat switched on.
        table.slots[2].repeatOn = 1;
        const MacroTable before = table;
        MacroPageView view = ViewOf(table);
        // The command deletes the macro selected in the view; table.currentMacro is still 0 here
        // in all three cases.
        view.macroSelection = c.deleted;

        EXPECT_TRUE(DeleteMacro(view, table, kEnglish));
        EXPECT_EQ(table.macroCount, 2);
        EXPECT_EQ(view.macroNames, c.names);
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(table.slots[static_cast<std::size_t>(k)].NameUtf8(),
                      c.names[static_cast<std::size_t>(k)]);
        EXPECT_EQ(view.macroSelection, c.selected);
        EXPECT_EQ(table.currentMacro, c.selected);
        EXPECT_EQ(view.nameText, c.names[static_cast<std::size_t>(c.selected)]);
        EXPECT_EQ(
            view.events.lines,
            BuildEventLines(table.slots[static_cast<std::size_t>(c.selected)], Language::English)
                .lines);
        // The old last slot is freed: name and cells stay.
        const MacroSlot& freed = table.slots[2];
        EXPECT_EQ(freed.NameUtf8(), "Jump");
        EXPECT_EQ(freed.repeatOn, 0);
        EXPECT_EQ(freed.repeatCount, 1);
        EXPECT_EQ(freed.eventCount, 0);
        // The shift leaves the source cells in place, so slot 2 still holds the steps of "Jump",
        // whichever macro was deleted.
        EXPECT_EQ(freed.events, before.slots[2].events);
    }
}

// Unlike a refill from an empty table, deleting the last macro also empties the name box and the
// event list and puts the repeat box back to a disabled "1".
TEST(DeleteMacro, TheOnlyMacroLeavesEmptyBoxes) {
    MacroTable table = TableOf({"Go"});
    table.slots[0].repeatOn = 1;
    table.slots[0].repeatCount = 5;
    MacroPageView view = ViewOf(table);
    ASSERT_EQ(view.repeatText, "5");
    EXPECT_TRUE(DeleteMacro(view, table, kEnglish));
    EXPECT_EQ(table.macroCount, 0);
    EXPECT_TRUE(view.macroNames.empty());
    EXPECT_EQ(view.macroSelection, kNoSelection);
    EXPECT_EQ(view.nameText, "");
    EXPECT_EQ(view.repeatText, "1");
    EXPECT_FALSE(view.repeatEnabled);
    EXPECT_TRUE(view.events.lines.empty());
}

// Each case trips one guard: a running recording, an empty list, or a list without a selection.
// The call must then return false and change neither the view nor the slots.
TEST(DeleteMacro, NothingWhileRecordingOrWithoutASelectedMacro) {
    struct Case {
        const char* what;
        bool recording;
        bool emptyList;
        int selection;
    } cases[] = {
        {"recording", true, false, 0},
        {"empty list", false, true, kNoSelection},
        {"no selection", false, false, kNoSelection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MacroTable table = c.emptyList ? MacroTable{} : TableOf({"Go", "Run"});
        MacroPageView view = ViewOf(table);
        view.macroSelection = c.selection;
        // Copied after the selection is set, so that the comparison covers just what DeleteMacro
        // does.
        const MacroTable tableBefore = table;
        const MacroPageView viewBefore = view;
        EXPECT_FALSE(DeleteMacro(view, table, EventListRule{0, c.recording, Language::English}));
        EXPECT_EQ(view, viewBefore);
        EXPECT_EQ(table.macroCount, tableBefore.macroCount);
        EXPECT_EQ(table.slots, tableBefore.slots);
    }
}

// Switching sets 1 when repeatOn is 0 and 0 otherwise. The value 2 becomes 0, which flipping the
// lowest bit would not give (that makes 3). The box shows the stored 7 when repeat is on and a
// disabled "1" when it is off.
TEST(ToggleRepeat, SwitchesCurrentMacroAndItsBox) {
    struct Case {
        std::uint8_t before;
        std::uint8_t after;
        std::string text;
        bool enabled;
    } cases[] = {{0, 1, "7", true}, {1, 0, "1", false}, {2, 0, "1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.before));
        MacroTable table = TableOf({"Go", "Run"});
        table.currentMacro = 1;
        table.slots[1].repeatOn = c.before;
        table.slots[1].repeatCount = 7;
        MacroPageView view = ViewOf(table);
        ToggleRepeat(view, table);
        EXPECT_EQ(table.slots[1].repeatOn, c.after);
        EXPECT_EQ(table.slots[0].repeatOn, 0);
        EXPECT_EQ(view.repeatText, c.text);
        EXPECT_EQ(view.repeatEnabled, c.enabled);
    }
}

// The text is read as a leading number, with 0 when there is none, and then clamped to 1..65535.
// The box is rewritten when clamping changed the number: "70000" becomes "65535" and "abc" becomes
// "1", but " 12" and "9x" stay as typed although 12 and 9 are stored.
TEST(ApplyRepeatCountAndSave, StoresTheCountBroughtIntoRangeAndSavesTheTable) {
    struct Case {
        std::string typed;
        std::uint16_t stored;
        std::string shown;
    } cases[] = {
        {"0", 1, "1"},
        {"-3", 1, "1"},
        {"abc", 1, "1"},
        {"", 1, "1"},
        {"70000", 65535, "65535"},
        {"65535", 65535, "65535"},
        {"7", 7, "7"},
        {" 12", 12, " 12"},
        {"9x", 9, "9x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        test::ScratchDir dir;
        MacroTable table = TableOf({"Go", "Run"});
        table.currentMacro = 1;
        MacroPageView view = ViewOf(table);
        // Steps changed since the last save are saved too.
        table.slots[0].events[0].delay = 4321;
        view.repeatText = c.typed;

        ASSERT_TRUE(ApplyRepeatCountAndSave(view, table, dir / "Macro_EN.dat"));
        EXPECT_EQ(view.repeatText, c.shown);
        EXPECT_EQ(table.slots[1].repeatCount, c.stored);
        EXPECT_EQ(table.slots[1].repeatOn, 0);  // whatever repeatOn is

        // Loading into a fresh table checks the file itself. Slot 0 is not the current macro, so
        // its delay of 4321 arrives just because the save covers the whole table.
        MacroTable loaded;
        ASSERT_EQ(LoadMacroFile(dir / "Macro_EN.dat", loaded), FileStatus::Ok);
        EXPECT_EQ(loaded.macroCount, 2);
        EXPECT_EQ(loaded.slots[0], table.slots[0]);
        EXPECT_EQ(loaded.slots[1], table.slots[1]);
    }
}

// The count is stored before the file is written and is not rolled back when the save fails, so a
// false result still leaves 3 in the table.
TEST(ApplyRepeatCountAndSave, AFileThatCannotBeWrittenIsReported) {
    test::ScratchDir dir;
    MacroTable table = TableOf({"Go"});
    MacroPageView view = ViewOf(table);
    view.repeatText = "3";
    EXPECT_FALSE(ApplyRepeatCountAndSave(view, table, dir / "missing" / "Macro_EN.dat"));
    EXPECT_EQ(table.slots[0].repeatCount, 3);
}

TEST(InitialSelectedLine, LastStepOfCurrentMacro) {
    struct Case {
        int events;
        int line;
    } cases[] = {{0, 0}, {1, 0}, {4, 6}, {255, 508}};
    for (const Case& c : cases) {
        MacroTable table = TableOf({"Go", "Run"});
        table.currentMacro = 1;
        // Setting the count is enough, since the line follows from the number of steps and not
        // from what their cells hold.
        table.slots[1].eventCount = static_cast<std::uint8_t>(c.events);
        EXPECT_EQ(InitialSelectedLine(table), c.line) << c.events;
    }
}

TEST(ClearControls, EmptiesTheControlsButKeepsTheCounters) {
    MacroTable table = TableOf({"Go"});
    MacroPageView view = ViewOf(table);
    ClearControls(view);
    // A default view plus the two counters, which are 1 each because "Go" has one press and one
    // release.
    MacroPageView expected;
    expected.events.pressCount = 1;
    expected.events.releaseCount = 1;
    EXPECT_EQ(view, expected);
}

}  // namespace
}  // namespace pelorix
