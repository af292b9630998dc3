// Arbitrary bytes as the contents of a layout file, read and split the way
// the layout loader does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/private_profile.h"
#include "skin/skin_layout.h"

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void CheckSplit(std::string_view value) {
    const pelorix::LayoutEntry entry = pelorix::SplitLayoutValue(value);
    std::size_t commas = 0;
    for (char c : value)
        commas += c == ',';
    Check(!entry.fileMissing);
    Check(entry.tooManyCommas == (commas > 6));

    // The fields reached, re-joined with commas, give back the value; the
    // others are empty; only field 7 may hold a comma.
    const std::size_t reached = (commas < 6 ? commas : 6) + 1;
    std::string joined;
    for (std::size_t i = 0; i < pelorix::kLayoutFieldCount; ++i) {
        const std::string& field = entry.fields[i];
        if (i < reached) {
            if (i > 0)
                joined += ',';
            joined += field;
        } else {
            Check(field.empty());
        }
        if (i + 1 < pelorix::kLayoutFieldCount)
            Check(field.find(',') == std::string::npos);
    }
    Check(joined == value);

    const pelorix::SkinRegion region = pelorix::RegionOf(entry);
    Check(region.Contains(region.x, region.y) == (region.width > 0 && region.height > 0));
    const pelorix::SkinRect rect = pelorix::EdgesOf(region);
    Check(region.width < 0 ? rect.right <= rect.left : rect.right >= rect.left);
    Check(region.height < 0 ? rect.bottom <= rect.top : rect.bottom >= rect.top);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const pelorix::ProfileDocument document = pelorix::ProfileDocument::Parse(bytes);

    // The values seen through the loader's buffer, and the raw ones as well.
    for (std::string_view section : {"BUTTONPOS", "FUN_STRING", "EDIT", "MACRODISPLAY"}) {
        for (int entry = 0; entry < 8; ++entry) {
            const std::string key = std::to_string(entry);
            const std::string value = document.Read(section, key, pelorix::kLayoutBufferChars);
            // The buffer cut keeps a prefix, and a value shorter than the buffer
            // in bytes is never cut (UTF-16 units never outnumber UTF-8 bytes).
            const std::string whole = document.Find(section, key).value_or("");
            Check(whole.starts_with(value));
            if (whole.size() < pelorix::kLayoutBufferChars)
                Check(value == whole);
            CheckSplit(value);
            const pelorix::LayoutEntry read = pelorix::ReadLayoutEntry(document, section, entry);
            Check(read.fields == pelorix::SplitLayoutValue(value).fields);
            CheckSplit(whole);
        }
    }
    CheckSplit(bytes);
    return 0;
}
