/*
 * Feeds key messages with made-up times through StartRecording, RecordKeyMessage and StopRecording
 * and checks the steps that end up in the macro. The Recorder fixture holds the table, the view
 * and the recording state, which these three calls share and change together. Starting clears the
 * selected slot, each accepted key writes a cell and refreshes the event list, and stopping writes
 * eventCount, so the slot is complete only after the stop. The last tests cover the functions
 * around it: elapsed time, swallowed keys and system key messages.
 */
#include "macros/recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro_page_support.h"

namespace pelorix {
namespace {

using test::EventsOf;
using test::TableOf;
using test::ViewOf;

constexpr std::uint8_t P = kActionPress;
constexpr std::uint8_t R = kActionRelease;
constexpr int kAlt = 164;
constexpr int kTab = 9;

// One key message with its time of day in milliseconds. The test chooses the times, so the pauses
// come out exact.
struct Key {
    bool press;
    int vk;
    int time;
    bool system = false;
};

// Macro "Rec" (slot 1, selected) recording keys fed one by one.
class Recorder : public ::testing::Test {
  protected:
    // currentMacro is set before ViewOf so that the view selects "Rec". Repeat on with a count of
    // 9 gives StartRecording something to reset.
    Recorder() : table(TableOf({"Go", "Rec"})) {
        table.currentMacro = 1;
        table.slots[1].repeatOn = 1;
        table.slots[1].repeatCount = 9;
        view = ViewOf(table);
    }

    // A failed ASSERT leaves just this helper, not the test that called it.
    void Start() { ASSERT_TRUE(StartRecording(state, table, view)); }

    // Returns how many messages became steps; dropped ones add nothing.
    int Feed(const std::vector<Key>& keys) {
        int recorded = 0;
        for (const Key& k : keys) {
            recorded += RecordKeyMessage(state, table, view, Language::English,
                                         KeyMessage{k.press, k.system, k.vk}, k.time)
                            ? 1
                            : 0;
        }
        return recorded;
    }

    // Moves time on by 20 ms per key stroke and hands it back, so that later keys continue on the
    // same clock.
    void PressAndRelease(int vk, int times, int& time) {
        for (int i = 0; i < times; ++i) {
            Feed({{true, vk, time}, {false, vk, time + 10}});
            time += 20;
        }
    }

    const MacroSlot& Recorded() const { return table.slots[1]; }

    MacroTable table;
    MacroPageView view;
    RecordingState state;
};

TEST_F(Recorder, StartClearsTheSelectedMacroButItsName) {
    // A cell far beyond the two steps in use: starting has to wipe all cells, not just those below
    // eventCount.
    table.slots[1].events[200] = {70, P, 9};
    Start();
    EXPECT_TRUE(state.recording);
    EXPECT_EQ(state.recordingMacro, 1);
    EXPECT_EQ(table.currentMacro, 1);
    // What must remain is a blank slot with its name and a repeat count of 1.
    MacroSlot cleared;
    ASSERT_TRUE(cleared.SetName("Rec"));
    cleared.repeatCount = 1;
    EXPECT_EQ(Recorded(), cleared);
    EXPECT_EQ(view.repeatText, "1");
    EXPECT_FALSE(view.repeatEnabled);
    EXPECT_TRUE(view.events.lines.empty());
    EXPECT_EQ(view.events.pressCount, 0);
    EXPECT_EQ(table.slots[0], TableOf({"Go"}).slots[0]);  // other macros untouched
}

TEST_F(Recorder, WithoutSelectionTheFirstMacroIsRecorded) {
    view.macroSelection = kNoSelection;
    Start();
    EXPECT_EQ(state.recordingMacro, 0);
    EXPECT_EQ(table.currentMacro, 0);
}

TEST(Recording, StartWithAnEmptyListDoesNothing) {
    MacroTable table;
    MacroPageView view;
    RecordingState state;
    EXPECT_FALSE(StartRecording(state, table, view));
    EXPECT_FALSE(state.recording);
    EXPECT_EQ(view, MacroPageView{});
    // Without a successful start, a key message is refused and writes nothing to the table.
    EXPECT_FALSE(RecordKeyMessage(state, table, view, Language::English, {true, false, 65}, 0));
    EXPECT_EQ(table.slots[0], MacroSlot{});
}

// A step's delay is the pause after it, so it is known only when the next key arrives: 1120 - 1000
// = 120, then 1500 - 1120 = 380, then 30. Until then the newest step carries a preset 30 ms.
TEST_F(Recorder, TypingAThenBGivesFourStepsWithMeasuredPauses) {
    Start();
    EXPECT_EQ(Feed({{true, 65, 1000}, {false, 65, 1120}, {true, 66, 1500}, {false, 66, 1530}}), 4);
    // The step before the newest gets the measured pause, the newest 30 ms.
    const std::vector<MacroEvent> expected = {{65, P, 120}, {65, R, 380}, {66, P, 30}, {66, R, 30}};
    EXPECT_EQ(std::vector<MacroEvent>(Recorded().events.begin(), Recorded().events.begin() + 4),
              expected);
    EXPECT_EQ(Recorded().eventCount, 0);  // written by Stop
    EXPECT_EQ(view.events.lines, (std::vector<std::string>{"[↓]A", "    120ms", "[↑]A", "    380ms",
                                                           "[↓]B", "    30ms", "[↑]B"}));
    EXPECT_EQ(view.events.pressCount, 2);
    EXPECT_EQ(view.events.releaseCount, 2);
    EXPECT_EQ(view.eventSelection, 6);

    StopRecording(state, table, view);
    EXPECT_FALSE(state.recording);
    EXPECT_EQ(EventsOf(Recorded()), expected);
}

// The preset of 30 ms comes in with the second step; a lone first step keeps 0.
TEST_F(Recorder, OneStepKeepsPauseZero) {
    Start();
    Feed({{true, 65, 5000}});
    StopRecording(state, table, view);
    EXPECT_EQ(EventsOf(Recorded()), (std::vector<MacroEvent>{{65, P, 0}}));
}

TEST_F(Recorder, DroppedKeys) {
    // Dropped messages do not restart the pause. The held A repeats at 500, 530 and 560, yet its
    // press gets the full 600 up to the release. In the third case codes 0 and 240 and the
    // repeated A are dropped, so the press of A at 10 gets 30, up to the next accepted key at 40.
    struct Case {
        const char* what;
        std::vector<Key> keys;
        std::vector<MacroEvent> recorded;
    } cases[] = {
        {"a held key repeats its press",
         {{true, 65, 0}, {true, 65, 500}, {true, 65, 530}, {true, 65, 560}, {false, 65, 600}},
         {{65, P, 600}, {65, R, 30}}},
        {"a key pressed before Record is released",
         {{false, 65, 0}, {true, 66, 100}, {false, 66, 150}},
         {{66, P, 50}, {66, R, 30}}},
        {"keys without a name are kept, codes no key has are not",
         {{true, 0xAD, 0},
          {true, 65, 10},
          {true, 0, 20},
          {true, 65, 30},
          {false, 0xAD, 40},
          {true, 240, 45},
          {false, 65, 50}},
         {{0xAD, P, 10}, {65, P, 30}, {0xAD, R, 10}, {65, R, 30}}},
        {"Alt+Tab as system key messages",
         {{true, kAlt, 0, true},
          {true, kTab, 100, true},
          {false, kTab, 200, true},
          {false, kAlt, 300}},
         {{kAlt, P, 100}, {kTab, P, 100}, {kTab, R, 100}, {kAlt, R, 30}}},
        {"a press again after its release is a new press",
         {{true, 65, 0}, {false, 65, 10}, {true, 65, 20}, {false, 65, 30}},
         {{65, P, 10}, {65, R, 10}, {65, P, 10}, {65, R, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        table = TableOf({"Go", "Rec"});
        view = ViewOf(table);
        // ViewOf has selected macro 0 of the new table, and recording goes into the macro selected
        // in the view.
        view.macroSelection = 1;
        state = RecordingState{};
        Start();
        Feed(c.keys);
        StopRecording(state, table, view);
        EXPECT_EQ(EventsOf(Recorded()), c.recorded);
    }
}

// At most nine keys are tracked as held. The press of J, the tenth, is dropped, and so is its
// release, since a release counts only for a tracked key. That leaves 9 + 9 = 18 steps.
TEST_F(Recorder, TheTenthHeldKeyIsDroppedWithItsRelease) {
    Start();
    int time = 0;
    for (int k = 0; k < 10; ++k)
        Feed({{true, 'A' + k, time += 10}});
    for (int k = 9; k >= 0; --k)
        Feed({{false, 'A' + k, time += 10}});
    StopRecording(state, table, view);
    ASSERT_EQ(Recorded().eventCount, 18);
    for (int j = 0; j < 9; ++j) {
        EXPECT_EQ(Recorded().events[static_cast<std::size_t>(j)].keyCode, 'A' + j);
        EXPECT_EQ(Recorded().events[static_cast<std::size_t>(17 - j)].keyCode, 'A' + j);
        EXPECT_EQ(Recorded().events[static_cast<std::size_t>(17 - j)].action, R);
    }
}

// The 108 presses and their releases add up to 216 steps. Refusing the 109th press leaves room for
// the release of each key still held, so a recorded key is not left pressed.
TEST_F(Recorder, At108PressesOnlyReleasesAreRecordedAndAt216Nothing) {
    Start();
    int time = 0;
    PressAndRelease('A', 50, time);
    PressAndRelease('B', 50, time);  // 200 steps, 100 presses
    // Eight keys held at once stay below the limit of nine, so the refusal of K below comes from
    // the number of presses and not from the number of held keys.
    const int keys[] = {'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};
    for (const int vk : keys)
        EXPECT_EQ(Feed({{true, vk, time += 10}}), 1);
    ASSERT_EQ(view.events.pressCount, 108);
    EXPECT_EQ(Feed({{true, 'K', time += 10}}), 0);  // the 109th press
    EXPECT_EQ(Feed({{false, 'K', time += 10}}), 0);
    for (const int vk : keys)
        EXPECT_EQ(Feed({{false, vk, time += 10}}), 1);
    ASSERT_EQ(state.recordedCount, 216);
    EXPECT_EQ(Feed({{false, 'A', time += 10}, {true, 'L', time += 10}}), 0);  // the 217th
    StopRecording(state, table, view);
    EXPECT_EQ(Recorded().eventCount, 216);
    // 216 steps with 215 pauses between them make 431 lines.
    EXPECT_EQ(view.events.lines.size(), 431u);
    EXPECT_EQ(view.events.releaseCount, 108);
}

TEST_F(Recorder, StopAfterTheListWasEmptiedEndsWithoutWritingAMacro) {
    Start();
    Feed({{true, 65, 0}});
    // Taken after the press was written into its cell but before eventCount is set. An equal slot
    // afterwards means that the stop did not write the count.
    const MacroSlot before = Recorded();
    view.macroNames.clear();  // an import of a file without macros
    StopRecording(state, table, view);
    EXPECT_FALSE(state.recording);
    EXPECT_EQ(Recorded(), before);
}

// A time earlier than the last one is taken to be past midnight and gets a day added: from
// 23:59:59.000 to 00:00:00.500 is 1500 ms. Results above 65535 are capped to fit the 16-bit delay,
// so a clock set back by 1 ms gives 65535.
TEST(ElapsedSinceLastEvent, MeasuresAcrossMidnightAndSaturates) {
    struct Case {
        int last;
        int now;
        std::uint16_t elapsed;
    } cases[] = {
        {1000, 1120, 120},
        {5000, 5000, 0},
        {TimeOfDayMs(23, 59, 59, 0), TimeOfDayMs(0, 0, 0, 500), 1500},
        {0, 65535, 65535},
        {0, 70000, 65535},
        {TimeOfDayMs(12, 0, 0, 0), TimeOfDayMs(11, 59, 59, 999), 65535},  // nearly a day
    };
    for (const Case& c : cases) {
        RecordingState state;
        state.lastEventTime = c.last;
        EXPECT_EQ(ElapsedSinceLastEvent(state, c.now), c.elapsed) << c.last << " " << c.now;
        // The stored time moves to now even when the result was capped; otherwise the next pause
        // would include this one again.
        EXPECT_EQ(state.lastEventTime, c.now);
    }
    EXPECT_EQ(TimeOfDayMs(23, 59, 59, 999), kMillisecondsPerDay - 1);
    // This reads the real clock, so just the range can be checked.
    const int now = CurrentTimeOfDayMs();
    EXPECT_GE(now, 0);
    EXPECT_LT(now, kMillisecondsPerDay);
}

// Esc (27) and Enter (13) are swallowed as ordinary key downs; their releases and the system form
// of Esc pass through. F10 (121) is swallowed as a press, as a release and as a system key.
TEST(PreFilter, EscAndEnterKeyDownsAndF10AreSwallowed) {
    struct Case {
        KeyMessage message;
        bool consumed;
    } cases[] = {
        {{true, false, 27}, true},   {{true, false, 13}, true}, {{false, false, 27}, false},
        {{false, false, 13}, false}, {{true, true, 27}, false}, {{true, false, 121}, true},
        {{false, false, 121}, true}, {{true, true, 121}, true}, {{true, false, 65}, false},
        {{true, false, 9}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreFilterConsumes(c.message), c.consumed)
            << c.message.vk << " press " << c.message.press << " system " << c.message.system;
    }
}

// Alt makes a key a system key unless Control is down too, and the Alt keys themselves (18, 164)
// count without the alt flag. Control cancels this for 65 and 165 but not for F10 (121), which is
// a system key in both cases.
TEST(IsSystemKeyMessage, AltWithoutControlAndF10) {
    struct Case {
        int vk;
        bool alt;
        bool control;
        bool system;
    } cases[] = {
        {65, false, false, false}, {65, true, false, true},   {65, true, true, false},
        {164, false, false, true}, {165, false, true, false}, {18, false, false, true},
        {121, false, false, true}, {121, false, true, true},  {9, true, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSystemKeyMessage(c.vk, c.alt, c.control), c.system)
            << c.vk << " alt " << c.alt << " control " << c.control;
    }
}

}  // namespace
}  // namespace pelorix
