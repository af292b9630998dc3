// Prints the window's GNOME hint (English) as it is now, or nothing: run on
// the real shell before and after the extension is enabled. The shell may be
// slow to answer on a loaded test machine: it is given 10 s.

#include <QCoreApplication>
#include <cstdio>

#include "app/window/gnome_focus_hint.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("%s",
                pelorix::GnomeFocusHint(pelorix::Language::English, 10000).toUtf8().constData());
    return 0;
}
