#include "actions/dpi_level_saver.h"

#include <algorithm>

#include "config/mouse_config.h"
#include "config/settings_file.h"

namespace pelorix {

namespace {
bool WriteDpiLevel(const std::filesystem::path& settings, int n, int level) {
    MouseConfig config;
    config.dpiLevel = level;
    return SaveDpiLevel(settings, n, config);
}
}  // namespace

DpiLevelSaver::DpiLevelSaver() : write_(WriteDpiLevel) {}

DpiLevelSaver::~DpiLevelSaver() {
    Flush();
    std::unique_lock lock(mutex_);
    if (thread_.joinable()) {
        lock.unlock();
        thread_.join();
    }
}

void DpiLevelSaver::Request(const std::filesystem::path& settings, int n, int level) {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        const auto same = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
            return p.profile == n && p.settings == settings;
        });
        if (same != pending_.end())
            same->level = level;
        else
            pending_.push_back(Pending{settings, n, level});
        if (writing_)
            return;
        // The last thread has written everything and is on its way out.
        finished = std::move(thread_);
        writing_ = true;
        thread_ = std::thread([this] { Run(); });
    }
    if (finished.joinable())
        finished.join();
}

void DpiLevelSaver::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !writing_; });
}

void DpiLevelSaver::SetWrite(Write write) {
    Flush();
    std::lock_guard lock(mutex_);
    write_ = std::move(write);
}

void DpiLevelSaver::Run() {
    std::unique_lock lock(mutex_);
    while (!pending_.empty()) {
        const Pending next = pending_.front();
        pending_.erase(pending_.begin());
        const Write write = write_;
        // Requests made meanwhile are added, or replace a level not yet written.
        lock.unlock();
        write(next.settings, next.profile, next.level);
        lock.lock();
    }
    writing_ = false;
    idle_.notify_all();
}

}  // namespace pelorix
