// Pointer speed and scroll lines on Linux desktops.
//  - GNOME (and desktops that use its settings): org.gnome.desktop.peripherals.mouse
//    "speed", -1 ... 1, onto which the 1 ... 20 scale maps linearly with 10 at 0.
//    GNOME has no scroll-lines setting.
//  - KDE Plasma: WheelScrollLines in section [KDE] of kdeglobals, written with
//    KDE's own kwriteconfig tool and its change notification, so running
//    programs pick it up. Plasma keeps pointer acceleration per device, so
//    there is no speed to set.
// Anything else reports nothing, and the upload skips the step.

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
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

// Runs program with args (found on PATH) and waits at most two seconds.
// True when it ran and exited with 0.
bool RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    for (int waited = 0;; waited += 10) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0)
            return false;
        if (waited >= 2000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        const timespec tick{0, 10'000'000};
        nanosleep(&tick, nullptr);
    }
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
        // write would go to a throw-away memory store.
        if (SessionBusAvailable()) {
            GSettingsSchemaSource* source = g_settings_schema_source_get_default();
            GSettingsSchema* schema =
                source != nullptr ? g_settings_schema_source_lookup(source, kGnomeMouseSchema, TRUE)
                                  : nullptr;
            if (schema != nullptr) {
                if (g_settings_schema_has_key(schema, "speed")) {
                    gnome_ = g_settings_new_full(schema, nullptr, nullptr);
                }
                g_settings_schema_unref(schema);
            }
        }
        if (Env("XDG_CURRENT_DESKTOP").find("KDE") != std::string::npos) {
            std::string config = Env("XDG_CONFIG_HOME");
            if (config.empty() && !Env("HOME").empty())
                config = Env("HOME") + "/.config";
            if (!config.empty())
                kdeGlobals_ = config + "/kdeglobals";
        }
    }
    ~DesktopPointerSettings() override {
        if (gnome_ != nullptr)
            g_object_unref(gnome_);
    }

    // GNOME's value is kept as it is: the 1 ... 20 scale would round 0.37 to 0.4.
    void RememberDesktopSpeed() override {
        if (gnome_ != nullptr)
            rememberedGnome_ = g_settings_get_double(gnome_, "speed");
    }
    bool RestoreDesktopSpeed() override {
        if (gnome_ == nullptr || !rememberedGnome_)
            return false;
        const bool ok = g_settings_set_double(gnome_, "speed", *rememberedGnome_) != 0;
        g_settings_sync();
        return ok;
    }

    std::optional<int> MouseSpeed() override {
        if (gnome_ == nullptr)
            return std::nullopt;
        const double speed = g_settings_get_double(gnome_, "speed");
        return std::clamp(static_cast<int>(std::lround(speed * 10.0 + 10.0)), 1, 20);
    }
    bool SetMouseSpeed(int speed) override {
        if (gnome_ == nullptr)
            return false;
        const double value = std::clamp((speed - 10) / 10.0, -1.0, 1.0);
        const bool ok = g_settings_set_double(gnome_, "speed", value) != 0;
        g_settings_sync();  // a short-lived caller must not exit before dconf has it
        return ok;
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
    GSettings* gnome_ = nullptr;
    std::optional<double> rememberedGnome_;
    std::string kdeGlobals_;
};

}  // namespace

std::unique_ptr<PointerSettings> MakeDesktopPointerSettings() {
    return std::make_unique<DesktopPointerSettings>();
}

}  // namespace pelorix
