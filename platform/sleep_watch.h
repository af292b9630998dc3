#pragma once
// Notice of the end of a suspend, from logind's PrepareForSleep signal on the
// system bus: the mouse loses what it was sent while the machine sleeps.
// Only logind's own name is listened to, so no other client of the bus can
// set off an upload.

#include <atomic>
#include <functional>
#include <thread>

struct _GMainContext;

namespace pelorix {

class SleepWatch {
  public:
    SleepWatch() = default;
    ~SleepWatch();
    SleepWatch(const SleepWatch&) = delete;
    SleepWatch& operator=(const SleepWatch&) = delete;

    // Starts watching; onResume runs on the watch's own thread after each
    // return from sleep. False without a system bus (a container, a build
    // machine) or when already watching; nothing is logged.
    bool Start(std::function<void()> onResume);
    // Ends the watch and waits for a running onResume. Not from onResume.
    void Stop();

  private:
    std::function<void()> onResume_;
    _GMainContext* context_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace pelorix
