// `pelorixctl run` on Windows: the driver host on a loop of its own (no GLib,
// no D-Bus), ended by Ctrl+C, Ctrl+Break, the console's close, logoff or
// shutdown, which close as the program does (closing report 07 20, the
// user's pointer speed and scroll lines back), or by the mouse's removal.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <utility>

#include "app/ctl/driver_session.h"
#include "app/driver/driver_host.h"
#include "config/program_paths.h"
#include "device/mouse_identity.h"
#include "macros/macro_file.h"
#include "platform/windows/console_close_win.h"

namespace pelorix {

namespace {

// Lines from several threads, kept whole.
class LineWriter {
  public:
    explicit LineWriter(std::ostream& out) : out_(out) {}
    void operator()(const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex_);
        out_ << line << std::endl;
    }

  private:
    std::mutex mutex_;
    std::ostream& out_;
};

// The front end's thread: work posted from the driver's threads, and the
// request to end, run here in order.
class PostLoop {
  public:
    void Post(std::function<void()> fn) {
        {
            std::lock_guard guard(mutex_);
            queue_.push_back(std::move(fn));
        }
        wake_.notify_one();
    }
    void RequestEnd(std::string why) {
        {
            std::lock_guard guard(mutex_);
            if (endWhy_.empty())
                endWhy_ = std::move(why);
        }
        wake_.notify_one();
    }
    // Runs posted work until done() or an end request; the request's reason
    // ("" when done() ended the loop).
    std::string Run(const std::function<bool()>& done) {
        std::unique_lock lock(mutex_);
        while (!done()) {
            if (!queue_.empty()) {
                auto fn = std::move(queue_.front());
                queue_.pop_front();
                lock.unlock();
                fn();
                lock.lock();
                continue;
            }
            if (!endWhy_.empty())
                return endWhy_;
            wake_.wait(lock);
        }
        return {};
    }
    // What was posted before the end runs now, against an ended host.
    void Drain() {
        std::unique_lock lock(mutex_);
        while (!queue_.empty()) {
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::string endWhy_;
};

}  // namespace

int RunDriver(const DriverOptions& options, const CtlContext& context, std::ostream& out,
              std::ostream& errStream) {
    LineWriter say(out);
    LineWriter warn(errStream);

    const auto instance = win::SessionInstance::Take(L"Pelorix.driver");
    if (!instance) {
        warn("pelorixctl: a Pelorix driver already runs in this session");
        return kCtlFailure;
    }

    PostLoop loop;
    bool done = false;
    bool saveFailed = false;  // a profile the mouse got but the settings file did not
    bool confirmedSaid = false;
    std::unique_ptr<DriverHost> hostHolder;
    DriverHostEvents events;
    events.post = [&loop](std::function<void()> fn) { loop.Post(std::move(fn)); };
    events.log = [&warn](const std::string& m) { warn("pelorixctl: " + m); };
    events.confirmed = [&] {
        if (hostHolder->state().handshake.driverReady.load() && !std::exchange(confirmedSaid, true))
            say("The mouse confirmed: its PC-side functions are working.");
    };
    events.uploaded = [&](const UploadReport& report) {
        const std::string n = std::to_string(report.profile);
        if (!report.saved) {
            saveFailed = true;
            warn("pelorixctl: cannot write " + options.settingsPath + ": the mouse has profile " +
                 n + ", but the settings file is unchanged");
        } else if (report.cause == UploadCause::Start) {
            say("Uploaded profile " + n + " to " + hostHolder->devicePath() + ".");
        } else if (report.cause == UploadCause::Resume) {
            say("Uploaded profile " + n + " again after the suspend.");
        }
        if (report.needsClick) {
            confirmedSaid = false;
            say("Click button [" +
                std::to_string(hostHolder->state().handshake.startButtonSlot.load()) +
                "] on the mouse to start its PC-side functions.");
        }
    };
    events.removed = [&] {
        say("The mouse was removed.");
        done = true;
    };
    hostHolder = std::make_unique<DriverHost>(kDriverRun, std::move(events));
    DriverHost& host = *hostHolder;

    host.LoadSettings(options.settingsPath);
    const std::string macroFile =
        MacroFilePath(ProgramFolderOf(options.settingsPath), host.state().language);
    if (host.LoadMacros(macroFile) != FileStatus::Ok)
        warn("pelorixctl: note: no macro file at " + macroFile + "; no macros to play");

    const DriverHost::OpenResult opened =
        host.OpenMouse(context.makeBackend(options.virtualSocket), context.makePointerSettings);
    if (!opened.found.present) {
        warn("pelorixctl: " +
             (opened.found.problem.empty() ? NoMouseFoundText() : opened.found.problem));
        return kCtlFailure;
    }
    // Watched before the first upload, so an early close still ends in order.
    win::ConsoleCloseWatch closeWatch;
    closeWatch.Start([&loop](const char* why) { loop.RequestEnd(why); });
    host.Start(context.makeRemovalWatch ? context.makeRemovalWatch() : nullptr);

    const std::string why = loop.Run([&] { return done; });
    if (!why.empty()) {
        host.End(EndCause::Close);
        say("Stopped (" + why + ").");
    }
    loop.Drain();
    hostHolder.reset();
    // Only now may a console close or a shutdown end the process.
    closeWatch.Done();
    return saveFailed ? kCtlFailure : kCtlOk;
}

}  // namespace pelorix
