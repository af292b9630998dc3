#pragma once
// The event list's context menu as shipped, trailing spaces included: a
// submenu per insert place (before, after the step), in it one per mouse
// button with its press and release, then the pause edit and the delete.
// Every front end builds its menu from this table.

#include <array>

#include "config/language.h"
#include "macros/event_list_edit.h"

namespace pelorix {

struct EventListButtonItems {
    const char* button;
    const char* down;
    const char* up;
};
struct EventListInsertItems {
    const char* title;
    std::array<EventListButtonItems, 3> buttons;  // left, right, middle
};
struct EventListMenuTexts {
    const char* title;
    std::array<EventListInsertItems, 2> inserts;  // before, after
    const char* modify;
    const char* remove;
};

// The commands of the insert items, by insert (before, after), button (left,
// right, middle) and press or release.
inline constexpr int kEventListInsertCommands[2][3][2] = {
    {{kCmdAddForwardLeftDown, kCmdAddForwardLeftUp},
     {kCmdAddForwardRightDown, kCmdAddForwardRightUp},
     {kCmdAddForwardMidDown, kCmdAddForwardMidUp}},
    {{kCmdAddBackwardLeftDown, kCmdAddBackwardLeftUp},
     {kCmdAddBackwardRightDown, kCmdAddBackwardRightUp},
     {kCmdAddBackwardMidDown, kCmdAddBackwardMidUp}},
};

inline constexpr EventListMenuTexts kEventListEnglish{"MENU_CN",
                                                      {{
                                                          {"Add Forward",
                                                           {{{"Left Button", "Down ", "Up"},
                                                             {"Right Button", "Down", "Up"},
                                                             {"Mid Button", "Down", "Up"}}}},
                                                          {"Add Backward",
                                                           {{{"Left Button", "Down ", "Up"},
                                                             {"Right Button", "Down", "Up"},
                                                             {"Mid Button", "Down", "Up"}}}},
                                                      }},
                                                      "Modify Delay",
                                                      "Delete"};
inline constexpr EventListMenuTexts kEventListChinese{"插入菜单",
                                                      {{
                                                          {"项前插入    ",
                                                           {{{"左键    ", "向下    ", "向上"},
                                                             {"右键", "向下    ", "向上"},
                                                             {"中键", "向下    ", "向上"}}}},
                                                          {"项后插入",
                                                           {{{"左键   ", "向下  ", "向上"},
                                                             {"右键   ", "向下   ", "向上"},
                                                             {"中键   ", "向下   ", "向上"}}}},
                                                      }},
                                                      "修改延迟",
                                                      "删除"};

inline const EventListMenuTexts& EventListMenuTextsOf(Language language) {
    return language == Language::English ? kEventListEnglish : kEventListChinese;
}

}  // namespace pelorix
