#include "app/driver_session.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <ostream>

#include "actions/driver_state.h"
#include "app/driver_runtime.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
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

// Wakes the waiting main thread from any thread (removal) without polling.
class Wakeup {
  public:
    Wakeup() : fd_(eventfd(0, EFD_CLOEXEC)) {}
    ~Wakeup() {
        if (fd_ >= 0)
            close(fd_);
    }
    void Signal() {
        const std::uint64_t one = 1;
        if (write(fd_, &one, sizeof one) < 0) {
            // The counter cannot overflow here; nothing else can fail.
        }
    }
    int fd() const { return fd_; }

  private:
    int fd_;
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

    DriverState state;
    LoadDriverSettings(state, options.settingsPath);
    const std::string macroFile =
        MacroFilePath(ProgramFolderOf(options.settingsPath), state.language);
    if (LoadMacroFile(macroFile, state.macros) != FileStatus::Ok) {
        warn("pelorixctl: note: no macro file at " + macroFile + "; no macros to play");
    }

    std::atomic<bool> confirmedSaid{false};
    // A profile the mouse got but the settings file did not is no success.
    std::atomic<bool> saveFailed{false};
    const auto reportSaved = [&](bool saved) {
        if (saved)
            return;
        saveFailed.store(true);
        warn("pelorixctl: cannot write " + options.settingsPath + ": the mouse has profile " +
             std::to_string(state.currentProfile.load()) + ", but the settings file is unchanged");
    };
    const auto promptForClick = [&] {
        if (!state.handshake.driverReady.load()) {
            confirmedSaid.store(false);
            say("Click button [" + std::to_string(state.handshake.startButtonSlot.load()) +
                "] on the mouse to start its PC-side functions.");
        }
    };

    Wakeup removed;
    DriverRuntimeHooks hooks;
    hooks.log = [&warn](const std::string& m) { warn("pelorixctl: " + m); };
    hooks.confirmed = [&] {
        if (state.handshake.driverReady.load() && !confirmedSaid.exchange(true)) {
            say("The mouse confirmed: its PC-side functions are working.");
        }
    };
    // The next-profile function's upload may ask for a new click as well.
    hooks.uploadedByMouse = [&](bool saved) {
        reportSaved(saved);
        promptForClick();
    };
    hooks.removed = [&] { removed.Signal(); };
    // The mouse lost its settings in the suspend; it also needs the click again.
    // The watch starts with the runtime, so it is set by then.
    DriverRuntime* running = nullptr;
    hooks.resumed = [&] {
        std::lock_guard<std::mutex> guard(state.profileLock);
        const bool saved = running->UploadLocked();
        reportSaved(saved);
        if (saved) {
            say("Uploaded profile " + std::to_string(state.currentProfile.load()) +
                " again after the suspend.");
        }
        promptForClick();
    };
    DriverRuntime runtime(state, hooks);
    running = &runtime;
    const FindResult found =
        runtime.Open(context.makeBackend(options.virtualSocket), context.makePointerSettings);
    if (!found.present) {
        warn("pelorixctl: " + (found.problem.empty() ? NoMouseFoundText() : found.problem));
        return kCtlFailure;
    }
    runtime.Start(context.makeRemovalWatch ? context.makeRemovalWatch() : nullptr);
    {
        std::lock_guard<std::mutex> guard(state.profileLock);
        const bool saved = runtime.UploadLocked();
        reportSaved(saved);
        if (saved) {
            say("Uploaded profile " + std::to_string(state.currentProfile.load()) + " to " +
                runtime.devicePath() + ".");
        }
        promptForClick();
    }

    pollfd fds[2] = {{signalFd, POLLIN, 0}, {removed.fd(), POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    const bool stopped = (fds[0].revents & POLLIN) != 0;

    if (stopped) {
        runtime.Close();
        say("Stopped.");
    } else {
        runtime.Removed();
        say("The mouse was removed.");
    }
    runtime.Stop();
    return saveFailed.load() ? kCtlFailure : kCtlOk;
}

}  // namespace pelorix
