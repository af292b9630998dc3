#pragma once
// Replacing a whole file in one step: the new contents go to a temporary file
// in the same folder, are flushed to the disk, and then renamed over the old
// file. Readers see either the old or the new file, never a mix, and a failed
// write leaves the old file as it was.

#include <filesystem>
#include <string_view>

namespace pelorix {

bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace pelorix
