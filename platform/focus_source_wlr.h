#pragma once
// The application in front on wlroots compositors (Sway, Hyprland, …): their
// foreign-toplevel list says which toplevel is activated and its app id.

#include <memory>
#include <string>

#include "platform/focus_source.h"

namespace pelorix {

// Connects to $WAYLAND_DISPLAY and binds the compositor's
// zwlr_foreign_toplevel_manager_v1; null (and the reason in *problem) when
// there is no Wayland display or the compositor does not offer the list
// (GNOME and KDE do not: their scripts report through D-Bus instead). The
// source lives in the focus module (platform/focus_module.h), which this opens.
std::unique_ptr<FocusSource> MakeWlrFocusSource(std::string* problem = nullptr);

}  // namespace pelorix
