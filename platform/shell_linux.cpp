// Shell actions on a Linux desktop: xdg-open, logind's session lock, and the
// first calculator or terminal found on PATH.

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

template <typename T, void (*Free)(T*)>
struct GFree {
    void operator()(T* p) const { Free(p); }
};
using ErrorPtr = std::unique_ptr<GError, GFree<GError, g_error_free>>;
using VariantPtr = std::unique_ptr<GVariant, GFree<GVariant, g_variant_unref>>;
void UnrefConnection(GDBusConnection* c) {
    g_object_unref(c);
}
using ConnectionPtr = std::unique_ptr<GDBusConnection, GFree<GDBusConnection, UnrefConnection>>;

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr int kDbusTimeoutMs = 3000;

// Calls a logind manager method that answers with one object path.
std::optional<std::string> CallForPath(GDBusConnection* bus, const char* method,
                                       GVariant* parameters, std::string* why) {
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, kLogind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", method,
        parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kDbusTimeoutMs, nullptr, &raw));
    ErrorPtr error(raw);
    if (!reply) {
        *why = std::string(method) + ": " + (error ? error->message : "no answer");
        return std::nullopt;
    }
    const char* path = nullptr;
    g_variant_get(reply.get(), "(&o)", &path);
    return std::string(path);
}

// Locks this user's session through logind; false with *why on failure.
bool LockThroughLogind(std::string* why) {
    GError* raw = nullptr;
    ConnectionPtr bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw));
    ErrorPtr error(raw);
    if (!bus) {
        *why = std::string("no system bus: ") + (error ? error->message : "unknown error");
        return false;
    }
    // The session named by the environment is the one the user sits in; a
    // process started outside it (a user service) has no session by PID.
    std::optional<std::string> session;
    if (const char* id = std::getenv("XDG_SESSION_ID"); id != nullptr && *id != '\0') {
        session = CallForPath(bus.get(), "GetSession", g_variant_new("(s)", id), why);
    }
    if (!session) {
        session = CallForPath(bus.get(), "GetSessionByPID",
                              g_variant_new("(u)", static_cast<guint32>(::getpid())), why);
    }
    if (!session) {
        return false;
    }
    raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), kLogind, session->c_str(), "org.freedesktop.login1.Session", "Lock", nullptr,
        nullptr, G_DBUS_CALL_FLAGS_NONE, kDbusTimeoutMs, nullptr, &raw));
    error.reset(raw);
    if (!reply) {
        *why = std::string("Lock: ") + (error ? error->message : "no answer");
        return false;
    }
    return true;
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
