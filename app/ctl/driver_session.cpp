#include "app/ctl/driver_session.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <mutex>
#include <ostream>
#include <utility>

#include "app/driver/driver_host.h"
#include "config/program_paths.h"
#include "device/mouse_identity.h"
#include "macros/macro_file.h"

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

}  // namespace

int RunDriver(const DriverOptions& options, const CtlContext& context, std::ostream& out,
              std::ostream& errStream) {
    LineWriter say(out);
    LineWriter warn(errStream);

    // SIGINT, SIGTERM and SIGHUP are taken through a signalfd: block them before any
    // thread starts so that every thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &signals, &previousMask);
    struct MaskRestore {
        sigset_t mask;
        ~MaskRestore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previousMask};
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        warn("pelorixctl: cannot watch for SIGINT, SIGTERM and SIGHUP");
        return kCtlFailure;
    }
    // Takes the signals still pending before the mask is restored: unblocked,
    // they would kill the process after a clean stop.
    struct FdClose {
        int fd;
        ~FdClose() {
            signalfd_siginfo info;
            while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            }
            close(fd);
        }
    } closeSignalFd{signalFd};

    bool done = false;
    bool saveFailed = false;  // a profile the mouse got but the settings file did not
    bool confirmedSaid = false;
    std::unique_ptr<DriverHost> hostHolder;
    // What the driver's threads hand over runs on the host's loop, which this thread waits in.
    DriverHostEvents events;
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
        } else if (report.cause == UploadCause::Hand) {
            say("Uploaded profile " + n + ", chosen by a script.");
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

    if (options.settings)
        host.LoadSettings(options.settingsPath, *options.settings);
    else
        host.LoadSettings(options.settingsPath);
    const std::string macroFile =
        MacroFilePath(ProgramFolderOf(options.settingsPath), host.state().language);
    if (host.LoadMacros(macroFile) != FileStatus::Ok) {
        warn("pelorixctl: note: no macro file at " + macroFile + "; no macros to play");
    }

    const DriverHost::OpenResult opened =
        host.OpenMouse(context.makeBackend(options.virtualSocket), context.makePointerSettings);
    if (!opened.found.present) {
        warn("pelorixctl: " +
             (opened.found.problem.empty() ? NoMouseFoundText() : opened.found.problem));
        return kCtlFailure;
    }
    std::string busProblem;
    if (!host.ServeBus(&busProblem))
        warn("pelorixctl: note: no D-Bus service (" + busProblem + "); scripts cannot reach it");
    host.Start(context.makeRemovalWatch ? context.makeRemovalWatch() : nullptr);

    // A signal ends the loop; the end itself runs here, on the loop's thread.
    bool stopped = false;
    EventLoop::Watch signalWatch =
        host.loop().WatchReadable(signalFd, [&stopped] { stopped = true; });
    while (!done && !stopped)
        host.loop().Iterate();
    signalWatch = EventLoop::Watch();

    if (stopped) {
        host.End(EndCause::Close);
        say("Stopped.");
    }
    // What the driver's threads posted before the end runs now, against an ended host.
    while (host.loop().Iterate(std::chrono::milliseconds(0))) {
    }
    hostHolder.reset();
    return saveFailed ? kCtlFailure : kCtlOk;
}

}  // namespace pelorix
