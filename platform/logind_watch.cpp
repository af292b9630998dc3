#include "platform/logind_watch.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace pelorix {

namespace {
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr const char* kUser = "org.freedesktop.login1.User";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// logind answers at once; this only bounds a bus that has hung.
constexpr int kCallTimeoutMs = 5000;

bool Invalidated(GVariant* names, const char* name) {
    const gchar** list = g_variant_get_strv(names, nullptr);
    const bool found = list != nullptr && g_strv_contains(list, name);
    g_free(list);
    return found;
}
}  // namespace

struct LogindWatch::Loop {
    Hooks hooks;
    GMainContext* context = g_main_context_new();
    GCancellable* cancel = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    // The session followed (empty: none), and the user whose display session
    // it is (empty when the session is the process's own).
    std::string sessionPath;
    std::string userPath;

    ~Loop() {
        // What the unsubscriptions left queued in the context is freed with
        // it; GLib calls no callback of a subscription that has ended.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_unref(context);
        g_object_unref(cancel);
    }

    void Run(const std::atomic<bool>& stop);

    // A call to logind; null when it fails (no logind, no such object, Stop).
    GVariant* Call(const std::string& path, const char* interface, const char* method,
                   GVariant* args, const char* replyType) {
        // NO_AUTO_START: where logind does not run, nothing is started for it.
        return g_dbus_connection_call_sync(
            bus, kLogind, path.c_str(), interface, method, args, G_VARIANT_TYPE(replyType),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, cancel, nullptr);
    }
    GVariant* Property(const std::string& path, const char* interface, const char* name) {
        GVariant* reply =
            Call(path, kProperties, "Get", g_variant_new("(ss)", interface, name), "(v)");
        if (reply == nullptr)
            return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }
    std::optional<std::string> ManagerPath(const char* method, GVariant* args) {
        GVariant* reply = Call(kLogindPath, kManager, method, args, "(o)");
        if (reply == nullptr)
            return std::nullopt;
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        std::string result = path;
        g_variant_unref(reply);
        return result;
    }

    std::string FindSession() {
        const char* id = std::getenv("XDG_SESSION_ID");
        if (id != nullptr && *id != '\0') {
            if (auto path = ManagerPath("GetSession", g_variant_new("(s)", id)))
                return *path;
        }
        if (auto path = ManagerPath("GetSessionByPID",
                                    g_variant_new("(u)", static_cast<guint32>(getpid()))))
            return *path;
        if (auto path =
                ManagerPath("GetUser", g_variant_new("(u)", static_cast<guint32>(getuid())))) {
            userPath = *path;
            GVariant* display = Property(userPath, kUser, "Display");
            std::string session = display != nullptr ? DisplayPath(display) : std::string();
            if (display != nullptr)
                g_variant_unref(display);
            return session;
        }
        return {};
    }
    // The session path of a User's Display value; empty for none ("/").
    static std::string DisplayPath(GVariant* display) {
        if (!g_variant_is_of_type(display, G_VARIANT_TYPE("(so)")))
            return {};
        const gchar* path = nullptr;
        g_variant_get(display, "(&s&o)", nullptr, &path);
        return std::string(path) == "/" ? std::string() : std::string(path);
    }

    void Follow(std::string path) {
        sessionPath = std::move(path);
        // A user without a display session has nothing in front to stand
        // behind: as without logind.
        if (sessionPath.empty())
            Report(true);
        else
            ReadActive();
    }
    void ReadActive() {
        GVariant* active = Property(sessionPath, kSession, "Active");
        if (active == nullptr)
            return;
        if (g_variant_is_of_type(active, G_VARIANT_TYPE_BOOLEAN))
            Report(g_variant_get_boolean(active) != FALSE);
        g_variant_unref(active);
    }
    void Report(bool active) {
        if (hooks.sessionActive)
            hooks.sessionActive(active);
    }

    void PropertiesChanged(const char* path, GVariant* parameters) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
            return;
        const gchar* interface = nullptr;
        GVariant* changed = nullptr;
        GVariant* invalidated = nullptr;
        g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, &invalidated);
        if (g_str_equal(interface, kSession) && !sessionPath.empty() && path == sessionPath) {
            gboolean active = FALSE;
            if (g_variant_lookup(changed, "Active", "b", &active))
                Report(active != FALSE);
            else if (Invalidated(invalidated, "Active"))
                ReadActive();
        } else if (g_str_equal(interface, kUser) && !userPath.empty() && path == userPath) {
            GVariant* display = g_variant_lookup_value(changed, "Display", G_VARIANT_TYPE("(so)"));
            if (display == nullptr && Invalidated(invalidated, "Display"))
                display = Property(userPath, kUser, "Display");
            if (display != nullptr) {
                std::string session = DisplayPath(display);
                g_variant_unref(display);
                if (session != sessionPath)
                    Follow(std::move(session));
            }
        }
        g_variant_unref(changed);
        g_variant_unref(invalidated);
    }

    static void OnPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer data) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
            return;
        gboolean goingToSleep = TRUE;
        g_variant_get(parameters, "(b)", &goingToSleep);
        const Hooks& hooks = static_cast<Loop*>(data)->hooks;
        if (!goingToSleep && hooks.resumed)
            hooks.resumed();
    }
    static void OnPropertiesChanged(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                                    const gchar*, GVariant* parameters, gpointer data) {
        static_cast<Loop*>(data)->PropertiesChanged(path, parameters);
    }
};

void LogindWatch::Loop::Run(const std::atomic<bool>& stop) {
    g_main_context_push_thread_default(context);
    // A connection of its own rather than GLib's shared one, which would end
    // the whole process when the system bus goes away.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, cancel, nullptr);
    if (address != nullptr) {
        bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancel, nullptr);
        g_free(address);
    }
    if (bus == nullptr) {
        // No system bus: nothing will ever be said, so the thread ends here.
        g_main_context_pop_thread_default(context);
        return;
    }
    // Signals are delivered in the context that subscribed: this one. The
    // subscriptions come before the first reading, so no change falls between.
    const guint ids[] = {
        g_dbus_connection_signal_subscribe(bus, kLogind, kManager, "PrepareForSleep", kLogindPath,
                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnPrepareForSleep,
                                           this, nullptr),
        g_dbus_connection_signal_subscribe(bus, kLogind, kProperties, "PropertiesChanged", nullptr,
                                           kSession, G_DBUS_SIGNAL_FLAGS_NONE, OnPropertiesChanged,
                                           this, nullptr),
        g_dbus_connection_signal_subscribe(bus, kLogind, kProperties, "PropertiesChanged", nullptr,
                                           kUser, G_DBUS_SIGNAL_FLAGS_NONE, OnPropertiesChanged,
                                           this, nullptr),
    };
    std::string session = FindSession();
    if (!session.empty() || !userPath.empty())
        Follow(std::move(session));
    // Stop's wake-up ends a wait that began before it set the flag.
    while (!stop.load())
        g_main_context_iteration(context, TRUE);
    for (const guint id : ids)
        g_dbus_connection_signal_unsubscribe(bus, id);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    bus = nullptr;
    g_main_context_pop_thread_default(context);
}

LogindWatch::LogindWatch() = default;

LogindWatch::~LogindWatch() {
    Stop();
}

bool LogindWatch::Start(Hooks hooks) {
    if (thread_.joinable())
        return false;
    loop_ = std::make_unique<Loop>();
    loop_->hooks = std::move(hooks);
    stop_.store(false);
    thread_ = std::thread([this] { loop_->Run(stop_); });
    return true;
}

void LogindWatch::Stop() {
    if (!thread_.joinable())
        return;
    stop_.store(true);
    g_cancellable_cancel(loop_->cancel);
    g_main_context_wakeup(loop_->context);
    thread_.join();
    loop_.reset();
}

}  // namespace pelorix
