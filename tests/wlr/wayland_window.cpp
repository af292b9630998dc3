// A plain Wayland window whose app id is the first argument, for the
// compositor tests to focus.

#include <QGuiApplication>
#include <QRasterWindow>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
    QRasterWindow window;
    window.resize(200, 100);
    window.show();
    return app.exec();
}
