/*
 * Loads the window's geometry and texts from four layout files per language: main, color, advanced
 * and warning. Each value is one line of comma-separated fields, split into views, from which a
 * region is taken out of fields 2 to 5 and a label out of field 6. A reader holds one loaded
 * document while its entries are copied into the layout, and the first missing file ends the load
 * with false. Panel and frame areas are optional and do not affect the result.
 */
#include "skin/skin_layout.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <span>
#include <utility>

namespace pelorix {

namespace {

// Added in 64 bits and clamped, so an edge past the 32-bit range stays at its limit instead of
// wrapping to the other side.
std::int32_t SaturatedSum(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = std::int64_t{a} + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

constexpr std::string_view kButtonPos = "BUTTONPOS";
constexpr std::string_view kFunString = "FUN_STRING";
constexpr std::string_view kEdit = "EDIT";
constexpr std::string_view kMacroDisplay = "MACRODISPLAY";
constexpr std::string_view kFrame = "FRAME";
constexpr std::string_view kPanel = "PANEL";

// Reads one layout file entry by entry, in the order given, reporting as it
// goes. The file is loaded once; its absence is noticed at the first entry.
class LayoutFileReader {
  public:
    LayoutFileReader(std::string path, const LayoutReporter& reporter, const LayoutSource& source)
        : path_(std::move(path)), reporter_(reporter) {
        // Called in the body, when status_ already has its initial value. In the initializer list
        // document_ would come first, and the initializer of status_ would then overwrite the
        // result with Ok.
        document_ = source(path_, &status_);
    }

    // An unreadable file (a folder, a FIFO, a huge file) counts as missing:
    // the window cannot be built from it either.
    bool missing() const { return status_ != FileStatus::Ok; }

    // False, after reporting it, when the file is missing; callers stop at the
    // first false, so a missing file is reported once.
    bool Read(std::string_view section, int entryNumber, LayoutFields& entry) {
        // Checked at each entry rather than in the constructor, so the report comes in the order
        // of reading.
        if (missing()) {
            if (reporter_.onFileMissing)
                reporter_.onFileMissing(path_);
            return false;
        }
        entry = Fields(section, entryNumber);
        // Only reported: the entry is still used as split, and reading goes on.
        if (entry.tooManyCommas && reporter_.onBadValue) {
            reporter_.onBadValue(path_, section, entryNumber);
        }
        return true;
    }

    // BUTTONPOS keys 0 .. n-1 into regions and labels (field 6).
    bool ReadButtons(std::span<SkinRegion> regions, std::span<std::string> labels) {
        // labels must be at least as long as regions, as both are filled by the same index. Values
        // stored before a failure stay.
        for (std::size_t k = 0; k < regions.size(); ++k) {
            LayoutFields entry;
            if (!Read(kButtonPos, static_cast<int>(k), entry))
                return false;
            regions[k] = RegionOf(entry);
            labels[k] = entry.fields[5];
        }
        return true;
    }

    // Entries 1 ... kLastAreaKey of section that name a kind; nothing from a
    // missing file (its absence is reported by the entries it must have).
    void ReadAreas(std::string_view section, std::vector<SkinArea>& areas) {
        // Cleared before the early return, so a layout loaded again does not keep the areas of an
        // earlier load.
        areas.clear();
        // Without the section there is none of its keys to ask for.
        if (missing() || !document_.HasSection(section))
            return;
        for (int key = 1; key <= kLastAreaKey; ++key) {
            // Goes around Read: most of these keys may be absent, and surplus commas here are not
            // reported.
            const LayoutFields entry = Fields(section, key);
            // A key without a kind is skipped, not taken as the end, so the numbering may have
            // gaps.
            if (!entry.fields[0].empty())
                areas.push_back({std::string(entry.fields[0]), RegionOf(entry)});
        }
    }

    bool ReadRegion(std::string_view section, int entryNumber, SkinRegion& region) {
        LayoutFields entry;
        if (!Read(section, entryNumber, entry))
            return false;
        region = RegionOf(entry);
        return true;
    }

  private:
    // Views of the document's text, which no one writes to while it is read.
    LayoutFields Fields(std::string_view section, int entryNumber) const {
        // Room for any 32-bit number, whose longest form has 11 characters with the sign. No
        // terminator is needed, as the key is passed with its length.
        char key[16];
        const auto written = std::to_chars(key, key + sizeof key, entryNumber);
        return SplitLayoutFields(
            document_.ReadView(section, std::string_view(key, written.ptr), kLayoutBufferChars));
    }

    // Declared before document_ and status_, and already set when the constructor body passes it
    // to the source.
    std::string path_;
    // Held by reference, so the reporter must outlive the reader.
    const LayoutReporter& reporter_;
    ProfileDocument document_;
    FileStatus status_ = FileStatus::Ok;
};

}  // namespace

// The right and bottom edges are outside: x = 10 with width 5 covers 10 to 14. A zero or negative
// size contains no point.
bool SkinRegion::Contains(std::int32_t px, std::int32_t py) const {
    // In 64 bits so regions near the edge of the 32-bit range do not overflow.
    return x <= px && std::int64_t{px} < std::int64_t{x} + width && y <= py &&
           std::int64_t{py} < std::int64_t{y} + height;
}

// Right and bottom are exclusive edges: {10, 20, 30, 40} becomes {10, 20, 40, 60}.
SkinRect EdgesOf(const SkinRegion& region) {
    return {region.x, region.y, SaturatedSum(region.x, region.width),
            SaturatedSum(region.y, region.height)};
}

std::string LayoutFilePath(std::string_view skinFolder, Language language, LayoutFile file) {
    // A language other than English gets the INI_CN files.
    const bool english = language == Language::English;
    std::string_view name;
    switch (file) {
        case LayoutFile::Main:
            name = english ? "/INI_EN/skin_main_en.ini" : "/INI_CN/skin_main.ini";
            break;
        case LayoutFile::Color:
            name = english ? "/INI_EN/skin_color_en.ini" : "/INI_CN/skin_color.ini";
            break;
        case LayoutFile::Advanced:
            name = english ? "/INI_EN/skin_advance_en.ini" : "/INI_CN/skin_advance.ini";
            break;
        case LayoutFile::Warning:
            name = english ? "/INI_EN/LBWarning_en.ini" : "/INI_CN/LBWarning.ini";
            break;
    }
    std::string path(skinFolder);
    path += name;
    return path;
}

// Splits at the first six commas and leaves the rest in the last field. "a,10,20,30,40,OK" fills
// fields 0 to 5 and leaves field 6 empty; an empty value gives only empty fields. The fields are
// views into value, so they are valid only as long as its text is.
LayoutFields SplitLayoutFields(std::string_view value) {
    LayoutFields entry;
    std::size_t field = 0;
    std::size_t start = 0;
    // Stops one short of the field count: the last field is not searched for its end but takes
    // what remains after the loop.
    while (field + 1 < kLayoutFieldCount) {
        const std::size_t comma = value.find(',', start);
        if (comma == std::string_view::npos)
            break;
        entry.fields[field++] = value.substr(start, comma - start);
        start = comma + 1;
    }
    entry.fields[field] = value.substr(start);
    if (field + 1 == kLayoutFieldCount) {
        // Six commas seen; any further one lies in field 7.
        entry.tooManyCommas = entry.fields[field].find(',') != std::string_view::npos;
    }
    return entry;
}

// The owning form of the split: its strings stay valid after the document they came from is gone.
LayoutEntry SplitLayoutValue(std::string_view value) {
    const LayoutFields split = SplitLayoutFields(value);
    LayoutEntry entry;
    for (std::size_t i = 0; i < kLayoutFieldCount; ++i)
        entry.fields[i] = std::string(split.fields[i]);
    entry.tooManyCommas = split.tooManyCommas;
    return entry;
}

LayoutEntry ReadLayoutEntry(const ProfileDocument& document, std::string_view section,
                            int entryNumber) {
    return SplitLayoutValue(
        document.ReadView(section, std::to_string(entryNumber), kLayoutBufferChars));
}

// Loads the whole file for a single entry. An unreadable file is told from an absent key by
// fileMissing; the fields are then empty.
LayoutEntry ReadLayoutEntry(const std::filesystem::path& path, std::string_view section,
                            int entryNumber) {
    FileStatus status = FileStatus::Ok;
    const ProfileDocument document = ProfileDocument::Load(path, &status);
    if (status != FileStatus::Ok) {
        LayoutEntry entry;
        entry.fileMissing = true;
        return entry;
    }
    return ReadLayoutEntry(document, section, entryNumber);
}

// Field 0 is the kind or name and is not part of the region; the next four are x, y, width and
// height.
SkinRegion RegionOf(const LayoutFields& entry) {
    return {ParseDecimal(entry.fields[1]), ParseDecimal(entry.fields[2]),
            ParseDecimal(entry.fields[3]), ParseDecimal(entry.fields[4])};
}

// The views borrow the entry's strings, which outlive the call.
SkinRegion RegionOf(const LayoutEntry& entry) {
    LayoutFields views;
    for (std::size_t i = 0; i < kLayoutFieldCount; ++i)
        views.fields[i] = entry.fields[i];
    return RegionOf(views);
}

bool LoadSkinLayout(std::string_view skinFolder, Language language, SkinLayout& layout,
                    const LayoutReporter& reporter) {
    return LoadSkinLayout(skinFolder, language, layout, reporter,
                          [](const std::string& path, FileStatus* status) {
                              return ProfileDocument::Load(path, status);
                          });
}

// The files are read in a fixed order, and each block releases its document before the next file
// is loaded. On false the layout is left partly filled: what was read before the missing file is
// already stored, so the caller must not take it for a whole one.
bool LoadSkinLayout(std::string_view skinFolder, Language language, SkinLayout& layout,
                    const LayoutReporter& reporter, const LayoutSource& source) {
    {
        LayoutFileReader main(LayoutFilePath(skinFolder, language, LayoutFile::Main), reporter,
                              source);
        if (!main.ReadButtons(layout.mainRegions, layout.mainLabels))
            return false;
        // These keys count from 1, unlike the button keys, which start at 0: key 1 goes to
        // functionNames[0].
        for (std::size_t k = 1; k <= kFunctionNameCount; ++k) {
            LayoutFields entry;
            if (!main.Read(kFunString, static_cast<int>(k), entry))
                return false;
            layout.functionNames[k - 1] = entry.fields[0];
        }
        // Read after the required entries, which have already returned false for a missing file.
        main.ReadAreas(kFrame, layout.frameAreas);
        main.ReadAreas(kPanel, layout.mainPanels);
    }
    {
        LayoutFileReader color(LayoutFilePath(skinFolder, language, LayoutFile::Color), reporter,
                               source);
        if (!color.ReadButtons(layout.colorRegions, layout.colorLabels))
            return false;
        color.ReadAreas(kPanel, layout.colorPanels);
    }
    {
        LayoutFileReader advanced(LayoutFilePath(skinFolder, language, LayoutFile::Advanced),
                                  reporter, source);
        // The chain stops at the first entry that fails, so one missing file gives one report.
        if (!advanced.ReadButtons(layout.advancedRegions, layout.advancedLabels) ||
            !advanced.ReadRegion(kEdit, 3, layout.repeatCountEditRect.region) ||
            !advanced.ReadRegion(kEdit, 4, layout.macroNameEditRect.region) ||
            !advanced.ReadRegion(kMacroDisplay, 1, layout.macroListRect.region) ||
            !advanced.ReadRegion(kMacroDisplay, 2, layout.eventListRect.region)) {
            return false;
        }
        // The edges are derived only once all four regions are read, so rect and region agree in a
        // layout that loaded.
        for (SkinControlRect* control : {&layout.repeatCountEditRect, &layout.macroNameEditRect,
                                         &layout.macroListRect, &layout.eventListRect}) {
            control->rect = EdgesOf(control->region);
        }
        advanced.ReadAreas(kPanel, layout.advancedPanels);
    }
    {
        LayoutFileReader warning(LayoutFilePath(skinFolder, language, LayoutFile::Warning),
                                 reporter, source);
        if (!warning.ReadButtons(layout.warningRegions, layout.warningLabels))
            return false;
    }
    return true;
}

}  // namespace pelorix
