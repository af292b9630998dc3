#pragma once
// The notification-area menu's texts as shipped, trailing spaces included;
// every front end's tray menu shows these.

#include "config/language.h"

namespace pelorix {

struct TrayMenuTexts {
    const char* title;
    const char* show;
    const char* exit;
    // The window's own menu (a right click on it) has these too.
    const char* minimise;
};
inline constexpr TrayMenuTexts kTrayEnglish{"Menu_Tray", "Show Window", "Exit Driver", "Minimize"};
inline constexpr TrayMenuTexts kTrayChinese{"托盘菜单", "显示窗口   ", "关闭驱动", "最小化"};

inline const TrayMenuTexts& TrayMenuTextsOf(Language language) {
    return language == Language::English ? kTrayEnglish : kTrayChinese;
}

}  // namespace pelorix
