#pragma once
// Messages of the window that have one form per interface language, shared
// by every front end (UTF-8; a front end only converts them).

#include <string>
#include <string_view>

#include "config/language.h"

namespace pelorix {

// A load of a file that is missing or unreadable, in both languages alike.
inline constexpr std::string_view kMissingFileText = "找不到配置文件";

inline std::string ByLanguage(Language language, std::string_view english,
                              std::string_view chinese) {
    return std::string(language == Language::English ? english : chinese);
}

inline std::string CannotWriteText(Language language, std::string_view file) {
    return ByLanguage(language, "Cannot write ", "无法写入 ") + std::string(file);
}

// A macro import of a file that holds no macro table ([Macros]).
inline std::string NotAMacroFileText(Language language, std::string_view file) {
    return std::string(file) + ByLanguage(language,
                                          " is not a macro file (it has no [Macros] section). "
                                          "Nothing was changed.",
                                          " 不是宏文件（没有 [Macros] 节），未做任何更改。");
}

// An import of a file that holds no exported profile ([Config7]).
inline std::string NotAnExportedProfileText(Language language, std::string_view file) {
    return std::string(file) +
           ByLanguage(language,
                      " is not an exported profile (it has no [Config7] section). "
                      "Nothing was changed.",
                      " 不是导出的配置文件（没有 [Config7] 节），未做任何更改。");
}

// A new macro's name longer than the name field holds.
inline std::string MacroNameTooLongText(Language language) {
    return ByLanguage(language, "The name is too long: at most 19 characters.",
                      "名称太长：最多19个字符。");
}

}  // namespace pelorix
