/*
 * Asks Windows for the program's path with a growing buffer, then converts it to UTF-8 and forward
 * slashes.
 */
#include "platform/windows/program_file_win.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/windows/win_text.h"

namespace pelorix::win {

std::string ProgramFilePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        // A result equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520, and so on.
        if (n < buffer.size()) {
            std::string path = Narrow(std::wstring_view(buffer.data(), n));
            std::replace(path.begin(), path.end(), '\\', '/');
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace pelorix::win
