// Writes the application icon as OUTDIR/SIZExSIZE/apps/pelorix.png for each
// size given, the layout of an icon theme's folder.

#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <iostream>

#include "app/window/app_icon.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "Usage: pelorix-icon-render OUTDIR SIZE...\n";
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (size <= 0 || !QDir().mkpath(folder) ||
            !pelorix::DrawAppIcon(size).save(folder + QStringLiteral("/pelorix.png"))) {
            std::cerr << "pelorix-icon-render: cannot write size " << argv[i] << "\n";
            return 1;
        }
    }
    return 0;
}
