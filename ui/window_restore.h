#pragma once
// Bringing the hidden main window back, without the toolkit. A window manager
// handles a show, an un-minimise and an activation in its own time and order,
// and may leave the window iconic when requests cross. So a restore asks, then
// looks at what the window really is at each check and asks again until it
// is shown; the tray icon goes only then, and stays when the window never
// comes, so the user still has a way back.

#include <cstdint>

namespace pelorix {

// What the window is at a check.
struct ShownFacts {
    bool visible = false;    // shown by the program
    bool exposed = false;    // mapped and viewable on the X server
    bool minimised = false;  // iconic, as the window manager reports it
    bool active = false;     // has the focus
};

enum class RestoreStep : std::uint8_t {
    Wait,      // requests are under way: look again at the next check
    Reassert,  // show, un-minimise, raise and activate again
    Done,      // shown: the icon may go
    GiveUp,    // never came: keep the icon
};

inline constexpr int kRestoreChecks = 60;        // checks in all
inline constexpr int kRestoreCheckMs = 50;       // between checks
inline constexpr int kRestoreReassertEvery = 4;  // checks a request may take

struct RestoreProgress {
    int checks = 0;
};

RestoreStep NextRestoreStep(RestoreProgress& progress, const ShownFacts& facts);

}  // namespace pelorix
