// Pointer speed and scroll lines on Linux desktops.
//  - GNOME (and desktops that use its settings): org.gnome.desktop.peripherals.mouse
//    "speed", -1 ... 1, onto which the 1 ... 20 scale maps linearly with 10 at 0.
//    GNOME has no scroll-lines setting. Read and written with GLib's gsettings
//    tool: GSettings in this process would keep dconf's and GDBus's threads
//    and GLib's type system for the driver's whole life, for a value touched
//    only at an upload.
//  - KDE Plasma: WheelScrollLines in section [KDE] of kdeglobals, written with
//    KDE's own kwriteconfig tool and its change notification, so running
//    programs pick it up. Plasma keeps pointer acceleration per device, so
//    there is no speed to set.
// Anything else reports nothing, and the upload skips the step.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "config/private_profile.h"
#include "platform/pointer_settings.h"
#include "platform/session_bus.h"

namespace pelorix {

namespace {

constexpr const char* kGnomeMouseSchema = "org.gnome.desktop.peripherals.mouse";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

extern "C" char** environ;

// Runs program with args (found on PATH), its output into *out when given,
// and waits at most two seconds. True when it ran and exited with 0.
bool RunTool(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        return false;
    }
    // The output ends when the tool does; a tool that hangs is ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd fd{pipe[0], POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ended = true;
            break;
        }
        if (out != nullptr)
            out->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// KConfig's own writer with its change notification (Plasma 6, then 5).
bool WriteKdeGlobal(const std::string& group, const std::string& key, const std::string& value) {
    for (const char* tool : {"kwriteconfig6", "kwriteconfig5"}) {
        if (RunTool(
                {tool, "--file", "kdeglobals", "--group", group, "--key", key, "--notify", value}))
            return true;
    }
    return false;
}

class DesktopPointerSettings : public PointerSettings {
  public:
    DesktopPointerSettings() {
        // dconf, behind GSettings, lives on the session bus; without one every
        // write would go to a throw-away memory store. The tool answers only
        // where the schema and its key are installed.
        if (SessionBusAvailable())
            gnome_ = GnomeSpeed().has_value();
        if (Env("XDG_CURRENT_DESKTOP").find("KDE") != std::string::npos) {
            std::string config = Env("XDG_CONFIG_HOME");
            if (config.empty() && !Env("HOME").empty())
                config = Env("HOME") + "/.config";
            if (!config.empty())
                kdeGlobals_ = config + "/kdeglobals";
        }
    }

    // GNOME's value is kept as the tool printed it: the 1 ... 20 scale would round 0.37 to 0.4.
    void RememberDesktopSpeed() override {
        std::string text;
        if (gnome_ && RunTool({"gsettings", "get", kGnomeMouseSchema, "speed"}, &text))
            rememberedGnome_ = text.substr(0, text.find_last_not_of(" \n") + 1);
    }
    bool RestoreDesktopSpeed() override {
        return gnome_ && rememberedGnome_ && SetGnomeSpeed(*rememberedGnome_);
    }

    std::optional<int> MouseSpeed() override {
        if (!gnome_)
            return std::nullopt;
        const std::optional<double> speed = GnomeSpeed();
        if (!speed)
            return std::nullopt;
        // Rounded to the nearest step; the value is never below 0 here.
        const double steps = std::clamp(*speed, -1.0, 1.0) * 10.0 + 10.0;
        return std::clamp(static_cast<int>(steps + 0.5), 1, 20);
    }
    bool SetMouseSpeed(int speed) override {
        if (!gnome_)
            return false;
        // In tenths, written as GVariant text, which has a decimal point whatever the locale.
        const int tenths = std::clamp(speed - 10, -10, 10);
        const int size = tenths < 0 ? -tenths : tenths;
        return SetGnomeSpeed((tenths < 0 ? "-" : "") + std::to_string(size / 10) + "." +
                             std::to_string(size % 10));
    }
    std::optional<int> ScrollLines() override {
        if (kdeGlobals_.empty())
            return std::nullopt;
        const std::string text = ReadProfileString(kdeGlobals_, "KDE", "WheelScrollLines", 16);
        return text.empty() ? 3 : ParseDecimal(text);  // Plasma's default
    }
    bool SetScrollLines(int lines) override {
        if (kdeGlobals_.empty())
            return false;
        // Without KDE's tool (a partial install) the file alone still holds it.
        return WriteKdeGlobal("KDE", "WheelScrollLines", std::to_string(lines)) ||
               WriteProfileString(kdeGlobals_, "KDE", "WheelScrollLines", std::to_string(lines));
    }

  private:
    static std::optional<double> GnomeSpeed() {
        std::string text;
        if (!RunTool({"gsettings", "get", kGnomeMouseSchema, "speed"}, &text))
            return std::nullopt;
        // GVariant text: a decimal point whatever the process's locale.
        std::istringstream in(text);
        in.imbue(std::locale::classic());
        double value = 0;
        if (!(in >> value))
            return std::nullopt;
        return value;
    }
    // The tool returns once dconf has the value: a short-lived caller may exit at once.
    static bool SetGnomeSpeed(const std::string& value) {
        return RunTool({"gsettings", "set", kGnomeMouseSchema, "speed", value});
    }

    bool gnome_ = false;
    std::optional<std::string> rememberedGnome_;
    std::string kdeGlobals_;
};

}  // namespace

std::unique_ptr<PointerSettings> MakeDesktopPointerSettings() {
    return std::make_unique<DesktopPointerSettings>();
}

}  // namespace pelorix
