/*
 * Runs the session bus lookup over six pairs of address variable and runtime directory, then
 * checks the answer, the variable left behind afterwards and the availability flag. Two scratch
 * directories feed the cases: one holds a bound Unix socket named bus, the other stays empty. The
 * cases share the process environment, so each one sets or removes both variables before it calls
 * anything.
 */
#include "platform/session_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "test_support.h"

namespace pelorix {
namespace {

// Null removes the variable, which is a different case from an empty string; the table has both.
void SetOrUnset(const char* name, const char* value) {
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

TEST(SessionBusTest, AnAddressOrTheRuntimeSocketElseNothingToLaunch) {
    test::ScratchDir withBus;
    test::ScratchDir withoutBus;
    const std::string socketPath = (withBus / "bus").string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // Binding is what creates the socket file. Nothing listens on it, so a lookup that needed a
    // successful connect would not find it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string withBusDir = withBus.path().string();
    const std::string withoutBusDir = withoutBus.path().string();

    struct Case {
        const char* address;
        const char* runtime;
        std::string expected;
    };
    const Case cases[] = {
        {"unix:path=/elsewhere", withoutBusDir.c_str(), "unix:path=/elsewhere"},
        {nullptr, withBusDir.c_str(), "unix:path=" + socketPath},
        {"", withBusDir.c_str(), "unix:path=" + socketPath},
        {nullptr, withoutBusDir.c_str(), ""},
        {nullptr, nullptr, ""},
        {"disabled:", withoutBusDir.c_str(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address ? c.address : "(unset)") + " " +
                     (c.runtime ? c.runtime : "(unset)"));
        SetOrUnset("DBUS_SESSION_BUS_ADDRESS", c.address);
        SetOrUnset("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(SessionBusAddress(), c.expected);
        // Has to follow the lookup above, since it can change the variable the lookup reads: with
        // both unset, the variable ends as disabled:.
        PreventSessionBusAutolaunch();
        const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_NE(set, nullptr);
        // Never left empty: an empty address is what starts an autolaunch.
        EXPECT_EQ(std::string(set), c.expected.empty() ? "disabled:" : c.expected);
        EXPECT_EQ(SessionBusAvailable(), !c.expected.empty());
    }
    ::close(fd);
}

}  // namespace
}  // namespace pelorix
