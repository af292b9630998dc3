// Shell actions on a Linux desktop: xdg-open, logind's session lock, and the
// first calculator or terminal found on PATH.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <systemd/sd-bus.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/injection.h"

namespace pelorix {

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The path execvp would run for name, found before forking so the child
// needs nothing but async-signal-safe calls.
std::optional<std::string> FindProgram(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string::npos) {
        return IsExecutableFile(name) ? std::optional(name) : std::nullopt;
    }
    const char* env = std::getenv("PATH");
    std::string_view path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = path.find(':');
        std::string dir(path.substr(0, colon));
        if (dir.empty()) {
            dir = ".";  // an empty PATH entry is the current folder
        }
        std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        path.remove_prefix(colon + 1);
    }
}

[[noreturn]] void ReportAndExit(int fd, int error) {
    ssize_t ignored = ::write(fd, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr std::uint64_t kDbusTimeoutUsec = 3'000'000;

std::string Why(const char* what, const sd_bus_error& error, int result) {
    return std::string(what) + ": " +
           (error.message != nullptr ? error.message : std::strerror(-result));
}

// Calls a logind manager method that answers with one object path.
template <typename... Args>
std::optional<std::string> CallForPath(sd_bus* bus, const char* method, std::string* why,
                                       const char* types, Args... args) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus, kLogind, "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", method, &error, &reply, types,
                               args...);
    const char* path = nullptr;
    if (r >= 0)
        r = sd_bus_message_read(reply, "o", &path);
    std::optional<std::string> result;
    if (r >= 0)
        result = path;
    else
        *why = Why(method, error, r);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return result;
}

// Locks this user's session through logind; false with *why on failure.
bool LockThroughLogind(std::string* why) {
    // A connection for this one call: the lock is rare, and nothing stays open for it.
    sd_bus* bus = nullptr;
    int r = sd_bus_open_system(&bus);
    if (r < 0) {
        *why = std::string("no system bus: ") + std::strerror(-r);
        return false;
    }
    sd_bus_set_method_call_timeout(bus, kDbusTimeoutUsec);
    // The session named by the environment is the one the user sits in; a
    // process started outside it (a user service) has no session by PID.
    std::optional<std::string> session;
    if (const char* id = std::getenv("XDG_SESSION_ID"); id != nullptr && *id != '\0') {
        session = CallForPath(bus, "GetSession", why, "s", id);
    }
    if (!session) {
        session =
            CallForPath(bus, "GetSessionByPID", why, "u", static_cast<std::uint32_t>(::getpid()));
    }
    bool locked = false;
    if (session) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        r = sd_bus_call_method(bus, kLogind, session->c_str(), "org.freedesktop.login1.Session",
                               "Lock", &error, nullptr, "");
        locked = r >= 0;
        if (!locked)
            *why = Why("Lock", error, r);
        sd_bus_error_free(&error);
    }
    sd_bus_flush_close_unref(bus);
    return locked;
}

class LinuxShell : public ShellLauncher {
  public:
    explicit LinuxShell(LogFunction logger) : logger_(std::move(logger)) {}

    void Open(const std::string& target) override {
        std::string error;
        if (!SpawnDetached({"xdg-open", target}, &error)) {
            Log("cannot open " + target + ": " + error);
        }
    }

    void Lock() override {
        std::string why;
        if (LockThroughLogind(&why)) {
            return;
        }
        // loginctl runs detached, so its own verdict is not seen; say why it is used.
        std::string error;
        if (SpawnDetached({"loginctl", "lock-session"}, &error)) {
            Log("locking through logind failed (" + why + "); ran loginctl lock-session");
        } else {
            Log("cannot lock the session: logind: " + why + "; " + error);
        }
    }

    void StartCalculator() override {
        StartFirst("calculator", {"gnome-calculator", "kcalc", "galculator", "mate-calc", "xcalc",
                                  "qalculate-gtk"});
    }

    void StartTerminal() override {
        StartFirst("terminal", {"x-terminal-emulator", "gnome-terminal", "konsole",
                                "xfce4-terminal", "mate-terminal", "lxterminal", "xterm"});
    }

  private:
    void StartFirst(const char* what, std::initializer_list<const char*> programs) {
        std::string names;
        for (const char* program : programs) {
            if (FindProgram(program)) {
                std::string error;
                if (!SpawnDetached({program}, &error)) {
                    Log(std::string("cannot start a ") + what + ": " + error);
                }
                return;
            }
            names += names.empty() ? program : std::string(", ") + program;
        }
        Log(std::string("cannot start a ") + what + ": none of " + names + " is on PATH");
    }

    void Log(const std::string& message) {
        if (logger_) {
            logger_(message);
        }
    }

    LogFunction logger_;
};

}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv, std::string* error) {
    if (argv.empty()) {
        *error = "no program given";
        return false;
    }
    const std::optional<std::string> program = FindProgram(argv[0]);
    if (!program) {
        *error = argv[0] + ": not found on PATH";
        return false;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it, so the parent reads nothing.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = argv[0] + ": " + std::strerror(errno);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        *error = argv[0] + ": " + std::strerror(e);
        return false;
    }
    if (child == 0) {
        // Between fork and exec only async-signal-safe calls. The middle
        // process leads a new session and exits at once, so the program
        // belongs to init, leaves no zombie and has no controlling terminal.
        ::close(fds[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            ReportAndExit(fds[1], errno);
        }
        if (grandchild > 0) {
            ::_exit(0);
        }
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (null > 2) {
                ::close(null);
            }
        }
        // The program must not inherit our device handles or our signal
        // dispositions.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        for (int s = 1; s < NSIG; ++s) {
            ::signal(s, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(program->c_str(), args.data());
        ReportAndExit(fds[1], errno);
    }
    ::close(fds[1]);
    int childError = 0;
    ssize_t n;
    do {
        n = ::read(fds[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    ::close(fds[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof childError)) {
        *error = argv[0] + ": " + std::strerror(childError);
        return false;
    }
    return true;
}

std::unique_ptr<ShellLauncher> MakeLinuxShell(LogFunction logger) {
    return std::make_unique<LinuxShell>(std::move(logger));
}

}  // namespace pelorix
