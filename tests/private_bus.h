#pragma once
// A D-Bus daemon of a test's own (standing in for the system bus, say), with
// clients on it made by the test.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace pelorix::test {

// A bus of its own standing in for the system bus, with a client on it.
class PrivateBus {
  public:
    PrivateBus()
        : daemon_("/usr/bin/dbus-daemon",
                  std::vector<std::string>{"--session", "--nofork", "--print-address=1"}) {
        if (const auto line = daemon_.ReadLine())
            address_ = *line;
    }
    ~PrivateBus() {
        for (GDBusConnection* c : connections_)
            g_object_unref(c);
    }
    const std::string& address() const { return address_; }

    GDBusConnection* Connect() {
        GDBusConnection* c = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (c != nullptr)
            connections_.push_back(c);
        return c;
    }
    static bool Own(GDBusConnection* c, const char* name) {
        GVariant* reply = g_dbus_connection_call_sync(
            c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name, 4u /* do not queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply == nullptr)
            return false;
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        return result == 1;  // primary owner
    }
    static void Emit(GDBusConnection* c, const char* path, const char* interface,
                     const char* member, GVariant* args) {
        ASSERT_TRUE(
            g_dbus_connection_emit_signal(c, nullptr, path, interface, member, args, nullptr));
        ASSERT_TRUE(g_dbus_connection_flush_sync(c, nullptr, nullptr));
    }

  private:
    ChildProcess daemon_;
    std::string address_;
    std::vector<GDBusConnection*> connections_;
};

}  // namespace pelorix::test
