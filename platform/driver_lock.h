#pragma once
// One driver per mouse: whoever sends the mouse reports (the window, `pelorixctl
// run`, or a one-shot command such as `pelorixctl upload`) holds the mouse's
// lock for as long as it does. The lock is a file lock in the user's runtime
// folder, so it goes with the process however that ends.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelorix {

struct DriverLockHolder {
    std::string who;  // "window", "run" or the one-shot command's name
    long pid = 0;
};

class DriverLock {
  public:
    // Takes the lock of the mouse at devicePath for who. Null when another
    // process holds it (then *holder says who, when it can be read) or the
    // lock cannot be made (then *problem says why; the caller goes on without
    // a lock rather than refusing the user the mouse).
    static std::unique_ptr<DriverLock> Take(const std::string& devicePath, const std::string& who,
                                            std::optional<DriverLockHolder>* holder,
                                            std::string* problem);
    // Who holds the lock of the mouse at devicePath now; nothing when nobody does.
    static std::optional<DriverLockHolder> Holder(const std::string& devicePath);

    ~DriverLock();
    DriverLock(const DriverLock&) = delete;
    DriverLock& operator=(const DriverLock&) = delete;

  private:
    explicit DriverLock(int fd) : fd_(fd) {}
    int fd_;
};

// The lock file's name for a device path (its characters that are not plain
// become '_'), and what the file holds: "WHO PID".
std::string DriverLockFileName(const std::string& devicePath);
std::string DriverLockHolderText(const std::string& who, long pid);
std::optional<DriverLockHolder> ParseDriverLockHolder(std::string_view text);

// "pelorixctl run (process 123)" or "the Pelorix window (process 123)".
std::string DescribeHolder(const std::optional<DriverLockHolder>& holder);

}  // namespace pelorix
