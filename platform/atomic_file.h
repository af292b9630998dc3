#pragma once
// Whole-file reads and replacements of the program's small text files.
//
// Reads take only regular files up to a given size: a FIFO, a device or a
// folder in place of a file would block the reader for ever or feed it
// without end.
//
// A replacement writes the new contents to a temporary file in the same
// folder, flushes it to the disk and renames it over the old file. Readers see
// either the old or the new file, never a mix, and a failed write leaves the
// old file as it was.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace pelorix {

enum class ReadStatus { Ok, Missing, Unreadable };

// Reads the file at path into bytes. Missing: nothing is there (also a link
// to nothing). Unreadable: no permission, not a regular file, or more than
// maxBytes long. bytes is empty unless the result is Ok.
ReadStatus ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                           std::string& bytes);

// Replaces the file at path (or, for a link, the file the link names, also
// when that does not exist yet) with contents. A new file gets the mode
// 0666 less the umask; an existing one keeps its mode. Temporary files left
// beside it by earlier replacements that were killed are removed. False, and
// the old file unchanged, on failure.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view contents);

// A fresh name for a temporary file of targetName, and whether a name is one:
// "." + name + "." + six letters or digits.
std::string ReplacementTempName(std::string_view targetName);
bool IsReplacementTempName(std::string_view candidate, std::string_view targetName);

}  // namespace pelorix
