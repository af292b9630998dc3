#include "platform/logind_watch.h"

#include <unistd.h>

#include <systemd/sd-bus.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
constexpr std::uint64_t kCallTimeoutUsec = 5'000'000;

// An answer: the reply, or null when the call failed (no logind, no such object).
using Answer = std::function<void(sd_bus_message* reply)>;

int OnAnswer(sd_bus_message* reply, void* data, sd_bus_error*) {
    (*static_cast<Answer*>(data))(sd_bus_message_is_method_error(reply, nullptr) ? nullptr : reply);
    return 0;
}

// The session path of a User's Display value, read from inside its variant;
// empty for none ("/").
std::string DisplayPath(sd_bus_message* m) {
    const char* id = nullptr;
    const char* path = nullptr;
    if (sd_bus_message_read(m, "v", "(so)", &id, &path) < 0 || std::strcmp(path, "/") == 0)
        return {};
    return path;
}
}  // namespace

struct LogindWatch::Connection {
    Hooks hooks;
    sd_bus* bus = nullptr;
    // The session followed (empty: none), and the user whose display session
    // it is (empty when the session is the process's own).
    std::string sessionPath;
    std::string userPath;

    ~Connection() {
        // The answers still awaited go with the connection, uncalled.
        // Nothing of ours waits to go out, and a hung bus must not hold up the end.
        sd_bus_detach_event(bus);
        sd_bus_close_unref(bus);
    }

    // Calls logind; answer runs with the reply, or with null when the call failed.
    void Call(const std::string& path, const char* interface, const char* method,
              const std::function<int(sd_bus_message*)>& append, Answer answer) {
        sd_bus_message* call = nullptr;
        int r =
            sd_bus_message_new_method_call(bus, &call, kLogind, path.c_str(), interface, method);
        // Where logind does not run, nothing is started for it.
        if (r >= 0)
            r = sd_bus_message_set_auto_start(call, 0);
        if (r >= 0)
            r = append(call);
        sd_bus_slot* slot = nullptr;
        auto* pending = new Answer(std::move(answer));
        if (r >= 0)
            r = sd_bus_call_async(bus, &slot, call, OnAnswer, pending, kCallTimeoutUsec);
        sd_bus_message_unref(call);
        if (r < 0) {
            delete pending;
            return;
        }
        // The connection owns the call from here, and frees the answer with it.
        sd_bus_slot_set_destroy_callback(slot, [](void* p) { delete static_cast<Answer*>(p); });
        sd_bus_slot_set_floating(slot, 1);
        sd_bus_slot_unref(slot);
    }
    void GetProperty(const std::string& path, const char* interface, const char* name,
                     Answer answer) {
        Call(
            path, kProperties, "Get",
            [&](sd_bus_message* m) { return sd_bus_message_append(m, "ss", interface, name); },
            std::move(answer));
    }
    // A Manager look-up that answers with an object path; empty when it failed.
    void ManagerPath(const char* method, const std::function<int(sd_bus_message*)>& append,
                     std::function<void(std::string)> then) {
        Call(kLogindPath, kManager, method, append,
             [then = std::move(then)](sd_bus_message* reply) {
                 const char* path = nullptr;
                 if (reply == nullptr || sd_bus_message_read(reply, "o", &path) < 0)
                     path = "";
                 then(path);
             });
    }

    // XDG_SESSION_ID's session, else the process's own, else the user's display session.
    void FindSession() {
        const char* id = std::getenv("XDG_SESSION_ID");
        if (id == nullptr || *id == '\0') {
            FindOwnSession();
            return;
        }
        ManagerPath(
            "GetSession",
            [id = std::string(id)](sd_bus_message* m) {
                return sd_bus_message_append(m, "s", id.c_str());
            },
            [this](std::string path) {
                if (path.empty())
                    FindOwnSession();
                else
                    Follow(std::move(path));
            });
    }
    void FindOwnSession() {
        ManagerPath(
            "GetSessionByPID",
            [](sd_bus_message* m) {
                return sd_bus_message_append(m, "u", static_cast<std::uint32_t>(getpid()));
            },
            [this](std::string path) {
                if (path.empty())
                    FindDisplaySession();
                else
                    Follow(std::move(path));
            });
    }
    void FindDisplaySession() {
        ManagerPath(
            "GetUser",
            [](sd_bus_message* m) {
                return sd_bus_message_append(m, "u", static_cast<std::uint32_t>(getuid()));
            },
            [this](std::string path) {
                // No user either: nothing to follow, nothing is reported.
                if (path.empty())
                    return;
                userPath = std::move(path);
                ReadDisplay();
            });
    }
    void ReadDisplay() {
        GetProperty(userPath, kUser, "Display", [this](sd_bus_message* reply) {
            Follow(reply != nullptr ? DisplayPath(reply) : std::string());
        });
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
        GetProperty(sessionPath, kSession, "Active",
                    [this, asked = sessionPath](sd_bus_message* reply) {
                        int active = 0;
                        // An answer for a session no longer followed says nothing.
                        if (reply != nullptr && asked == sessionPath &&
                            sd_bus_message_read(reply, "v", "b", &active) >= 0)
                            Report(active != 0);
                    });
    }
    void Report(bool active) {
        if (hooks.sessionActive)
            hooks.sessionActive(active);
    }

    // One PropertiesChanged of a session or a user: (sa{sv}as).
    void PropertiesChanged(sd_bus_message* m) {
        const char* path = sd_bus_message_get_path(m);
        const char* interface = nullptr;
        if (path == nullptr || sd_bus_message_read(m, "s", &interface) < 0)
            return;
        const bool session =
            std::strcmp(interface, kSession) == 0 && !sessionPath.empty() && path == sessionPath;
        const bool user =
            std::strcmp(interface, kUser) == 0 && !userPath.empty() && path == userPath;
        if (!session && !user)
            return;
        const char* wanted = session ? "Active" : "Display";
        bool told = false;
        if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0)
            return;
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* name = nullptr;
            if (sd_bus_message_read(m, "s", &name) < 0)
                return;
            if (std::strcmp(name, wanted) != 0) {
                sd_bus_message_skip(m, "v");
            } else if (session) {
                int active = 0;
                if (sd_bus_message_read(m, "v", "b", &active) < 0)
                    return;
                Report(active != 0);
                told = true;
            } else {
                std::string display = DisplayPath(m);
                if (display != sessionPath)
                    Follow(std::move(display));
                told = true;
            }
            if (sd_bus_message_exit_container(m) < 0)
                return;
        }
        if (told || sd_bus_message_exit_container(m) < 0)
            return;
        // Named as changed without its value: asked for.
        char** invalidated = nullptr;
        if (sd_bus_message_read_strv(m, &invalidated) < 0)
            return;
        bool named = false;
        for (char** name = invalidated; name != nullptr && *name != nullptr; ++name) {
            named = named || std::strcmp(*name, wanted) == 0;
            std::free(*name);
        }
        std::free(invalidated);
        if (!named)
            return;
        if (session)
            ReadActive();
        else
            ReadDisplay();
    }

    static int OnPrepareForSleep(sd_bus_message* m, void* data, sd_bus_error*) {
        int goingToSleep = 1;
        if (sd_bus_message_read(m, "b", &goingToSleep) < 0)
            return 0;
        const Hooks& hooks = static_cast<Connection*>(data)->hooks;
        if (goingToSleep == 0 && hooks.resumed)
            hooks.resumed();
        return 0;
    }
    static int OnPropertiesChanged(sd_bus_message* m, void* data, sd_bus_error*) {
        static_cast<Connection*>(data)->PropertiesChanged(m);
        return 0;
    }
};

LogindWatch::LogindWatch() = default;

LogindWatch::~LogindWatch() {
    Stop();
}

bool LogindWatch::Start(EventLoop& loop, Hooks hooks) {
    if (connection_)
        return false;
    connection_ = std::make_unique<Connection>();
    Connection& c = *connection_;
    c.hooks = std::move(hooks);
    // A connection of its own (DBUS_SYSTEM_BUS_ADDRESS or the system's
    // socket); no system bus: nothing will ever be said.
    if (sd_bus_open_system(&c.bus) < 0) {
        c.bus = nullptr;
        return true;
    }
    sd_bus_attach_event(c.bus, loop.native(), 0);
    // The subscriptions go out before the first reading, and the bus keeps
    // the order: no change falls between. The daemon delivers only what
    // logind's own name sends.
    sd_bus_match_signal_async(c.bus, nullptr, kLogind, kLogindPath, kManager, "PrepareForSleep",
                              Connection::OnPrepareForSleep, nullptr, &c);
    for (const char* interface : {kSession, kUser}) {
        const std::string rule = std::string("type='signal',sender='") + kLogind + "',interface='" +
                                 kProperties + "',member='PropertiesChanged',arg0='" + interface +
                                 "'";
        sd_bus_add_match_async(c.bus, nullptr, rule.c_str(), Connection::OnPropertiesChanged,
                               nullptr, &c);
    }
    c.FindSession();
    return true;
}

void LogindWatch::Stop() {
    connection_.reset();
}

}  // namespace pelorix
