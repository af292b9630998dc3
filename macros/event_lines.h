#pragma once
// The lines of the macro event list: one line per step ("[↓]A", "[↑]A") and,
// between two steps, one pause line ("    120ms") carrying the delay of the
// step before it. The pause after the last step is not shown, so a macro of
// n steps gives 2n - 1 lines: line 2j is step j, line 2j + 1 the pause after
// it. The list editor relies on this numbering.

#include <cstdint>
#include <string>
#include <vector>

#include "config/language.h"
#include "macros/macro_table.h"

namespace pelorix {

// "[↓]" + name for a press, "[↑]" + name for a release, the bare name for
// any other action. UTF-8.
std::string EventText(const MacroEvent& event, Language language);

// "    %dms": four spaces, the delay in decimal, "ms".
std::string PauseText(std::uint16_t delay);

// The list's contents with the counters shown beside it: press and release
// lines added since the list was last emptied.
struct EventLines {
    std::vector<std::string> lines;
    int pressCount = 0;
    int releaseCount = 0;

    friend bool operator==(const EventLines&, const EventLines&) = default;
};

// Appends the lines of step j of slot: first the pause line of step j - 1
// (when j > 0), then the step's line; counts a press or release. Recording
// calls this once per captured step.
void AppendEventLines(EventLines& list, const MacroSlot& slot, int j, Language language);

// The whole list for a macro, as the event list control shows it after being
// emptied and filled with steps 0 ... eventCount - 1. The list control calls
// this whenever it rebuilds its contents.
EventLines BuildEventLines(const MacroSlot& slot, Language language);

// The step shown by (or, for a pause line, paused after) list line `line`.
constexpr int EventOfLine(int line) {
    return line / 2;
}
constexpr bool IsPauseLine(int line) {
    return line % 2 == 1;
}
// The line showing step j.
constexpr int LineOfEvent(int j) {
    return 2 * j;
}

}  // namespace pelorix
