#pragma once
// The application icon (window, task bar, tray), drawn in code so it needs no
// image plugin and scales to every size the desktop asks for.

#include <QIcon>
#include <QImage>

namespace pelorix {

QIcon MakeAppIcon();
// One size of it; needs no application object, so the build can draw the
// installed PNG icons from the same drawing.
QImage DrawAppIcon(int size);

}  // namespace pelorix
