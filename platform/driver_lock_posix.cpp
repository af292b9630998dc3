/*
 * Holds a mouse for one process with flock on a file named after the device path. Take locks the
 * file exclusively and writes the holder's name and process id into it; the open descriptor is
 * then the lock, and the destructor gives it up by closing it. Holder probes with a shared lock
 * and reads the text only when refused. The file stays behind after release, so its text may name
 * a past holder: only the lock tells whether the mouse is taken.
 */
#include "platform/driver_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pelorix {

namespace {

// $XDG_RUNTIME_DIR/pelorix, else a folder of the user's own in /tmp; empty
// when neither can be made safely.
std::string LockFolder(std::string* problem) {
    std::string base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime)
        base = std::string(runtime) + "/pelorix";
    else
        base = "/tmp/pelorix-" + std::to_string(getuid());
    // An existing folder is the usual case after the first run; the check below decides whether it
    // may be used.
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
        *problem = "cannot make " + base + ": " + std::strerror(errno);
        return {};
    }
    // A folder someone else made in /tmp must not hold our lock.
    struct stat info {};
    // lstat does not follow links, so a symlink is refused even when it leads to a folder of this
    // user's.
    if (lstat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        *problem = base + " is not a folder of this user's";
        return {};
    }
    return base;
}

std::string LockFile(const std::string& folder, const std::string& devicePath) {
    return folder + "/" + DriverLockFileName(devicePath);
}

std::optional<DriverLockHolder> ReadHolder(int fd) {
    char text[128] = {};
    // Nothing is read in the moment between a holder's locking and its writing, so an empty file
    // counts as unknown.
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return std::nullopt;
    return ParseDriverLockHolder(std::string_view(text, static_cast<std::size_t>(n)));
}

}  // namespace

std::unique_ptr<DriverLock> DriverLock::Take(const std::string& devicePath, const std::string& who,
                                             std::optional<DriverLockHolder>* holder,
                                             std::string* problem) {
    const std::string folder = LockFolder(problem);
    if (folder.empty())
        return nullptr;
    const std::string file = LockFile(folder, devicePath);
    // Not truncated here, since the text belongs to the present holder until the lock is won.
    // Without O_CLOEXEC a program started from this one would inherit the descriptor and keep the
    // lock alive.
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *problem = "cannot open " + file + ": " + std::strerror(errno);
        return nullptr;
    }
    // A look by Holder() holds the lock for a moment: try again briefly.
    int failure = 0;
    // Five tries with 20 ms after each: a lock held throughout is reported after about 100 ms.
    for (int tries = 0; tries < 5; ++tries) {
        failure = flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        if (failure != EWOULDBLOCK)
            break;
        usleep(20000);
    }
    if (failure != 0) {
        if (failure == EWOULDBLOCK) {
            *holder = ReadHolder(fd);
            // A holder with an empty name still tells the caller that the lock is taken;
            // DescribeHolder then says "another Pelorix program".
            if (!holder->has_value())
                *holder = DriverLockHolder{};
        } else {
            *problem = "cannot lock " + file + ": " + std::strerror(failure);
        }
        close(fd);
        return nullptr;
    }
    const std::string text = DriverLockHolderText(who, getpid());
    // Emptied first, or a shorter text would leave the end of the previous one behind it.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) < 0) {
        // The lock holds without the words; others then cannot say who has it.
    }
    return std::unique_ptr<DriverLock>(new DriverLock(fd));
}

std::optional<DriverLockHolder> DriverLock::Holder(const std::string& devicePath) {
    std::string problem;
    const std::string folder = LockFolder(&problem);
    if (folder.empty())
        return std::nullopt;
    // No O_CREAT: a file that does not exist means that nobody holds the lock.
    const int fd = open(LockFile(folder, devicePath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    std::optional<DriverLockHolder> holder;
    // Shared, so that two looks at once do not take each other for a holder.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        holder = ReadHolder(fd);
        if (!holder)
            holder = DriverLockHolder{};
    }
    close(fd);
    return holder;
}

DriverLock::~DriverLock() {
    close(fd_);
}

}  // namespace pelorix
