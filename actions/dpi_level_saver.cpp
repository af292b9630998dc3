/*
 * Saves DPI levels in the background through a queue guarded by one mutex. Request adds or updates
 * an entry and starts a detached thread if none is writing; Run empties the queue and Flush waits
 * until it is done.
 */
#include "actions/dpi_level_saver.h"

#include <algorithm>
#include <system_error>
#include <thread>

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

DpiLevelSaver::DpiLevelSaver() : shared_(std::make_shared<Shared>()) {
    shared_->write = WriteDpiLevel;
}

DpiLevelSaver::~DpiLevelSaver() {
    Flush();
}

void DpiLevelSaver::Request(const std::filesystem::path& settings, int n, int level) {
    std::lock_guard lock(shared_->mutex);
    auto& pending = shared_->pending;
    const auto same = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) {
        return p.profile == n && p.settings == settings;
    });
    // Levels 1, 2 and 3 requested during one slow write leave a single entry, holding 3.
    if (same != pending.end())
        same->level = level;
    else
        pending.push_back(Pending{settings, n, level});
    if (shared_->writing)
        return;
    try {
        std::thread([shared = shared_] { Run(shared); }).detach();
        // The new thread first needs the mutex held here, so it cannot run ahead of this flag.
        shared_->writing = true;
    } catch (const std::system_error&) {
        // No thread to be had: written here, late rather than never.
        const Pending next = pending.front();
        // With no writer the queue was empty on entry, so the front is this very request.
        pending.erase(pending.begin());
        shared_->write(next.settings, next.profile, next.level);
    }
}

void DpiLevelSaver::Flush() {
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [this] { return !shared_->writing && shared_->pending.empty(); });
}

void DpiLevelSaver::SetWrite(Write write) {
    Flush();
    std::lock_guard lock(shared_->mutex);
    shared_->write = std::move(write);
}

void DpiLevelSaver::Run(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    while (!shared->pending.empty()) {
        const Pending next = shared->pending.front();
        shared->pending.erase(shared->pending.begin());
        const Write write = shared->write;
        // Requests made meanwhile are added, or replace a level not yet written.
        lock.unlock();
        write(next.settings, next.profile, next.level);
        lock.lock();
    }
    // Cleared under the lock that found the queue empty, so a later request starts a new thread
    // instead of being stranded.
    shared->writing = false;
    shared->idle.notify_all();
}

}  // namespace pelorix
