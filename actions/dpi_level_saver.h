#pragma once
// Writes DPI_LEVEL to the settings file after a DPI button's step, off the
// executor's thread: a replacement of the file flushes it to the disk, which
// under load takes a tenth of a second, and the executor ignores every press
// while it is busy. The executor asks for the save and is free again; the
// save follows on a thread of its own that lives only while there is
// something to write. Steps that come quicker than the disk are coalesced:
// only the latest level of a profile is written.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pelorix {

class DpiLevelSaver {
  public:
    // Writes level as DPI_LEVEL of profile n; false when the file did not take it.
    using Write = std::function<bool(const std::filesystem::path& settings, int n, int level)>;

    DpiLevelSaver();
    // Waits for every save asked for: none is lost at the end of the program.
    ~DpiLevelSaver();
    DpiLevelSaver(const DpiLevelSaver&) = delete;
    DpiLevelSaver& operator=(const DpiLevelSaver&) = delete;

    // Returns at once; the level is written soon after, unless a later
    // request for the same file and profile replaces it first.
    void Request(const std::filesystem::path& settings, int n, int level);
    // Waits until every request made before the call is written.
    void Flush();
    // Replaces the writer (tests: a slow disk); only while nothing is pending.
    void SetWrite(Write write);

  private:
    struct Pending {
        std::filesystem::path settings;
        int profile = 0;
        int level = 0;
    };
    // Shared with the writing thread, which is never joined: a thread on its
    // way out would otherwise hold up the next request.
    struct Shared {
        Write write;
        std::mutex mutex;
        std::condition_variable idle;
        std::vector<Pending> pending;
        bool writing = false;  // a thread writes (it ends when pending is empty)
    };
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
};

}  // namespace pelorix
