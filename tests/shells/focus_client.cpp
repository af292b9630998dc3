// A plain window with the app id given, for the focus tests on real shells.
// It prints "focused SECONDS.MICROSECONDS" (the wall clock, as bash's
// EPOCHREALTIME) each time it becomes the active window, so the test can time
// a profile switch from the moment the shell moved the focus.
//
//   pelorix-focus-client APP_ID COLOUR

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s APP_ID COLOUR\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    // The Wayland app id, and on KWin the window class too.
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
    QWidget window;
    window.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    window.setStyleSheet(QStringLiteral("background: %1;").arg(QString::fromLocal8Bit(argv[2])));
    window.resize(480, 320);
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, [](QWindow* focused) {
        if (focused == nullptr)
            return;
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
        std::printf("focused %lld.%06lld\n", static_cast<long long>(us / 1000000),
                    static_cast<long long>(us % 1000000));
        std::fflush(stdout);
    });
    window.show();
    return app.exec();
}
