#pragma once

namespace pelorix {

// Interface language; stored as VER_SEL (0 Chinese, anything else English).
enum class Language { Chinese = 0, English = 1 };

inline Language LanguageFromSetting(int verSel) {
    return (verSel & 0xFF) != 0 ? Language::English : Language::Chinese;
}

}  // namespace pelorix
