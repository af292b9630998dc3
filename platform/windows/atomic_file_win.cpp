// Whole-file reads and replacements on Windows. The temporary file is held
// open without sharing while it is written, so no other save can take it for
// a leftover; MoveFileExW with MOVEFILE_WRITE_THROUGH replaces the old file
// and returns only once the move is on the disk.
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/atomic_file.h"

namespace pelorix {

namespace {

constexpr int kTempNameAttempts = 100;

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    void Close() {
        if (valid())
            CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE h_;
};

bool WriteAll(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 20));
        DWORD written = 0;
        if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0)
            return false;
        data.remove_prefix(written);
    }
    return true;
}

// A leftover of a killed save is no longer held open: only then does the
// delete succeed (every writer holds its temporary file without sharing).
void RemoveStaleTempFiles(const std::filesystem::path& folder, const std::string& name) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (IsReplacementTempName(it->path().filename().string(), name))
            DeleteFileW(it->path().c_str());
    }
}

// While another reader holds the old file open (a thread of this program,
// pelorixctl, a search indexer or a virus scanner), the move over it fails
// with a sharing error; readers let go within moments, so it is tried again
// for a while before the save counts as failed. Access denied for good (a
// read-only file) costs that while once.
bool MoveOver(const std::filesystem::path& temp, const std::filesystem::path& path) {
    constexpr ULONGLONG kRetryMilliseconds = 2000;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (MoveFileExW(temp.c_str(), path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            GetTickCount64() - start > kRetryMilliseconds) {
            return false;
        }
        Sleep(1);
    }
}

}  // namespace

ReadStatus ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                           std::string& bytes) {
    bytes.clear();
    Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? ReadStatus::Missing
                   : ReadStatus::Unreadable;
    }
    // A folder does not open without backup semantics; a pipe or a device is no disk file.
    LARGE_INTEGER size{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size) ||
        static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        return ReadStatus::Unreadable;
    }
    // One byte past the limit tells a file that grew too long while being read.
    bytes.resize(maxBytes + 1);
    std::size_t used = 0;
    for (;;) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - used, 1 << 20));
        DWORD got = 0;
        if (want == 0)
            break;
        if (!ReadFile(file.get(), bytes.data() + used, want, &got, nullptr)) {
            bytes.clear();
            return ReadStatus::Unreadable;
        }
        if (got == 0)
            break;
        used += got;
    }
    if (used > maxBytes) {
        bytes.clear();
        return ReadStatus::Unreadable;
    }
    bytes.resize(used);
    return ReadStatus::Ok;
}

bool ReplaceFileAtomically(const std::filesystem::path& requested, std::string_view contents) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Write through a link to its target instead of replacing the link itself.
    fs::path path = requested;
    if (fs::is_symlink(path, ec)) {
        path = fs::weakly_canonical(path, ec);
        if (ec)
            return false;
    }
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        return false;
    const auto status = fs::status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return false;

    RemoveStaleTempFiles(folder, name);
    fs::path temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kTempNameAttempts && created == INVALID_HANDLE_VALUE;
         ++attempt) {
        temp = folder / ReplacementTempName(name);
        created = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    Handle file(created);
    if (!file.valid())
        return false;
    const bool written = WriteAll(file.get(), contents) && FlushFileBuffers(file.get());
    file.Close();
    if (written && MoveOver(temp, path))
        return true;
    DeleteFileW(temp.c_str());
    return false;
}

}  // namespace pelorix
