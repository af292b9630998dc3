#include <cstdlib>

#include "platform/focus_source.h"

namespace pelorix {

std::unique_ptr<FocusSource> MakeSessionFocusSource(std::string* problem) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0') {
        if (problem != nullptr)
            *problem = "a Wayland session: the compositor reports the application in front";
        return nullptr;
    }
    return MakeX11FocusSource(problem);
}

}  // namespace pelorix
