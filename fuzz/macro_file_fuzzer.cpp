// Feeds arbitrary bytes to the macro file reader and checks that whatever it
// loads survives the writer unchanged: per slot through the value format and
// the memory layout, and as a whole table through a saved and re-read file.

#include <cstddef>
#include <cstdint>
#include <cstring>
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
        // The value decodes back to the slot in the whole-table check below,
        // which reads these same values out of the written file.
        const std::string value = EncodeMacroValue(slot);
        Check(value.size() == kMacroValueDigits);
        Check(std::strspn(value.c_str(), "0123456789") == value.size());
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
