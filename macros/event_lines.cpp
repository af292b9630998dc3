/*
 * Builds the display list one step at a time: each step after the first first adds the pause
 * stored in the step before it, so appending single steps and building the whole list give the
 * same lines and counters.
 */
#include "macros/event_lines.h"

#include "macros/key_names.h"

namespace pelorix {

std::string EventText(const MacroEvent& event, Language language) {
    const std::string name = KeyName(event.keyCode, language);
    switch (event.action) {
        case kActionPress:
            return "[↓]" + name;
        case kActionRelease:
            return "[↑]" + name;
        default:
            return name;
    }
}

std::string PauseText(std::uint16_t delay) {
    return "    " + std::to_string(delay) + "ms";
}

void AppendEventLines(EventLines& list, const MacroSlot& slot, int j, Language language) {
    if (j < 0 || j >= kMaxEvents)
        return;
    const MacroEvent& event = slot.events[j];
    if (j > 0)
        list.lines.push_back(PauseText(slot.events[j - 1].delay));
    list.lines.push_back(EventText(event, language));
    if (event.action == kActionPress)
        ++list.pressCount;
    if (event.action == kActionRelease)
        ++list.releaseCount;
}

EventLines BuildEventLines(const MacroSlot& slot, Language language) {
    EventLines list;
    for (int j = 0; j < slot.eventCount; ++j) {
        AppendEventLines(list, slot, j, language);
    }
    return list;
}

}  // namespace pelorix
