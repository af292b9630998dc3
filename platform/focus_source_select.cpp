#include <cstdio>
#include <cstdlib>

#include "platform/focus_source.h"
#include "platform/focus_source_wlr.h"

namespace pelorix {

std::unique_ptr<FocusSource> MakeSessionFocusSource(std::string* problem) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0') {
        std::string why;
        if (auto source = MakeWlrFocusSource(&why))
            return source;
        why +=
            ": the application in front comes from Pelorix's GNOME Shell extension or KWin "
            "script, or another script of the compositor's (README: Application profiles)";
        // Said once: the source is made again each time the mouse returns.
        static bool said = false;
        if (!said)
            std::fprintf(stderr, "pelorix: %s\n", why.c_str());
        said = true;
        if (problem != nullptr)
            *problem = why;
        return nullptr;
    }
    return MakeX11FocusSource(problem);
}

}  // namespace pelorix
