#pragma once
// Building macro tables and page views for the macro page's tests.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "macros/macro_commands.h"
#include "macros/macro_table.h"

namespace pelorix::test {

inline MacroSlot SlotOf(const std::string& name, std::initializer_list<MacroEvent> events) {
    MacroSlot slot;
    EXPECT_TRUE(slot.SetName(name));
    slot.repeatCount = 1;
    int j = 0;
    for (const MacroEvent& e : events)
        slot.events[static_cast<std::size_t>(j++)] = e;
    slot.eventCount = static_cast<std::uint8_t>(j);
    return slot;
}

// Macros named by names, each with one press and release of a letter.
inline MacroTable TableOf(std::initializer_list<std::string> names) {
    MacroTable table;
    int k = 0;
    for (const std::string& name : names) {
        const auto key = static_cast<std::uint8_t>('A' + k);
        table.slots[static_cast<std::size_t>(k)] =
            SlotOf(name, {{key, kActionPress, 100}, {key, kActionRelease, 30}});
        ++k;
    }
    table.macroCount = static_cast<std::int16_t>(k);
    return table;
}

// The page as it shows the table after entering the advanced page.
inline MacroPageView ViewOf(MacroTable& table, int selectedLine = 0) {
    MacroPageView view;
    RefillMacroList(view, table, EventListRule{selectedLine, false, Language::English});
    return view;
}

inline std::vector<MacroEvent> EventsOf(const MacroSlot& slot) {
    return {slot.events.begin(), slot.events.begin() + slot.eventCount};
}

}  // namespace pelorix::test
