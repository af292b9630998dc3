#pragma once
// The main window's title in each language. A second copy finds the first
// copy's window by it, so every front end uses these.

#include "config/language.h"

namespace pelorix {

inline constexpr const char* kTitleEnglish = "ZENKO Z910K GAMING MOUSE";
inline constexpr const char* kTitleChinese = "ZENKO Z910K竞技游戏鼠标";

inline const char* WindowTitleOf(Language language) {
    return language == Language::English ? kTitleEnglish : kTitleChinese;
}

}  // namespace pelorix
