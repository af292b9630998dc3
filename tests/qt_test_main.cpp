// The main of the test programs that need a QApplication. Qt's offscreen
// platform unless the program is built with PELORIX_TEST_OWN_PLATFORM (it runs
// on a display server its script starts); with PELORIX_TEST_SESSION_BUS it is
// skipped (77) when started without a session bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#ifdef PELORIX_TEST_SESSION_BUS
#include <QDBusConnection>
#endif

int main(int argc, char** argv) {
#ifndef PELORIX_TEST_OWN_PLATFORM
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef PELORIX_TEST_SESSION_BUS
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "no session bus: run under dbus-run-session\n");
        return 77;
    }
#endif
    return RUN_ALL_TESTS();
}
