// A stand-in for logind on a test bus: the Manager's session look-ups, two
// sessions (c1, c2) with their Active property, the user with its Display
// session, and PrepareForSleep, steered by lines on standard input.
//
//   pelorix-fake-logind ADDRESS [--pid-session]
//
// GetSession knows c1 and c2; GetSessionByPID answers c1 only with
// --pid-session (else it fails as for a process outside any session, such as
// a user service); GetUser answers for any uid, its Display being c1. Input:
//
//   active c1 0|1   sets c1's Active and announces the change
//   display c2      makes c2 the user's display session and announces it
//   sleep 0|1       PrepareForSleep(false|true)
//   spoof c1 0|1    a change of c1's Active announced by another client of
//                   the bus than logind, which logind's listeners must ignore
//
// It prints "ready" once it owns org.freedesktop.login1, "ok" after each
// command has gone out, and "call METHOD ARG" for each look-up it answers.

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kSessionPrefix = "/org/freedesktop/login1/session/";
// The uid follows the underscore directly, so uid 1000 gives /org/freedesktop/login1/user/_1000.
constexpr const char* kUserPrefix = "/org/freedesktop/login1/user/_";

// main picks the interfaces by their position here (0 Manager, 1 Session, 2 User), so a new or
// moved one must be matched there. GDBus checks calls against this description, so the handlers
// meet only the methods and properties it lists.
constexpr const char* kXml = R"xml(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetUser"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <signal name="PrepareForSleep"><arg type="b"/></signal>
  </interface>
  <interface name="org.freedesktop.login1.Session">
    <property name="Active" type="b" access="read"/>
  </interface>
  <interface name="org.freedesktop.login1.User">
    <property name="Display" type="(so)" access="read"/>
  </interface>
</node>)xml";

// State shared by the callbacks, which get it as their data pointer. They run from the main loop
// on main's own thread, so it needs no lock, but it must outlive the loop.
struct Fake {
    // Owns the well-known name and exports the objects; genuine signals leave from here.
    GDBusConnection* bus = nullptr;
    // A second connection with its own unique name and no claim to the well-known one, used as the
    // sender of spoofed changes.
    GDBusConnection* other = nullptr;
    GMainLoop* loop = nullptr;
    GDBusNodeInfo* info = nullptr;
    bool pidSession = false;
    // The keys double as the set of known sessions: main exports an object for each, and Command
    // refuses other ids, so no key is added later.
    std::map<std::string, bool> active{{"c1", true}, {"c2", false}};
    std::string display = "c1";
    // Input read so far but not yet ended by a newline.
    std::string line;
};

// Standard output to a pipe is buffered in blocks, so without the flush a test waiting for a line
// would hang.
void Say(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::string SessionPath(const std::string& id) {
    return kSessionPrefix + id;
}

// Logs each look-up before answering it, so once a caller has its reply the matching line is
// already out. Each branch replies exactly once, which also hands the invocation back to GDBus.
void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* fake = static_cast<Fake*>(data);
    if (g_str_equal(method, "GetSession")) {
        // The & form borrows the string from parameters, so it is not freed here.
        const gchar* id = nullptr;
        g_variant_get(parameters, "(&s)", &id);
        Say(std::string("call GetSession ") + id);
        if (fake->active.contains(id)) {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(o)", SessionPath(id).c_str()));
        } else {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.login1.NoSuchSession", "No such session");
        }
    } else if (g_str_equal(method, "GetSessionByPID")) {
        guint32 pid = 0;
        g_variant_get(parameters, "(u)", &pid);
        Say("call GetSessionByPID " + std::to_string(pid));
        if (fake->pidSession) {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(o)", SessionPath("c1").c_str()));
        } else {
            g_dbus_method_invocation_return_dbus_error(invocation,
                                                       "org.freedesktop.login1.NoSessionForPID",
                                                       "PID does not belong to any known session");
        }
    } else if (g_str_equal(method, "GetUser")) {
        guint32 uid = 0;
        g_variant_get(parameters, "(u)", &uid);
        Say("call GetUser " + std::to_string(uid));
        // The path follows the uid asked for, but main exports an object only for getuid(), so
        // Display can be read for that uid alone.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(o)", (kUserPrefix + std::to_string(uid)).c_str()));
    }
}

GVariant* OnGetSessionProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                               const gchar*, GError** error, gpointer data) {
    auto* fake = static_cast<Fake*>(data);
    // Skipping the prefix leaves the id: /org/freedesktop/login1/session/c1 gives c1. This relies
    // on the handler being registered only for paths made by SessionPath.
    const auto it = fake->active.find(path + std::strlen(kSessionPrefix));
    if (it == fake->active.end()) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "no such session");
        return nullptr;
    }
    return g_variant_new_boolean(it->second);
}

GVariant* OnGetUserProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GError**, gpointer data) {
    auto* fake = static_cast<Fake*>(data);
    return g_variant_new("(so)", fake->display.c_str(), SessionPath(fake->display).c_str());
}

// Broadcasts PropertiesChanged for one property together with its new value. The builder takes
// over a floating value, so callers pass a fresh variant and free nothing. Old and new are not
// compared: repeating the present value still sends a signal.
void Announce(GDBusConnection* from, const std::string& path, const char* interface,
              const char* name, GVariant* value) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", name, value);
    // The null for the "as" part gives an empty list of invalidated properties.
    g_dbus_connection_emit_signal(
        from, nullptr, path.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}as)", interface, &changed, nullptr), nullptr);
}

void Command(Fake* fake, const std::string& line) {
    char word[16] = {};
    char id[16] = {};
    int value = 0;
    // Width 15 leaves room for the closing zero. n tells the forms apart: "active c1 1" gives 3,
    // "sleep 1" gives 2 with the digit held in id as text, and a blank line gives EOF with word
    // empty, which ends as an unknown command.
    const int n = std::sscanf(line.c_str(), "%15s %15s %d", word, id, &value);
    const std::string command = word;
    if ((command == "active" || command == "spoof") && n == 3 && fake->active.contains(id)) {
        // Stored before the signal goes out, so a listener that reads Active back gets the new
        // value. spoof leaves the state alone, so a read still gives logind's own value.
        if (command == "active")
            fake->active[id] = value != 0;
        Announce(command == "active" ? fake->bus : fake->other, SessionPath(id),
                 "org.freedesktop.login1.Session", "Active", g_variant_new_boolean(value != 0));
    } else if (command == "display" && n >= 2 && fake->active.contains(id)) {
        fake->display = id;
        Announce(fake->bus, kUserPrefix + std::to_string(getuid()), "org.freedesktop.login1.User",
                 "Display", g_variant_new("(so)", id, SessionPath(id).c_str()));
    } else if (command == "sleep" && n >= 2) {
        g_dbus_connection_emit_signal(fake->bus, nullptr, kPath, "org.freedesktop.login1.Manager",
                                      "PrepareForSleep",
                                      g_variant_new("(b)", std::strcmp(id, "1") == 0), nullptr);
    } else {
        Say("unknown command: " + line);
        return;
    }
    // Emitting only queues a message. Both connections are flushed, since a spoof leaves by the
    // second, so "ok" means the signal has been written out.
    g_dbus_connection_flush_sync(fake->bus, nullptr, nullptr);
    g_dbus_connection_flush_sync(fake->other, nullptr, nullptr);
    Say("ok");
}

// Runs each complete line in order. A read may end mid-line: after "sleep 1", a newline and "act",
// the command runs and "act" waits for the next read.
gboolean OnInput(GIOChannel*, GIOCondition, gpointer data) {
    auto* fake = static_cast<Fake*>(data);
    char buffer[256];
    // Reads the descriptor directly; the GIOChannel serves only to watch it, so no input is held
    // back in a channel buffer.
    const ssize_t got = ::read(0, buffer, sizeof buffer);
    // End of input or a failed read stops the program, so a test ends it by closing the pipe.
    if (got <= 0) {
        g_main_loop_quit(fake->loop);
        return G_SOURCE_REMOVE;
    }
    fake->line.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = fake->line.find('\n')) != std::string::npos;) {
        Command(fake, fake->line.substr(0, end));
        fake->line.erase(0, end + 1);
    }
    return G_SOURCE_CONTINUE;
}

// Opens a separate connection at each call, which is what gives bus and other different senders.
// Returns null after printing the reason.
GDBusConnection* Connect(const char* address) {
    GError* error = nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (c == nullptr) {
        std::fprintf(stderr, "pelorix-fake-logind: %s\n", error->message);
        g_error_free(error);
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pelorix-fake-logind ADDRESS [--pid-session]\n");
        return 2;
    }
    Fake fake;
    fake.pidSession = argc > 2 && std::strcmp(argv[2], "--pid-session") == 0;
    fake.bus = Connect(argv[1]);
    fake.other = Connect(argv[1]);
    if (fake.bus == nullptr || fake.other == nullptr)
        return 1;
    fake.info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    const GDBusInterfaceVTable manager{OnMethod, nullptr, nullptr, {}};
    const GDBusInterfaceVTable session{nullptr, OnGetSessionProperty, nullptr, {}};
    const GDBusInterfaceVTable user{nullptr, OnGetUserProperty, nullptr, {}};
    // Objects are exported before the name is requested, so a client that sees the name appear
    // finds them in place.
    g_dbus_connection_register_object(fake.bus, kPath, fake.info->interfaces[0], &manager, &fake,
                                      nullptr, nullptr);
    for (const auto& [id, active] : fake.active) {
        g_dbus_connection_register_object(fake.bus, SessionPath(id).c_str(),
                                          fake.info->interfaces[1], &session, &fake, nullptr,
                                          nullptr);
    }
    g_dbus_connection_register_object(fake.bus, (kUserPrefix + std::to_string(getuid())).c_str(),
                                      fake.info->interfaces[2], &user, &fake, nullptr, nullptr);

    // Without queueing, a name already held by another client fails at once instead of leaving
    // this one in line for it.
    GVariant* reply = g_dbus_connection_call_sync(
        fake.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    guint32 result = 0;
    if (reply != nullptr) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    // 1 is the bus's reply for primary owner; a failed call leaves result at 0 and ends here too.
    if (result != 1) {
        std::fprintf(stderr, "pelorix-fake-logind: cannot own org.freedesktop.login1\n");
        return 1;
    }

    fake.loop = g_main_loop_new(nullptr, FALSE);
    GIOChannel* input = g_io_channel_unix_new(0);
    // Hang-up is watched as well, so a closed pipe wakes OnInput even when no data is left.
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, &fake);
    Say("ready");
    g_main_loop_run(fake.loop);
    g_io_channel_unref(input);
    g_main_loop_unref(fake.loop);
    g_dbus_node_info_unref(fake.info);
    g_object_unref(fake.other);
    g_object_unref(fake.bus);
    return 0;
}
