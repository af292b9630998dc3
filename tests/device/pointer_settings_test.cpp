// The GNOME pointer speed through GLib's gsettings tool, on a settings store
// of the test's own (GLib's key-file backend in a scratch folder) with the
// mouse schema compiled there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/pointer_settings.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::ScopedEnv;
using test::ScratchDir;

class GnomePointerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v gsettings glib-compile-schemas >/dev/null") != 0)
            GTEST_SKIP() << "GLib's gsettings tools are missing";
        std::ofstream(dir_ / "mouse.gschema.xml") << R"(<schemalist>
  <schema id="org.gnome.desktop.peripherals.mouse" path="/org/gnome/desktop/peripherals/mouse/">
    <key name="speed" type="d"><range min="-1" max="1"/><default>0</default></key>
  </schema>
</schemalist>
)";
        ASSERT_EQ(std::system(("glib-compile-schemas " + dir_.path().string()).c_str()), 0);
    }
    // What the desktop itself would read.
    std::string Stored() const {
        std::string text;
        if (FILE* p = ::popen("gsettings get org.gnome.desktop.peripherals.mouse speed", "r")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, p) != nullptr)
                text = line;
            ::pclose(p);
        }
        return text.substr(0, text.find('\n'));
    }
    static void Store(const std::string& value) {
        ASSERT_EQ(std::system(
                      ("gsettings set org.gnome.desktop.peripherals.mouse speed " + value).c_str()),
                  0);
    }

    ScratchDir dir_;
    ScopedEnv schemas_{"GSETTINGS_SCHEMA_DIR", dir_.path().string()};
    ScopedEnv backend_{"GSETTINGS_BACKEND", "keyfile"};
    ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    ScopedEnv desktop_{"XDG_CURRENT_DESKTOP", std::string("GNOME")};
    // A session bus is named (dconf would need it); the key-file store does not use it.
    ScopedEnv bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "bus").string()};
};

TEST_F(GnomePointerTest, SpeedsMapOntoTheDesktopsScaleAndTheUsersOwnValueComesBack) {
    // The user's value, finer than the 1 ... 20 scale (and exact in binary,
    // as the tool prints every digit of a double).
    Store("-0.375");
    std::unique_ptr<PointerSettings> pointer = MakeDesktopPointerSettings();
    EXPECT_EQ(pointer->MouseSpeed(), 6);
    pointer->RememberDesktopSpeed();
    struct Case {
        int speed;
        const char* stored;
    };
    for (const Case& c :
         {Case{15, "0.5"}, Case{5, "-0.5"}, Case{20, "1.0"}, Case{0, "-1.0"}, Case{10, "0.0"}}) {
        SCOPED_TRACE(c.speed);
        EXPECT_TRUE(pointer->SetMouseSpeed(c.speed));
        EXPECT_EQ(Stored(), c.stored);
        EXPECT_EQ(pointer->MouseSpeed(), std::max(c.speed, 1));
    }
    EXPECT_TRUE(pointer->RestoreDesktopSpeed());
    EXPECT_EQ(Stored(), "-0.375");
    // GNOME has no scroll lines to set.
    EXPECT_EQ(pointer->ScrollLines(), std::nullopt);
}

TEST_F(GnomePointerTest, WithoutASessionBusOrTheSchemaThereIsNoSpeed) {
    for (const auto& [what, busAddress, schemaDir] :
         {std::tuple{"no session bus", std::string("disabled:"), dir_.path().string()},
          std::tuple{"no schema", "unix:path=" + (dir_ / "bus").string(),
                     (dir_ / "none").string()}}) {
        SCOPED_TRACE(what);
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", busAddress);
        ScopedEnv schemas("GSETTINGS_SCHEMA_DIR", schemaDir);
        // Only the test's schemas: the machine's own would answer otherwise.
        ScopedEnv data("XDG_DATA_DIRS", (dir_ / "none").string());
        std::unique_ptr<PointerSettings> pointer = MakeDesktopPointerSettings();
        EXPECT_EQ(pointer->MouseSpeed(), std::nullopt);
        EXPECT_FALSE(pointer->SetMouseSpeed(12));
        pointer->RememberDesktopSpeed();
        EXPECT_FALSE(pointer->RestoreDesktopSpeed());
    }
}

}  // namespace
}  // namespace pelorix
