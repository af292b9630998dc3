// Pointer speed and scroll lines on Linux desktops.
//  - GNOME (and desktops that use its settings): org.gnome.desktop.peripherals.mouse
//    "speed", -1 ... 1, onto which the 1 ... 20 scale maps linearly with 10 at 0.
//    GNOME has no scroll-lines setting.
//  - KDE Plasma: WheelScrollLines in section [KDE] of kdeglobals. Plasma keeps
//    pointer acceleration per device, so there is no speed to set.
// Anything else reports nothing, and the upload skips the step.

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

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
        return WriteProfileString(kdeGlobals_, "KDE", "WheelScrollLines", std::to_string(lines));
    }

  private:
    GSettings* gnome_ = nullptr;
    std::string kdeGlobals_;
};

}  // namespace

std::unique_ptr<PointerSettings> MakeDesktopPointerSettings() {
    return std::make_unique<DesktopPointerSettings>();
}

}  // namespace pelorix
