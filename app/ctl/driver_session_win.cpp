// `pelorixctl run`'s own parts on Windows: one driver a session, and Ctrl+C,
// Ctrl+Break, the console's close, logoff or shutdown as the end request,
// which closes as the program does (closing report 07 20, the user's pointer
// speed and scroll lines back). There is no D-Bus.
#include <mutex>
#include <utility>

#include "app/ctl/driver_session_parts.h"
#include "app/driver/driver_host.h"
#include "platform/event_loop.h"
#include "platform/windows/console_close_win.h"

namespace pelorix {

namespace {

class ConsoleEndWatch : public RunEndWatch {
  public:
    explicit ConsoleEndWatch(std::unique_ptr<win::SessionInstance> instance)
        : instance_(std::move(instance)) {}

    bool Watch(EventLoop& loop, std::function<void(const std::string& why)> onEnd) override {
        // Told on a thread of the console's or of a hidden window's; the end runs on the loop's.
        {
            std::lock_guard guard(target_->mutex);
            target_->loop = &loop;
        }
        return closeWatch_.Start([target = target_, onEnd = std::move(onEnd)](const char* why) {
            std::lock_guard guard(target->mutex);
            if (target->loop != nullptr)
                target->loop->Post([onEnd, why = std::string(why)] { onEnd(why); });
        });
    }
    void Unwatch() override {
        std::lock_guard guard(target_->mutex);
        target_->loop = nullptr;
    }
    void Done() override { closeWatch_.Done(); }

  private:
    // Where a request goes while the loop is there.
    struct Target {
        std::mutex mutex;
        EventLoop* loop = nullptr;
    };
    std::shared_ptr<Target> target_ = std::make_shared<Target>();
    std::unique_ptr<win::SessionInstance> instance_;
    win::ConsoleCloseWatch closeWatch_;
};

}  // namespace

std::unique_ptr<RunEndWatch> RunEndWatch::Take(std::string* problem) {
    auto instance = win::SessionInstance::Take(L"Pelorix.driver");
    if (!instance) {
        *problem = "a Pelorix driver already runs in this session";
        return nullptr;
    }
    return std::make_unique<ConsoleEndWatch>(std::move(instance));
}

void ServeRunBus(DriverHost&, const RunSay&) {
    // Scripts reach the mouse itself on Windows.
}

}  // namespace pelorix
