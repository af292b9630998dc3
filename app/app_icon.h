#pragma once
// The application icon (window, task bar, tray), drawn in code so it needs no
// image plugin and scales to every size the desktop asks for.

#include <QIcon>

namespace pelorix {

QIcon MakeAppIcon();

}  // namespace pelorix
