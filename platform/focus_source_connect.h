#pragma once
// Inside the focus module (pelorix-focus.so) only: the sources that connect
// to the display servers. The programs reach them through the module's C
// table (platform/focus_module.h), with MakeX11FocusSource and the others.

#include <memory>
#include <string>

#include "platform/focus_source.h"

namespace pelorix {

// _NET_ACTIVE_WINDOW of the X display in $DISPLAY, through xcb; null (and
// the reason in *problem) when there is no X display.
std::unique_ptr<FocusSource> ConnectX11FocusSource(std::string* problem);

// Connects to $WAYLAND_DISPLAY and binds the compositor's
// zwlr_foreign_toplevel_manager_v1; null (and the reason in *problem) when
// there is no Wayland display or the compositor does not offer the list.
std::unique_ptr<FocusSource> ConnectWlrFocusSource(std::string* problem);

}  // namespace pelorix
