#include "app/bus/bus_service.h"

#include <gio/gio.h>

#include <array>
#include <string_view>
#include <type_traits>
#include <utility>

#include "config/settings_file.h"
#include "platform/session_bus.h"

namespace pelorix {

namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="io.github.pelorix.Pelorix1">
    <method name="ChooseProfile"><arg name="profile" type="i" direction="in"/></method>
    <method name="SetDpiLevel"><arg name="level" type="i" direction="in"/></method>
    <method name="StepDpi"><arg name="direction" type="i" direction="in"/></method>
    <method name="ReportFocusedApplication">
      <arg name="appId" type="s" direction="in"/>
      <arg name="executable" type="s" direction="in"/>
    </method>
    <property name="Profile" type="i" access="read"/>
    <property name="ChosenProfile" type="i" access="read"/>
    <property name="ChosenByRule" type="b" access="read"/>
    <property name="RuleApplication" type="s" access="read"/>
    <property name="DpiLevel" type="i" access="read"/>
    <property name="DpiSteps" type="ai" access="read"/>
    <property name="DpiEnabled" type="ab" access="read"/>
    <property name="Lighting" type="i" access="read"/>
    <property name="LightingOff" type="b" access="read"/>
    <property name="DriverState" type="s" access="read"/>
    <property name="Driver" type="s" access="read"/>
    <property name="SettingsPath" type="s" access="read"/>
  </interface>
</node>)";

GDBusInterfaceInfo* InterfaceInfo() {
    // Parsed once; the program keeps it.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node->interfaces[0];
}

void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    static_cast<BusService*>(data)->HandleCall(method, parameters, invocation);
}

GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* name, GError** error, gpointer data) {
    GVariant* value = static_cast<const BusService*>(data)->Property(name);
    if (value == nullptr)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return value;
}

const GDBusInterfaceVTable kVTable = {OnMethodCall, OnGetProperty, nullptr, {}};

template <std::size_t N, typename T>
GVariant* ArrayOf(const std::array<T, N>& values) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_ARRAY);
    for (const T& v : values) {
        if constexpr (std::is_same_v<T, bool>)
            g_variant_builder_add_value(&builder, g_variant_new_boolean(v));
        else
            g_variant_builder_add_value(&builder, g_variant_new_int32(v));
    }
    return g_variant_builder_end(&builder);
}

void Refuse(GDBusMethodInvocation* invocation, const std::string& why) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                               why.c_str());
}

}  // namespace

BusService::BusService(BusControl& control) : control_(control), status_(control.Status()) {}

BusService::~BusService() {
    Unregister();
}

bool BusService::Register(std::string* problem) {
    auto fail = [&](const std::string& why) {
        if (problem != nullptr)
            *problem = why;
        return false;
    };
    if (bus_ != nullptr)
        return true;
    // Asked for a bus that is not there, GLib would launch one of its own.
    if (!SessionBusAvailable())
        return fail("no session bus");
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        const std::string why = error != nullptr ? error->message : "no session bus";
        g_clear_error(&error);
        return fail(why);
    }
    const guint id = g_dbus_connection_register_object(bus, kBusObjectPath, InterfaceInfo(),
                                                       &kVTable, this, nullptr, &error);
    if (id == 0) {
        const std::string why = error != nullptr ? error->message : "cannot export the object";
        g_clear_error(&error);
        g_object_unref(bus);
        return fail(why);
    }
    // Not queued: a second driver must hear at once that the name is taken.
    constexpr guint32 kDoNotQueue = 4;
    constexpr guint32 kPrimaryOwner = 1;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kBusServiceName, kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 result = 0;
    if (reply != nullptr) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    if (result != kPrimaryOwner) {
        g_dbus_connection_unregister_object(bus, id);
        g_object_unref(bus);
        return fail(std::string("the name ") + kBusServiceName + " is taken");
    }
    bus_ = bus;
    objectId_ = id;
    return true;
}

void BusService::Unregister() {
    if (bus_ == nullptr)
        return;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", kBusServiceName), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (reply != nullptr)
        g_variant_unref(reply);
    g_dbus_connection_unregister_object(bus_, objectId_);
    // What is queued for the bus goes out before the program ends.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    bus_ = nullptr;
    objectId_ = 0;
}

GVariant* BusService::Property(const char* name) const {
    const std::string_view n = name;
    if (n == "Profile")
        return g_variant_new_int32(status_.profile);
    if (n == "ChosenProfile")
        return g_variant_new_int32(status_.chosenProfile);
    if (n == "ChosenByRule")
        return g_variant_new_boolean(!status_.ruleApplication.empty());
    if (n == "RuleApplication")
        return g_variant_new_string(status_.ruleApplication.c_str());
    if (n == "DpiLevel")
        return g_variant_new_int32(status_.dpiLevel);
    if (n == "DpiSteps")
        return ArrayOf(status_.dpiSteps);
    if (n == "DpiEnabled")
        return ArrayOf(status_.dpiEnabled);
    if (n == "Lighting")
        return g_variant_new_int32(status_.lighting);
    if (n == "LightingOff")
        return g_variant_new_boolean(status_.lightingOff);
    if (n == "DriverState")
        return g_variant_new_string(status_.driverState.c_str());
    if (n == "Driver")
        return g_variant_new_string(status_.driver.c_str());
    if (n == "SettingsPath")
        return g_variant_new_string(settingsPath.c_str());
    return nullptr;
}

GVariant* BusService::Properties() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (GDBusPropertyInfo** p = InterfaceInfo()->properties; *p != nullptr; ++p)
        g_variant_builder_add(&builder, "{sv}", (*p)->name, Property((*p)->name));
    return g_variant_builder_end(&builder);
}

void BusService::Refresh() {
    GVariant* before = g_variant_ref_sink(Properties());
    status_ = control_.Status();
    GVariant* after = g_variant_ref_sink(Properties());
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    bool any = false;
    for (gsize i = 0; i < g_variant_n_children(after); ++i) {
        GVariant* now = g_variant_get_child_value(after, i);
        GVariant* was = g_variant_get_child_value(before, i);
        if (!g_variant_equal(now, was)) {
            g_variant_builder_add_value(&changed, now);
            any = true;
        }
        g_variant_unref(now);
        g_variant_unref(was);
    }
    GVariant* changes = g_variant_ref_sink(g_variant_builder_end(&changed));
    if (any && bus_ != nullptr) {
        g_dbus_connection_emit_signal(
            bus_, nullptr, kBusObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            g_variant_new("(s@a{sv}as)", kBusInterface, changes, nullptr), nullptr);
    }
    g_variant_unref(changes);
    g_variant_unref(before);
    g_variant_unref(after);
}

void BusService::HandleCall(const char* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation) {
    const std::string_view m = method;
    if (m == "ReportFocusedApplication") {
        // GDBus checked the types against the interface; the strings are UTF-8 already.
        const gchar* appId = nullptr;
        const gchar* executable = nullptr;
        g_variant_get(parameters, "(&s&s)", &appId, &executable);
        for (const auto& [text, name] : {std::pair{appId, "appId"}, {executable, "executable"}}) {
            if (std::char_traits<char>::length(text) > kMaxBusStringBytes) {
                Refuse(invocation, std::string(name) + " is longer than " +
                                       std::to_string(kMaxBusStringBytes) + " bytes");
                return;
            }
        }
        if (focusedAppHook)
            focusedAppHook(FocusedApp{appId, executable});
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    gint32 argument = 0;
    g_variant_get(parameters, "(i)", &argument);
    const std::string value = std::to_string(argument);
    if (m == "ChooseProfile") {
        if (argument < 1 || argument > kProfileCount) {
            Refuse(invocation, "profile " + value + " does not exist; profiles are 1 to " +
                                   std::to_string(kProfileCount));
            return;
        }
        // A choice by hand: the control ends a rule's hold on the profile in use.
        control_.ChooseProfile(argument);
    } else if (m == "SetDpiLevel") {
        if (argument < 0 || argument >= kDpiLevels) {
            Refuse(invocation, "DPI level " + value + " does not exist; levels are 0 to " +
                                   std::to_string(kDpiLevels - 1));
            return;
        }
        if (!control_.Status().dpiEnabled[static_cast<std::size_t>(argument)]) {
            Refuse(invocation, "DPI level " + value + " is switched off in the profile in use");
            return;
        }
        control_.SetDpiLevel(argument);
    } else if (m == "StepDpi") {
        if (argument != -1 && argument != 1) {
            Refuse(invocation, "direction " + value + ": use -1 (down) or 1 (up)");
            return;
        }
        control_.StepDpi(argument);
    }
    Refresh();
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace pelorix
