#include "app/bus/ctl_bus_client.h"

#include <gio/gio.h>

#include "app/bus/bus_names.h"
#include "platform/session_bus.h"

namespace pelorix {

namespace {
// A profile upload takes milliseconds; a window that does not answer in this
// time is stuck, and the command should say so rather than wait.
constexpr int kCallTimeoutMs = 10000;

std::string TakeMessage(GError* error) {
    if (error == nullptr)
        return "no answer";
    g_dbus_error_strip_remote_error(error);
    std::string message = error->message;
    g_error_free(error);
    return message;
}
}  // namespace

std::unique_ptr<DriverServiceClient> DriverServiceClient::Find() {
    const std::string address = SessionBusAddress();
    if (address.empty())
        return nullptr;
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }
    std::unique_ptr<DriverServiceClient> client(new DriverServiceClient(connection));
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kBusServiceName), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned ? std::move(client) : nullptr;
}

DriverServiceClient::~DriverServiceClient() {
    g_object_unref(connection_);
}

bool DriverServiceClient::GetStatus(ServiceStatus& status, std::string& error) {
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, kBusServiceName, kBusObjectPath, "org.freedesktop.DBus.Properties", "GetAll",
        g_variant_new("(s)", kBusInterface), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &failure);
    if (reply == nullptr) {
        error = TakeMessage(failure);
        return false;
    }
    GVariant* values = g_variant_get_child_value(reply, 0);
    auto integer = [&](const char* name, int& out) {
        gint32 v = 0;
        if (g_variant_lookup(values, name, "i", &v))
            out = v;
    };
    auto boolean = [&](const char* name, bool& out) {
        gboolean v = FALSE;
        if (g_variant_lookup(values, name, "b", &v))
            out = v != FALSE;
    };
    integer("Profile", status.profile);
    integer("ChosenProfile", status.chosenProfile);
    boolean("ChosenByRule", status.chosenByRule);
    integer("DpiLevel", status.dpiLevel);
    integer("Lighting", status.lighting);
    boolean("LightingOff", status.lightingOff);
    const gchar* state = nullptr;
    if (g_variant_lookup(values, "DriverState", "&s", &state))
        status.driverState = state;
    if (g_variant_lookup(values, "Driver", "&s", &state))
        status.driver = state;
    if (g_variant_lookup(values, "RuleApplication", "&s", &state))
        status.ruleApplication = state;
    if (g_variant_lookup(values, "SettingsPath", "&s", &state))
        status.settingsPath = state;
    if (GVariant* steps = g_variant_lookup_value(values, "DpiSteps", G_VARIANT_TYPE("ai"))) {
        for (gsize i = 0; i < kDpiLevels && i < g_variant_n_children(steps); ++i) {
            GVariant* v = g_variant_get_child_value(steps, i);
            status.dpiSteps[i] = g_variant_get_int32(v);
            g_variant_unref(v);
        }
        g_variant_unref(steps);
    }
    if (GVariant* enabled = g_variant_lookup_value(values, "DpiEnabled", G_VARIANT_TYPE("ab"))) {
        for (gsize i = 0; i < kDpiLevels && i < g_variant_n_children(enabled); ++i) {
            GVariant* v = g_variant_get_child_value(enabled, i);
            status.dpiEnabled[i] = g_variant_get_boolean(v) != FALSE;
            g_variant_unref(v);
        }
        g_variant_unref(enabled);
    }
    g_variant_unref(values);
    g_variant_unref(reply);
    return true;
}

bool DriverServiceClient::Call(const char* method, int argument, std::string& error) {
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, kBusServiceName, kBusObjectPath, kBusInterface, method,
        g_variant_new("(i)", argument), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
        nullptr, &failure);
    if (reply == nullptr) {
        error = TakeMessage(failure);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

}  // namespace pelorix
