#include "platform/sleep_watch.h"

#include <gio/gio.h>

#include <utility>

namespace pelorix {

namespace {
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

void OnPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        return;
    gboolean goingToSleep = TRUE;
    g_variant_get(parameters, "(b)", &goingToSleep);
    if (!goingToSleep)
        (*static_cast<std::function<void()>*>(data))();
}
}  // namespace

SleepWatch::~SleepWatch() {
    Stop();
}

bool SleepWatch::Start(std::function<void()> onResume) {
    if (thread_.joinable())
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    onResume_ = std::move(onResume);
    stop_.store(false);
    context_ = g_main_context_new();
    // Signals are delivered in the context that subscribed: the watch's own.
    g_main_context_push_thread_default(context_);
    const guint id = g_dbus_connection_signal_subscribe(
        bus, kLogind, kLogindManager, "PrepareForSleep", kLogindPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, OnPrepareForSleep, &onResume_, nullptr);
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this, bus, id] {
        g_main_context_push_thread_default(context_);
        // Stop's wake-up ends a wait that began before it set the flag.
        while (!stop_.load())
            g_main_context_iteration(context_, TRUE);
        g_dbus_connection_signal_unsubscribe(bus, id);
        g_main_context_pop_thread_default(context_);
        g_object_unref(bus);
    });
    return true;
}

void SleepWatch::Stop() {
    if (!thread_.joinable())
        return;
    stop_.store(true);
    g_main_context_wakeup(context_);
    thread_.join();
    // What the unsubscription left queued in the context is freed with it;
    // GLib calls no callback of a subscription that has ended.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_unref(context_);
    context_ = nullptr;
}

}  // namespace pelorix
