// The mouse's lock on Windows: its lock file held open for writing without
// sharing the write, in the user's local application data. The handle goes
// with the process however that ends; others may still read who holds it.
#include <windows.h>
//
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <filesystem>

#include "platform/driver_lock.h"
#include "platform/windows/win_text.h"

namespace pelorix {

namespace {

// %LOCALAPPDATA%\Pelorix\locks: one user's, for the processes of all their sessions.
std::filesystem::path LockFolder(std::string* problem) {
    wchar_t* base = nullptr;
    std::filesystem::path folder;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base) == S_OK)
        folder = std::filesystem::path(base) / L"Pelorix" / L"locks";
    CoTaskMemFree(base);
    std::error_code ec;
    if (folder.empty() || (std::filesystem::create_directories(folder, ec), ec)) {
        *problem = "cannot make the lock folder " + folder.string();
        return {};
    }
    return folder;
}

std::optional<DriverLockHolder> ReadHolder(const std::filesystem::path& file) {
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    char text[128] = {};
    DWORD n = 0;
    const bool read = ReadFile(h, text, sizeof text - 1, &n, nullptr) && n > 0;
    CloseHandle(h);
    if (!read)
        return std::nullopt;
    return ParseDriverLockHolder(std::string_view(text, n));
}

}  // namespace

std::unique_ptr<DriverLock> DriverLock::Take(const std::string& devicePath, const std::string& who,
                                             std::optional<DriverLockHolder>* holder,
                                             std::string* problem) {
    const auto folder = LockFolder(problem);
    if (folder.empty())
        return nullptr;
    const auto file = folder / DriverLockFileName(devicePath);
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD failure = 0;
    // A look by Holder() has the file open for a moment: try again briefly.
    for (int tries = 0; tries < 5; ++tries) {
        h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0,
                        nullptr);
        failure = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (failure != ERROR_SHARING_VIOLATION)
            break;
        Sleep(20);
    }
    if (h == INVALID_HANDLE_VALUE) {
        if (failure == ERROR_SHARING_VIOLATION) {
            *holder = ReadHolder(file);
            if (!holder->has_value())
                *holder = DriverLockHolder{};
        } else {
            *problem = "cannot open " + file.string() + ": " + win::ErrorText(failure);
        }
        return nullptr;
    }
    const std::string text = DriverLockHolderText(who, static_cast<long>(GetCurrentProcessId()));
    DWORD written = 0;
    if (!SetEndOfFile(h) ||
        !WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        // The lock holds without the words; others then cannot say who has it.
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY);
    if (fd < 0) {
        CloseHandle(h);
        *problem = "cannot keep the lock of " + file.string();
        return nullptr;
    }
    return std::unique_ptr<DriverLock>(new DriverLock(fd));
}

std::optional<DriverLockHolder> DriverLock::Holder(const std::string& devicePath) {
    std::string problem;
    const auto folder = LockFolder(&problem);
    if (folder.empty())
        return std::nullopt;
    const auto file = folder / DriverLockFileName(devicePath);
    // Nobody holds it when it opens for writing.
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return std::nullopt;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION)
        return std::nullopt;
    auto holder = ReadHolder(file);
    return holder ? holder : DriverLockHolder{};
}

DriverLock::~DriverLock() {
    // Closes the file's handle, which lets the lock go.
    _close(fd_);
}

}  // namespace pelorix
