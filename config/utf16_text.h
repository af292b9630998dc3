#pragma once
// UTF-8 <-> UTF-16 conversion: macro names live as UTF-16 in the slot bytes
// and INI files may come as UTF-16, but the core works in UTF-8.

#include <string>
#include <string_view>

namespace pelorix {

// Decodes UTF-8 into UTF-16. Malformed bytes (stray continuation bytes,
// overlong forms, encoded surrogates, values above U+10FFFF, cut sequences)
// become one U+FFFD each; *valid (when given) tells whether any were found.
std::u16string Utf8ToUtf16(std::string_view text, bool* valid = nullptr);

// Encodes UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace pelorix
