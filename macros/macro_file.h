#pragma once
// The macro file: an INI file with one section [Macros] holding "macroNum"
// and one key per macro ("0", "1", ...). A macro's value is 1064 fields of
// three decimal digits, one per byte, in the file's own field order: the 44
// header bytes as in memory, then per event keyCode, action, delay low, delay
// high. Macro_EN.dat / Macro_CN.dat, the shipped defMacro.dat files and the
// import/export files all use this format.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "config/private_profile.h"
#include "macros/macro_table.h"

namespace pelorix {

inline constexpr std::string_view kMacroSection = "Macros";
inline constexpr std::string_view kMacroCountKey = "macroNum";
inline constexpr std::size_t kMacroValueDigits = 3 * kMacroSlotSize;  // 3192

// The value of a macro key: every byte as three digits ("005", "042", "255"),
// all 255 event cells included, also those beyond eventCount.
std::string EncodeMacroValue(const MacroSlot& slot);

// A macro key's value back into a slot. Field d is the three UTF-16 units at
// position 3d, read as decimal up to the first non-digit (nothing readable
// gives 0), low 8 bits kept; fields past the end of a short value are 0.
MacroSlot DecodeMacroValue(std::string_view value);

// The table from a parsed macro file. macroNum is read as at most two
// characters; a negative or missing count is 0 and a count above 12 loads the
// first 12 macros. Slots at and above the new count keep their bytes;
// currentMacro becomes the last macro (0 when there is none).
void ReadMacroTable(const ProfileDocument& document, MacroTable& table);

// Writes macroNum and the keys "0" ... count-1 into document. Other keys,
// including macro keys left from an earlier, longer table, stay.
void WriteMacroTable(const MacroTable& table, ProfileDocument& document);

// Loads the table from the file at path. A missing or unreadable file still
// loads (as an empty file: no macros); the status tells the caller, which
// owns the "file not found" message.
FileStatus LoadMacroFile(const std::filesystem::path& path, MacroTable& table);
// The same for a table that macro playback shares: the file is read first and
// lock is held only while the table changes, so a slow file never stalls it.
FileStatus LoadMacroFile(const std::filesystem::path& path, MacroTable& table, std::mutex& lock);

// An import from a file the user chose. A file that reads but has no macro
// table (a settings file, say) would empty the list: it changes nothing.
enum class MacroImport {
    Imported,
    NotAMacroFile,  // read, but no [Macros] section: the table is untouched
    Unreadable,     // missing or unreadable: loaded as an empty file, as at start
};
MacroImport ImportMacroFile(const std::filesystem::path& path, MacroTable& table, std::mutex& lock);

// Saves the table into the file at path (created when missing) in one atomic
// replacement. False, with the old file intact, when it cannot be read or
// written.
bool SaveMacroFile(const std::filesystem::path& path, const MacroTable& table);

}  // namespace pelorix
