// The main of the test programs that need a QApplication. Qt's offscreen
// platform unless the program is built with PELORIX_TEST_OWN_PLATFORM (it runs
// on a display server its script starts); with PELORIX_TEST_SESSION_BUS it is
// skipped (77) when started without a session bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#ifdef PELORIX_TEST_SESSION_BUS
#include <QDBusConnection>
#endif

namespace {
// A window that closes calls QApplication::exit, which with no loop running
// leaves every later event loop to end at once (a modal dialog's exec among
// them) until the application's own loop has run. Each test starts clear.
class ClearPendingExit : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        QTimer::singleShot(0, [] { QApplication::exit(0); });
        QApplication::exec();
    }
};
}  // namespace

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
    ::testing::UnitTest::GetInstance()->listeners().Append(new ClearPendingExit);
    return RUN_ALL_TESTS();
}
