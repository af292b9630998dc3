#include "app/driver_session.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <ostream>

#include "actions/action_executor.h"
#include "actions/driver_state.h"
#include "actions/driver_upload.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
#include "device/device_link.h"
#include "device/input_listener.h"
#include "macros/macro_file.h"
#include "platform/device_monitor.h"
#include "platform/injection.h"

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
    state.settingsPath = options.settingsPath;
    state.language = LanguageFromSetting(ReadLanguageSetting(state.settingsPath));
    state.currentProfile = ReadCurrentProfile(state.settingsPath);
    {
        std::lock_guard<std::mutex> guard(state.profileLock);
        LoadProfile(state.settingsPath, state.currentProfile, false, state.language, state.config);
        state.SyncMacroMode();
    }
    const std::string macroFile =
        MacroFilePath(ProgramFolderOf(options.settingsPath), state.language);
    if (LoadMacroFile(macroFile, state.macros) != FileStatus::Ok) {
        warn("pelorixctl: note: no macro file at " + macroFile + "; no macros to play");
    }

    const auto backend = context.makeBackend(options.virtualSocket);
    DeviceLink link;
    const FindResult found = FindAndOpenDevice(*backend, link);
    if (!found.present) {
        warn("pelorixctl: " + (found.problem.empty()
                                   ? std::string("no ZENKO Z910K mouse (18F8:0F99) found")
                                   : found.problem));
        return kCtlFailure;
    }

    Injection injection =
        MakeInjection([&warn](const std::string& m) { warn("pelorixctl: " + m); });
    if (!injection.warning.empty())
        warn("pelorixctl: " + injection.warning);
    const auto pointer = context.makePointerSettings();
    pointer->RememberDesktopSpeed();  // closing puts it back
    FeatureReportSender sender(link.writeHandle.get(), link.writeCaps.feature,
                               [&warn](const std::string& m) { warn("pelorixctl: " + m); });
    SteadyClock clock;

    UploadServices uploadServices;
    uploadServices.sender = &sender;
    uploadServices.pointer = pointer.get();

    ExecutorServices services;
    services.sender = &sender;
    services.injector = injection.input.get();
    services.shell = injection.shell.get();
    services.clock = &clock;
    std::atomic<bool> confirmedSaid{false};
    // A profile the mouse got but the settings file did not is no success.
    std::atomic<bool> saveFailed{false};
    const auto upload = [&] {
        if (UploadCurrentProfileLocked(state, uploadServices))
            return true;
        saveFailed.store(true);
        warn("pelorixctl: cannot write " + options.settingsPath + ": the mouse has profile " +
             std::to_string(state.currentProfile.load()) + ", but the settings file is unchanged");
        return false;
    };
    const auto promptForClick = [&] {
        if (!state.handshake.driverReady.load()) {
            confirmedSaid.store(false);
            say("Click button [" + std::to_string(state.handshake.startButtonSlot.load()) +
                "] on the mouse to start its PC-side functions.");
        }
    };
    // The next-profile function's upload may ask for a new click as well.
    services.upload = [&] {
        upload();
        promptForClick();
    };
    ActionExecutor executor(state, services);

    Wakeup removed;
    ListenerHooks hooks;
    hooks.invalidate = [&] {
        if (state.handshake.driverReady.load() && !confirmedSaid.exchange(true)) {
            say("The mouse confirmed: its PC-side functions are working.");
        }
    };
    hooks.deviceGone = [&] { removed.Signal(); };
    InputReportListener listener(state.handshake, state.events, state.macroMode, hooks);

    DeviceRemovalMonitor monitor;
    const std::string devicePath = link.devicePath;
    monitor.Start([&](const std::string& node) {
        if (IsOwnDevicePath(node, devicePath))
            removed.Signal();
    });

    executor.Start();
    listener.Start(link.readHandle.get(), link.readCaps.input, link.readReportIds);
    {
        std::lock_guard<std::mutex> guard(state.profileLock);
        if (upload()) {
            say("Uploaded profile " + std::to_string(state.currentProfile.load()) + " to " +
                link.devicePath + ".");
        }
        promptForClick();
    }

    pollfd fds[2] = {{signalFd, POLLIN, 0}, {removed.fd(), POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    const bool stopped = (fds[0].revents & POLLIN) != 0;

    monitor.Stop();
    if (stopped) {
        // The close sequence: the executor ends first (a pause is cut short),
        // then every held key is let go, the closing report, the pointer speed back.
        executor.Stop();
        ReleaseInputAtEnd(*injection.input);
        SendClosingSequence(sender, pointer.get());
        say("Stopped.");
    } else {
        executor.Stop();
        injection.input->ReleaseAll();
        say("The mouse was removed.");
    }
    listener.Stop();
    return saveFailed.load() ? kCtlFailure : kCtlOk;
}

}  // namespace pelorix
