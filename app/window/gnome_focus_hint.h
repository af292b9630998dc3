#pragma once
// GNOME Shell on Wayland shows no program outside it which window is in front;
// Pelorix's Shell extension reports it. Installing the package is not enough:
// the shell reads its extensions at login, and each user enables it once.

#include <QString>

#include "config/language.h"

namespace pelorix {

// The extension's uuid, as `gnome-extensions` takes it.
const char* GnomeFocusExtensionUuid();

// How to enable the extension, in the interface language, when this session
// is GNOME Shell on Wayland and the extension is not running; empty
// otherwise (other desktops, X11, the extension at work). Asks the shell on
// the session bus, waiting at most timeoutMs for its answer.
QString GnomeFocusHint(Language language, int timeoutMs = 1000);

}  // namespace pelorix
