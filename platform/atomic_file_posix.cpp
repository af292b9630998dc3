#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/atomic_file.h"

namespace pelorix {

namespace {

// Links are followed this many times at most, as the kernel does (ELOOP).
constexpr int kMaxLinkHops = 40;
constexpr int kTempNameAttempts = 100;

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file a path names after following its links, also when the last link
// points at nothing yet: the save then creates the link's target.
bool FollowLinks(std::filesystem::path& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec)
            return false;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return false;
}

// Each temporary file is locked (flock) by its writer from before its name
// can be seen until it is renamed or removed, so a temporary file that can
// be locked belongs to a save that was killed.
void RemoveStaleTempFiles(const std::filesystem::path& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsReplacementTempName(entry->d_name, name))
            continue;
        const int fd = ::openat(dirFd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// Creates and locks a fresh temporary file beside the target; -1 on failure.
int CreateTempFile(const std::filesystem::path& folder, const std::string& name, mode_t mode,
                   std::string& temp) {
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        temp = (folder / ReplacementTempName(name)).string();
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        int locked = -1;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        // Between the open and the lock another save may have taken the file
        // for a leftover and removed it; then the name is no longer ours.
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
            SameFile(opened, named)) {
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// A large buffer's fresh pages made present in one call instead of one
// fault each as the buffer is first written: on virtual machines a fault
// costs far more than the page's zeroing (a 3.4 MB file read into fresh
// memory, 830 faults, took 17 ms of a 20 ms load). Whole pages around the
// range are touched only in the kernel's view: their contents stay. Older
// kernels without MADV_POPULATE_WRITE fault the pages in as before.
void PopulateForWriting(const char* data, std::size_t size) {
    constexpr std::size_t kWorthIt = 256 * 1024;
    if (size < kWorthIt)
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size + page - 1) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)end;
#endif
}

}  // namespace

ReadStatus ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                           std::string& bytes) {
    bytes.clear();
    // Non-blocking, so that a FIFO opens at once instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Unreadable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return ReadStatus::Unreadable;
    }
    // Room for one byte more than the file holds, so the read that finds its
    // end needs no larger buffer (growing would copy the whole file).
    const std::size_t room = static_cast<std::size_t>(st.st_size) + 1;
    bytes.reserve(room);
    PopulateForWriting(bytes.data(), room);
    bytes.resize(room);
    std::size_t used = 0;
    bool ok = true;
    // One byte past the limit tells a file that grew too long while being read.
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > maxBytes) {
                ok = false;
                break;
            }
            bytes.resize(std::min(maxBytes + 1, bytes.size() + 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok || used > maxBytes) {
        bytes.clear();
        return ReadStatus::Unreadable;
    }
    bytes.resize(used);
    return ReadStatus::Ok;
}

bool ReplaceFileAtomically(const std::filesystem::path& requested, std::string_view contents) {
    // Write through a link to its target instead of replacing the link itself.
    std::filesystem::path path = requested;
    if (!FollowLinks(path))
        return false;
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        return false;

    // A new file is created as open() creates files, so the umask (or the
    // folder's default ACL) decides who may read it. An existing file keeps
    // its mode; its temporary copy is private until it gets that mode.
    mode_t createMode = 0666;
    bool keepMode = false;
    mode_t oldMode = 0;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode))
            return false;
        createMode = 0600;
        keepMode = true;
        oldMode = old.st_mode & 07777;
    }

    RemoveStaleTempFiles(folder, name);
    std::string temp;
    const int fd = CreateTempFile(folder, name, createMode, temp);
    if (fd < 0)
        return false;

    bool ok =
        WriteAll(fd, contents) && (!keepMode || ::fchmod(fd, oldMode) == 0) && ::fsync(fd) == 0;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) {
        ::close(fd);
        SyncFolder(folder);
        return true;
    }
    // Removed while still locked, so no other save sees it as a leftover first.
    ::unlink(temp.c_str());
    ::close(fd);
    return false;
}

}  // namespace pelorix
