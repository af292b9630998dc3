/*
 * Translates between numeric codes and the labels in the skin layouts. Load fills one layout for
 * each language, and the lookups then only read them. Going from text to a value, a number is
 * tried first, then the labels of both languages, and for functions the macro names last. Typed
 * text and labels go through the same folding before they are compared.
 */
#include "app/ctl/function_names.h"

#include <algorithm>
#include <charconv>

#include "config/function_codes.h"
#include "skin/frame_composer.h"
#include "skin/skin_regions.h"

namespace pelorix::ctl {

namespace {

// "Left click", "left-click" and "LEFT_CLICK" alike; UTF-8 beyond ASCII is kept as it is.
std::string Folded(std::string_view text) {
    std::string folded;
    for (const char c : text) {
        if (c == ' ' || c == '-' || c == '_' || c == '\t')
            continue;
        // Compared by hand rather than with tolower, so the locale has no say and bytes of
        // multi-byte characters pass through unchanged.
        folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return folded;
}

std::optional<int> Number(std::string_view text) {
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be the number: "12" gives 12, but "12a" stops at the 'a' and gives
    // nothing, as does a value too large for int.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return n;
}

// The order matters: a label that fits in both languages is resolved in English first.
constexpr std::array<Language, 2> kLanguages = {Language::English, Language::Chinese};

}  // namespace

std::optional<NameTables> NameTables::Load(std::string_view skinFolder, std::string* problem) {
    NameTables tables;
    for (const Language language : kLanguages) {
        std::string missing;
        LayoutReporter reporter;
        reporter.onFileMissing = [&missing](const std::string& path) { missing = path; };
        SkinLayout& layout = tables.layouts_[language == Language::English ? 0 : 1];
        // A file reported missing fails the load even if LoadSkinLayout returns true. When no path
        // was reported, the folder itself is named as the problem.
        if (!LoadSkinLayout(skinFolder, language, layout, reporter) || !missing.empty()) {
            if (problem != nullptr)
                *problem = missing.empty() ? std::string(skinFolder) : missing;
            return std::nullopt;
        }
    }
    return tables;
}

std::string NameTables::FunctionName(int code, Language language,
                                     const std::vector<std::string>& macroNames) const {
    std::string name = FunctionLabelText(code, Of(language), macroNames);
    // A macro code without its macro: the layout's own "Macro k".
    if (name.empty() && MacroIndexOf(code))
        name = FunctionLabelText(code, Of(language), {});
    return name;
}

std::string NameTables::LightingName(int value, Language language) const {
    // The value may come unchecked from a settings file, so it is tested before it becomes an
    // index.
    if (!color_region::kLighting.Contains(value))
        return {};
    return Of(language).colorLabels[static_cast<std::size_t>(value)];
}

std::optional<int> NameTables::FunctionCode(std::string_view text,
                                            const std::vector<int>& menuCodes,
                                            const std::vector<std::string>& macroNames) const {
    const auto offered = [&](int code) {
        return std::find(menuCodes.begin(), menuCodes.end(), code) != menuCodes.end();
    };
    // Text that parses as a number is never tried as a name, so a macro called "12" cannot be
    // chosen by that name.
    if (const auto n = Number(text))
        return offered(*n) ? n : std::nullopt;
    const std::string wanted = Folded(text);
    // Text such as "--" folds to nothing and would otherwise match a code whose label is empty.
    if (wanted.empty())
        return std::nullopt;
    for (const Language language : kLanguages) {
        for (const int code : menuCodes) {
            // The empty macro list makes macro codes match by the layout's own label here. The
            // users' macro names come after, so a macro named like a built-in function does not
            // hide it.
            if (Folded(FunctionLabelText(code, Of(language), {})) == wanted)
                return code;
        }
    }
    for (const int code : menuCodes) {
        const auto macro = MacroIndexOf(code);
        // There may be fewer names than macro codes in the menu, so the index is checked first.
        // Among equal names the first in menu order wins.
        if (macro && static_cast<std::size_t>(*macro) < macroNames.size() &&
            Folded(macroNames[static_cast<std::size_t>(*macro)]) == wanted) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<int> NameTables::Lighting(std::string_view text) const {
    if (const auto n = Number(text))
        return color_region::kLighting.Contains(*n) ? n : std::nullopt;
    const std::string wanted = Folded(text);
    for (const Language language : kLanguages) {
        for (int value = color_region::kLighting.first; value <= color_region::kLighting.last;
             ++value) {
            if (!wanted.empty() && Folded(LightingName(value, language)) == wanted)
                return value;
        }
    }
    return std::nullopt;
}

// The number leads each entry because a name can be empty or shared, while FunctionCode resolves
// an offered number to exactly that code.
std::vector<std::string> NameTables::FunctionNames(
    const std::vector<int>& menuCodes, Language language,
    const std::vector<std::string>& macroNames) const {
    std::vector<std::string> names;
    for (const int code : menuCodes)
        names.push_back(std::to_string(code) + " " + FunctionName(code, language, macroNames));
    return names;
}

std::vector<std::string> NameTables::LightingNames(Language language) const {
    std::vector<std::string> names;
    // The bounds are inclusive, so the last mode is listed too.
    for (int value = color_region::kLighting.first; value <= color_region::kLighting.last; ++value)
        names.push_back(std::to_string(value) + " " + LightingName(value, language));
    return names;
}

}  // namespace pelorix::ctl
