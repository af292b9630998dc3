#pragma once
// The names the window shows for button functions and lighting modes, read
// from the skin layout files of both languages, and the reverse: a name in
// either language (or a number) to its value, for `set`.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/language.h"
#include "skin/skin_layout.h"

namespace pelorix::ctl {

class NameTables {
  public:
    // The layouts of both languages under skinFolder; nothing (with the path
    // of the first file that could not be read in *problem) when one is missing.
    static std::optional<NameTables> Load(std::string_view skinFolder, std::string* problem);

    // The function of code as the window labels it: a macro code by the
    // macro's name when macroNames has it, else by the layout's name.
    std::string FunctionName(int code, Language language,
                             const std::vector<std::string>& macroNames) const;
    // The lighting value's name (0 ... 3), or "" for other values.
    std::string LightingName(int value, Language language) const;

    // A code the function menus offer (menuCodes), by its number or by its
    // name in either language or a macro's name; case, blanks, '-' and '_'
    // do not count. Nothing when text names no such code.
    std::optional<int> FunctionCode(std::string_view text, const std::vector<int>& menuCodes,
                                    const std::vector<std::string>& macroNames) const;
    // A lighting value by its number or its name in either language.
    std::optional<int> Lighting(std::string_view text) const;

    // Names of the codes in menuCodes, in the language, for a refusal to list.
    std::vector<std::string> FunctionNames(const std::vector<int>& menuCodes, Language language,
                                           const std::vector<std::string>& macroNames) const;
    std::vector<std::string> LightingNames(Language language) const;

  private:
    const SkinLayout& Of(Language language) const {
        return layouts_[language == Language::English ? 0 : 1];
    }
    std::array<SkinLayout, 2> layouts_;  // English, Chinese
};

}  // namespace pelorix::ctl
