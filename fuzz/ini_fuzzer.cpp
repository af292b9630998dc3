// Arbitrary bytes as an INI file: parsing must never crash, untouched text must
// survive a rewrite byte for byte, and a written key must read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/private_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    pelorix::ProfileDocument doc = pelorix::ProfileDocument::Parse(bytes);

    const bool plain = !(size >= 2 && data[0] == 0xFF && data[1] == 0xFE);
    if (plain && doc.Serialize() != bytes)
        __builtin_trap();

    // Use the first line's text as a section name to reach existing sections too.
    std::string section(bytes.substr(0, bytes.find('\n')));
    if (!section.empty() && section.front() == '[')
        section.erase(0, 1);
    section = section.substr(0, section.find(']'));
    if (section.find_first_of("=\r[") != std::string::npos)
        section = "Fuzz";

    // Read as the text came (no write yet), then from its lines (split by the
    // first write): the same answer.
    const auto unwritten = doc.Find(section, "k");
    doc.Read(section, "k", 5);
    doc.Write(section, "Key1", "v1");
    doc.Write("Other", "Key2", "v2");
    if (doc.Find(section, "k") != unwritten)
        __builtin_trap();
    const auto reparsed = pelorix::ProfileDocument::Parse(doc.Serialize());
    // Written to, a file without NULs is INI text, so it can be written again.
    if (!reparsed.IsIniText() && doc.Serialize().find('\0') == std::string::npos)
        __builtin_trap();
    if (reparsed.Find("Other", "key2") != std::string("v2"))
        __builtin_trap();
    // The lookups the writes kept up to date answer as a fresh parse does.
    if (doc.Find(section, "Key1") != reparsed.Find(section, "Key1") ||
        doc.Find("Other", "Key2") != reparsed.Find("Other", "Key2") ||
        doc.Find(section, "k") != reparsed.Find(section, "k")) {
        __builtin_trap();
    }
    if (reparsed.Find(section, "KEY1") != std::string("v1") && !section.empty() &&
        section.find_first_of(" \t") == std::string::npos &&
        section.find('\n') == std::string::npos) {
        __builtin_trap();
    }
    (void)pelorix::ParseDecimal(bytes);
    (void)pelorix::CutToUtf16Units(bytes, size / 2);
    return 0;
}
