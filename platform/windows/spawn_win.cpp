/*
 * Builds one quoted command line from separate arguments and starts a process with it.
 * SpawnDetached gets the line from CommandLineOf, which widens each argument and has QuoteArgument
 * protect it.
 */
#include "platform/windows/spawn_win.h"

#include <windows.h>

#include "platform/windows/win_text.h"

namespace pelorix::win {

std::wstring QuoteArgument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    // Backslashes are literal except before a quote, where each doubles.
    std::wstring quoted = L"\"";
    // Length of the current run of backslashes, held back until the next character shows whether
    // it must double.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The extra one escapes the quote itself: one backslash before a quote becomes three.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // A trailing run doubles too, or it would escape the closing quote.
    quoted.append(2 * backslashes, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring CommandLineOf(const std::vector<std::string>& argv) {
    std::wstring line;
    for (const std::string& argument : argv) {
        // An empty argument becomes two quotes, so line is empty only before the first argument.
        if (!line.empty())
            line += L' ';
        line += QuoteArgument(Widen(argument));
    }
    return line;
}

bool SpawnDetached(const std::vector<std::string>& argv, bool newConsole, std::string* error) {
    if (argv.empty())
        return false;
    // CreateProcessW may write into the command line, so it needs a modifiable buffer.
    std::wstring line = CommandLineOf(argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const DWORD flags = newConsole ? CREATE_NEW_CONSOLE : DETACHED_PROCESS;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &startup, &process)) {
        *error = ErrorText(GetLastError());
        return false;
    }
    // Closing the handles does not end the program; it only gives up our hold on it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace pelorix::win
