// Feeds arbitrary bytes to the macro file reader and checks that whatever it
// loads survives the writer unchanged: per slot through the value codec and
// the memory layout, and as a whole table through a saved and re-read file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/private_profile.h"
#include "macros/event_lines.h"
#include "macros/macro_file.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

bool SameLoadedTable(const pelorix::MacroTable& a, const pelorix::MacroTable& b) {
    if (a.macroCount != b.macroCount || a.currentMacro != b.currentMacro)
        return false;
    for (int i = 0; i < a.macroCount; ++i) {
        if (!(a.slots[i] == b.slots[i]))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorix;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    ProfileDocument document = ProfileDocument::Parse(bytes);
    MacroTable table;
    ReadMacroTable(document, table);
    Check(table.macroCount >= 0 && table.macroCount <= kMaxMacros);

    for (int i = 0; i < table.macroCount; ++i) {
        const MacroSlot& slot = table.slots[i];
        const std::string value = EncodeMacroValue(slot);
        Check(value.size() == kMacroValueDigits);
        Check(std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; }));
        Check(DecodeMacroValue(value) == slot);
        Check(MacroSlot::FromBytes(slot.ToBytes()) == slot);
        Check(BuildEventLines(slot, Language::English).lines.size() ==
              (slot.eventCount == 0 ? 0u : 2u * slot.eventCount - 1));
        slot.NameUtf8();
    }

    // The whole table written back into the same document and read again; the
    // document's other lines must not disturb the keys just written.
    WriteMacroTable(table, document);
    MacroTable reread;
    ReadMacroTable(ProfileDocument::Parse(document.Serialize()), reread);
    Check(SameLoadedTable(table, reread));
    return 0;
}
