#pragma once
// What the desktop stage's tests share: bounded waits that keep the event loop
// running, and a fixture with one started window on the stage's X server (a
// program folder of its own, a virtual mouse, one copy claimed) read back
// through X: where the server has the window, whether it is shown, the tray
// icon's window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/window/pelorix_dlg.h"
#include "app/window/single_instance.h"
#include "app/window/tray_icon.h"
#include "child_process.h"
#include "config/settings_file.h"
#include "program_folder.h"
#include "test_support.h"
#include "x_session.h"

namespace pelorix::test {

// Runs the event loop until condition holds or timeout passes.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QTest::qWait(10);
    }
    return true;
}

inline std::string Describe(const QRect& r) {
    std::ostringstream out;
    out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    return out.str();
}

class DesktopWindowTest : public ::testing::Test {
  protected:
    static constexpr int kLeftButton = 1;
    static constexpr int kNormalState = 1;

    // tag names the virtual mouse's socket.
    explicit DesktopWindowTest(const char* tag) : tag_(tag) {}

    void SetUp() override {
        ASSERT_TRUE(x_.open()) << "no X server on DISPLAY";
        PrepareProgramFolder(PELORIX_BUILD_DIR, dir_.path());
        mouse_ = StartVirtualMouse(PELORIX_BUILD_DIR, tag_, socket_);
        ASSERT_TRUE(mouse_);
        x_.MoveTo(1, 1);
    }

    void TearDown() override {
        dlg_.reset();
        instance_.reset();
        QApplication::processEvents();
    }

    // Starts the window in language as the program does (the first copy,
    // restored by a second one) and waits, bounded, until ready holds.
    void StartWindow(Language language, bool hidden, const std::function<bool()>& ready) {
        WriteLanguageSetting(dir_ / "config.ini", language);
        instance_ = std::make_unique<SingleInstance>(SingleInstance::DefaultName());
        ASSERT_TRUE(instance_->Claim());
        StartOptions options;
        options.programFolder = dir_.path().string();
        options.virtualSocket = socket_.string();
        options.startHidden = hidden;
        dlg_ = std::make_unique<CPelorixDlg>(options);
        QObject::connect(instance_.get(), &SingleInstance::showRequested, dlg_.get(),
                         &CPelorixDlg::RestoreFromAnotherCopy);
        ASSERT_TRUE(dlg_->OnInitDialog());
        dlg_->show();
        ASSERT_TRUE(WaitFor(ready)) << WindowFacts();
    }

    CTrayIcon* tray() const { return dlg_->findChild<CTrayIcon*>(); }

    bool TrayReady() const {
        CTrayIcon* icon = tray();
        return icon != nullptr && icon->visible() && !icon->geometry().isEmpty();
    }

    QRect ScreenRect() const {
        const XBox b = x_.RootSize();
        return {b.x, b.y, b.width, b.height};
    }

    // Where the X server has a window, which the toolkit may learn later.
    QRect OnScreen(const QWidget* window) const {
        const XBox b = x_.Geometry(window->winId());
        return {b.x, b.y, b.width, b.height};
    }

    QRect WindowRect() const { return OnScreen(dlg_.get()); }

    bool Viewable() const { return x_.Viewable(dlg_->winId()); }

    // What the user sees: mapped, normal in both the ICCCM and the EWMH
    // state, wholly on the screen.
    bool ShownNormally() const {
        const WId w = dlg_->winId();
        return x_.Viewable(w) && x_.WmState(w) == kNormalState && !x_.NetWmHidden(w) &&
               ScreenRect().contains(WindowRect());
    }

    std::string WindowFacts() const {
        if (!dlg_)
            return "no window";
        const WId w = dlg_->winId();
        std::ostringstream out;
        out << "viewable " << x_.Viewable(w) << ", WM_STATE " << x_.WmState(w) << ", hidden "
            << x_.NetWmHidden(w) << ", at " << Describe(WindowRect()) << ", tray icon "
            << (tray() != nullptr && tray()->visible());
        return out.str();
    }

    // Puts the pointer on a main-page region until the window shows it
    // hovered; a freshly mapped window sometimes misses the first motion, so
    // the pointer steps a pixel aside and back (bounded).
    bool HoverOver(QPoint p, int region) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            x_.MoveTo(p.x() + attempt % 2, p.y());
            if (WaitFor([&] { return dlg_->uiState().hoverMain == region; },
                        std::chrono::milliseconds(300)))
                return true;
        }
        return false;
    }

    // The tray host's window of the icon (the toolkit's own widget).
    QWidget* TrayWidget() const {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (std::strcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 &&
                w->isVisible())
                return w;
        }
        return nullptr;
    }

    // The icon's centre once the tray host has stopped moving it (it lays
    // its panel out again after each new icon).
    QPoint TrayIconCentre() {
        QRect last;
        WaitFor([&] {
            QWidget* icon = TrayWidget();
            const QRect now = icon != nullptr ? OnScreen(icon) : QRect();
            const bool settled = now == last && !now.isEmpty();
            last = now;
            QTest::qWait(60);
            return settled;
        });
        return last.center();
    }

    void PointAtTrayIcon() {
        const QPoint p = TrayIconCentre();
        x_.MoveTo(p.x(), p.y());
        WaitFor([&] { return TrayWidget() != nullptr && TrayWidget()->underMouse(); },
                std::chrono::seconds(1));
        QTest::qWait(20);
    }

    const char* tag_;
    ScratchDir dir_;
    XSession x_;
    std::filesystem::path socket_;
    std::unique_ptr<ChildProcess> mouse_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<CPelorixDlg> dlg_;
};

}  // namespace pelorix::test
