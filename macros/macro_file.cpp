#include "macros/macro_file.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "config/utf16_text.h"

namespace pelorix {

namespace {

constexpr std::size_t kHeaderFields = 44;  // name, repeatOn, repeatCount, eventCount
constexpr std::size_t kFieldsPerEvent = 4;
constexpr std::size_t kMacroCountChars = 3;  // buffer size: two characters are read

using FieldBytes = std::array<std::uint8_t, kMacroSlotSize>;

FieldBytes ToFieldOrder(const MacroSlot& slot) {
    const auto memory = slot.ToBytes();
    FieldBytes fields{};
    std::copy_n(memory.begin(), kHeaderFields, fields.begin());
    for (std::size_t j = 0; j < kMaxEvents; ++j) {
        const MacroEvent& event = slot.events[j];
        std::uint8_t* cell = &fields[kHeaderFields + kFieldsPerEvent * j];
        cell[0] = event.keyCode;
        cell[1] = event.action;
        cell[2] = static_cast<std::uint8_t>(event.delay & 0xFF);
        cell[3] = static_cast<std::uint8_t>(event.delay >> 8);
    }
    return fields;
}

MacroSlot FromFieldOrder(const FieldBytes& fields) {
    std::array<std::uint8_t, kMacroSlotSize> memory{};
    std::copy_n(fields.begin(), kHeaderFields, memory.begin());
    MacroSlot slot = MacroSlot::FromBytes(memory);
    for (std::size_t j = 0; j < kMaxEvents; ++j) {
        const std::uint8_t* cell = &fields[kHeaderFields + kFieldsPerEvent * j];
        slot.events[j] =
            MacroEvent{cell[0], cell[1], static_cast<std::uint16_t>(cell[2] | (cell[3] << 8))};
    }
    return slot;
}

// Fields are counted in UTF-16 units, as the value was written by the wide
// profile functions. One char per unit: ASCII as it is, anything else as a
// character that no field conversion accepts.
std::string UnitsOf(std::string_view value) {
    const std::u16string units = Utf8ToUtf16(value);
    std::string out;
    out.reserve(units.size());
    for (const char16_t unit : units) {
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return out;
}

// Each byte's digit value, or 16 for a byte that is no digit, so three
// looked-up bytes tell by their bits whether all of them were digits.
constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(16);
    for (int c = '0'; c <= '9'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    return values;
}();

// The fields of a value whose characters are taken one per unit. A field is
// converted as the profile readers convert it; the three plain digits that
// every written field holds are read straight from the table, as a decoded
// macro is 1064 of them. *ascii tells whether every character read was ASCII.
FieldBytes DecodeFields(std::string_view text, bool* ascii) {
    FieldBytes fields{};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t whole = std::min(text.size() / 3, kMacroSlotSize);
    unsigned seen = 0;  // every byte read, or-ed together
    for (std::size_t d = 0; d < whole; ++d) {
        const unsigned char* field = bytes + 3 * d;
        seen |= field[0] | field[1] | field[2];
        const unsigned hundreds = kDigitValues[field[0]];
        const unsigned tens = kDigitValues[field[1]];
        const unsigned ones = kDigitValues[field[2]];
        const unsigned value = ((hundreds | tens | ones) & 16) == 0
                                   ? hundreds * 100 + tens * 10 + ones
                                   : static_cast<unsigned>(ParseDecimal(text.substr(3 * d, 3)));
        fields[d] = static_cast<std::uint8_t>(value & 0xFF);
    }
    // A last field cut short by the end of the value.
    if (whole < kMacroSlotSize && 3 * whole < text.size()) {
        const std::string_view rest = text.substr(3 * whole);
        for (const char c : rest)
            seen |= static_cast<unsigned char>(c);
        fields[whole] = static_cast<std::uint8_t>(ParseDecimal(rest) & 0xFF);
    }
    *ascii = seen < 0x80;
    return fields;
}

}  // namespace

std::string EncodeMacroValue(const MacroSlot& slot) {
    std::string value(kMacroValueDigits, '0');
    char* out = value.data();
    for (const std::uint8_t byte : ToFieldOrder(slot)) {
        *out++ = static_cast<char>('0' + byte / 100);
        *out++ = static_cast<char>('0' + byte / 10 % 10);
        *out++ = static_cast<char>('0' + byte % 10);
    }
    return value;
}

MacroSlot DecodeMacroValue(std::string_view value) {
    bool ascii = true;
    FieldBytes fields = DecodeFields(value, &ascii);
    // Other than ASCII text among the characters read moves the fields after
    // it: count them in units then. (Text past them cannot move any field.)
    if (!ascii)
        fields = DecodeFields(UnitsOf(value), &ascii);
    return FromFieldOrder(fields);
}

void ReadMacroTable(const ProfileDocument& document, MacroTable& table) {
    const int count =
        std::clamp(ParseDecimal(document.Read(kMacroSection, kMacroCountKey, kMacroCountChars)), 0,
                   kMaxMacros);
    table.macroCount = static_cast<std::int16_t>(count);
    table.currentMacro = count > 0 ? count - 1 : 0;
    for (int i = 0; i < count; ++i) {
        table.slots[i] =
            DecodeMacroValue(document.Read(kMacroSection, std::to_string(i), kWholeValue));
    }
}

void WriteMacroTable(const MacroTable& table, ProfileDocument& document) {
    // A count the table cannot hold is written as what it does hold, so the
    // file never announces keys it lacks.
    const int count = std::clamp<int>(table.macroCount, 0, kMaxMacros);
    document.Write(kMacroSection, kMacroCountKey, std::to_string(count));
    for (int i = 0; i < count; ++i) {
        document.Write(kMacroSection, std::to_string(i), EncodeMacroValue(table.slots[i]));
    }
}

FileStatus LoadMacroFile(const std::filesystem::path& path, MacroTable& table) {
    FileStatus status = FileStatus::Ok;
    const ProfileDocument document = ProfileDocument::Load(path, &status);
    ReadMacroTable(document, table);
    return status;
}

FileStatus LoadMacroFile(const std::filesystem::path& path, MacroTable& table, std::mutex& lock) {
    FileStatus status = FileStatus::Ok;
    const ProfileDocument document = ProfileDocument::Load(path, &status);
    std::lock_guard<std::mutex> guard(lock);
    ReadMacroTable(document, table);
    return status;
}

MacroImport ImportMacroFile(const std::filesystem::path& path, MacroTable& table,
                            std::mutex& lock) {
    FileStatus status = FileStatus::Ok;
    const ProfileDocument document = ProfileDocument::Load(path, &status);
    if (status == FileStatus::Ok && !document.HasSection(kMacroSection))
        return MacroImport::NotAMacroFile;
    std::lock_guard<std::mutex> guard(lock);
    ReadMacroTable(document, table);
    return status == FileStatus::Ok ? MacroImport::Imported : MacroImport::Unreadable;
}

bool SaveMacroFile(const std::filesystem::path& path, const MacroTable& table) {
    FileStatus status = FileStatus::Ok;
    ProfileDocument document = ProfileDocument::Load(path, &status);
    // Writing over a file we could not read would lose its other contents.
    if (status == FileStatus::Unreadable)
        return false;
    WriteMacroTable(table, document);
    return document.Save(path);
}

}  // namespace pelorix
