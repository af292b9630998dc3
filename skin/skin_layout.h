#pragma once
// The skin layout: where each clickable area and text of the skinned windows
// lies, read from four INI files per interface language. Drawing and hit
// testing read SkinLayout; nothing here draws or shows messages.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/language.h"
#include "config/private_profile.h"

namespace pelorix {

// One rectangle of a layout file, in client pixels of its window.
struct SkinRegion {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    // x <= px < x + width and y <= py < y + height; an empty region contains nothing.
    bool Contains(std::int32_t px, std::int32_t py) const;

    friend bool operator==(const SkinRegion&, const SkinRegion&) = default;
};

// The same rectangle by its edges, the form child controls are created at.
struct SkinRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    friend bool operator==(const SkinRect&, const SkinRect&) = default;
};

// right = x + width and bottom = y + height, saturated at the 32-bit range so
// absurd layout values cannot overflow.
SkinRect EdgesOf(const SkinRegion& region);

// A child control's rectangle as read (region) and by its edges (rect).
struct SkinControlRect {
    SkinRegion region;
    SkinRect rect;
};

// An area of a window's picture as the skin generator draws it (FRAME and
// PANEL entries: the kind, then x, y, width and height). The keyboard and
// screen readers read the window area by area.
struct SkinArea {
    std::string kind;
    SkinRegion region;

    friend bool operator==(const SkinArea&, const SkinArea&) = default;
};
// FRAME and PANEL entries are read from key 1 to this one; absent keys are skipped.
inline constexpr int kLastAreaKey = 32;

inline constexpr std::size_t kMainEntryCount = 100;
inline constexpr std::size_t kColorEntryCount = 13;
inline constexpr std::size_t kAdvancedEntryCount = 46;
inline constexpr std::size_t kWarningEntryCount = 3;
inline constexpr std::size_t kFunctionNameCount = 54;

// Entry k of a label array is drawn inside entry k of the region array with
// the same prefix. Texts are UTF-8.
struct SkinLayout {
    std::array<SkinRegion, kMainEntryCount> mainRegions{};
    std::array<std::string, kMainEntryCount> mainLabels;
    std::array<SkinRegion, kColorEntryCount> colorRegions{};
    std::array<std::string, kColorEntryCount> colorLabels;
    std::array<SkinRegion, kAdvancedEntryCount> advancedRegions{};
    std::array<std::string, kAdvancedEntryCount> advancedLabels;
    std::array<SkinRegion, kWarningEntryCount> warningRegions{};
    std::array<std::string, kWarningEntryCount> warningLabels;
    // FUN_STRING key k fills entry k - 1.
    std::array<std::string, kFunctionNameCount> functionNames;
    SkinControlRect repeatCountEditRect;  // EDIT 3
    SkinControlRect macroNameEditRect;    // EDIT 4
    SkinControlRect macroListRect;        // MACRODISPLAY 1
    SkinControlRect eventListRect;        // MACRODISPLAY 2
    // The main file's FRAME (header, sidebar, footer) and each page file's PANEL.
    std::vector<SkinArea> frameAreas;
    std::vector<SkinArea> mainPanels;
    std::vector<SkinArea> advancedPanels;
    std::vector<SkinArea> colorPanels;
};

enum class LayoutFile { Main, Color, Advanced, Warning };

// skinFolder + "/INI_CN/skin_main.ini", "/INI_EN/skin_main_en.ini" and so on.
std::string LayoutFilePath(std::string_view skinFolder, Language language, LayoutFile file);

inline constexpr std::size_t kLayoutFieldCount = 7;
// Layout values are read into a buffer of this many characters, so only the
// first 259 UTF-16 units of a value count.
inline constexpr std::size_t kLayoutBufferChars = 260;

// One layout value split into its seven comma-separated fields (field 1 is
// fields[0]). The outcome flags are for the window to turn into its message
// boxes; the core only reports them.
struct LayoutEntry {
    std::array<std::string, kLayoutFieldCount> fields;
    bool fileMissing = false;    // no readable file at the path: nothing was read
    bool tooManyCommas = false;  // more than six commas: still split and used
};

// Splits at the first six commas; field 7 keeps the rest, further commas
// included; fields the value does not reach stay empty. Blanks next to commas
// belong to the fields.
LayoutEntry SplitLayoutValue(std::string_view value);

// The same split as views of value, for readers that keep few of the fields.
struct LayoutFields {
    std::array<std::string_view, kLayoutFieldCount> fields;
    bool tooManyCommas = false;
};
LayoutFields SplitLayoutFields(std::string_view value);

// Reads key entryNumber (decimal, no leading zeros) of section and splits it.
// A missing section or key gives empty fields.
LayoutEntry ReadLayoutEntry(const ProfileDocument& document, std::string_view section,
                            int entryNumber);
// The same from the file at path, with fileMissing set when it is missing or
// unreadable (not a regular file, too large, no permission).
LayoutEntry ReadLayoutEntry(const std::filesystem::path& path, std::string_view section,
                            int entryNumber);

// Region from fields 2-5 as decimal integers (non-numeric gives 0).
SkinRegion RegionOf(const LayoutEntry& entry);
SkinRegion RegionOf(const LayoutFields& entry);

// What the loader reports; either callback may be left empty.
struct LayoutReporter {
    // A layout file is missing or unreadable; loading has stopped.
    std::function<void(const std::string& path)> onFileMissing;
    // Once per value with more than six commas; loading goes on.
    std::function<void(const std::string& path, std::string_view section, int entryNumber)>
        onBadValue;
};

// Fills layout from the four files of language, in this order: skin_main
// (BUTTONPOS 0-99, FUN_STRING 1-54), skin_color (BUTTONPOS 0-12), skin_advance
// (BUTTONPOS 0-45, EDIT 3 and 4, MACRODISPLAY 1 and 2), LBWarning (BUTTONPOS
// 0-2). Every entry read is overwritten, missing keys with empty values. At
// the first missing file it reports it and returns false at once: entries of
// that file and of the files after it keep their old values.
bool LoadSkinLayout(std::string_view skinFolder, Language language, SkinLayout& layout,
                    const LayoutReporter& reporter = {});

// Gives the document of the layout file at path as ProfileDocument::Load does
// (the status too); for layouts that are not in files.
using LayoutSource = std::function<ProfileDocument(const std::string& path, FileStatus* status)>;
// The same, with each file's document from source.
bool LoadSkinLayout(std::string_view skinFolder, Language language, SkinLayout& layout,
                    const LayoutReporter& reporter, const LayoutSource& source);

}  // namespace pelorix
