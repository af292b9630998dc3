#pragma once
// What logind says on the system bus that the driver acts on:
//
//  - the end of a suspend (PrepareForSleep): the mouse loses what it was sent
//    while the machine sleeps;
//  - whether the driver's session is in front (the session's Active
//    property): the udev rule gives /dev/uinput to the seat's active user,
//    but a descriptor opened while the session was in front still works
//    after a switch to another user.
//
// The session is the one named by XDG_SESSION_ID, else the process's own,
// else (a systemd user service has none) the user's display session, which
// is followed when it changes. Only logind's own name is listened to, so no
// other client of the bus can set off an upload or a pause. Without a system
// bus or logind (a container, a build machine) nothing is ever reported and
// nothing is logged.
//
// Served from the front end's EventLoop, every call to logind without
// waiting for its answer: a slow bus holds up nothing, and no thread waits.

#include <functional>
#include <memory>

#include "platform/event_loop.h"

namespace pelorix {

class LogindWatch {
  public:
    struct Hooks {
        // After each return from sleep; may be empty.
        std::function<void()> resumed;
        // The session's Active property: once when it is known, then at
        // each change; may be empty.
        std::function<void(bool active)> sessionActive;
    };

    LogindWatch();
    ~LogindWatch();
    LogindWatch(const LogindWatch&) = delete;
    LogindWatch& operator=(const LogindWatch&) = delete;

    // Starts watching from loop (which outlives the watch); the hooks run on
    // the loop's thread. False when already watching.
    bool Start(EventLoop& loop, Hooks hooks);
    // Ends the watch; an answer still awaited is dropped. Not from a hook.
    void Stop();

  private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace pelorix
