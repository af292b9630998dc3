/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into readable text. Both
 * conversions call the system twice, first for the length and then for the text.
 */
#include "platform/windows/win_text.h"

#include <windows.h>

namespace pelorix::win {

std::wstring Widen(std::string_view utf8) {
    // The conversion call rejects a length of 0, so empty text returns early.
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    // With an explicit size no terminator is counted, so n is exactly the length of the result.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty())
        return {};
    const int size = static_cast<int>(utf16.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::string ErrorText(unsigned long error) {
    wchar_t* text = nullptr;
    // Windows allocates the buffer, hence the LocalFree below. Inserts such as %1 stay as they
    // are, because no arguments are given for them.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = n != 0 ? Narrow(std::wstring_view(text, n)) : std::string();
    if (text != nullptr)
        LocalFree(text);
    while (!result.empty() &&
           (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
        result.pop_back();
    // A code without a system text still gives a message: 12345 reads "error 12345".
    if (result.empty())
        result = "error " + std::to_string(error);
    return result;
}

}  // namespace pelorix::win
