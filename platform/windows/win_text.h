#pragma once
// The program's text is UTF-8; Windows' wide functions take UTF-16.

#include <string>
#include <string_view>

namespace pelorix::win {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
// The text of a GetLastError() value, without the line break Windows ends it with.
std::string ErrorText(unsigned long error);

}  // namespace pelorix::win
