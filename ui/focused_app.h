#pragma once
// The application in front, as a focus source or a compositor script reports it.

#include <string>

namespace pelorix {

struct FocusedApp {
    std::string appId;       // X11 WM_CLASS class (or instance) / Wayland app id; may be empty
    std::string executable;  // base name of the process's executable; may be empty
    bool operator==(const FocusedApp&) const = default;
};

}  // namespace pelorix
