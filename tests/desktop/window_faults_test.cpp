// Faults of the skinned window that only a real X server with a window
// manager shows: the keyboard's focus ring on the screen, where the first
// popups of a fresh start land, and background clicks that must leave no
// window-manager move behind. Run by tests/desktop/run.sh with the other
// desktop tests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "app/window/menu_dlg.h"
#include "app/window/pelorix_dlg.h"
#include "app/window/single_instance.h"
#include "app/window/warning_dlg.h"
#include "child_process.h"
#include "config/settings_file.h"
#include "desktop_window.h"
#include "program_folder.h"
#include "test_support.h"
#include "ui/focus_order.h"
#include "x_session.h"

namespace pelorix {
namespace {

using namespace std::chrono_literals;
using test::WaitFor;
using test::XBox;

const std::filesystem::path kBuild = PELORIX_BUILD_DIR;
constexpr int kLeftButton = 1;
constexpr int kMainTab = 9;
constexpr int kFirstSlotField = 25;
constexpr int kSecondSlotField = 26;

QRect ToRect(const XBox& b) {
    return {b.x, b.y, b.width, b.height};
}

std::string Describe(QPoint p) {
    std::ostringstream out;
    out << p.x() << "," << p.y();
    return out.str();
}

class WindowFaults : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(x_.open()) << "no X server on DISPLAY"; }

    void TearDown() override { Stop(); }

    // A fresh start: its own program folder, virtual mouse and window.
    void Start() {
        Stop();
        dir_ = std::make_unique<test::ScratchDir>();
        test::PrepareProgramFolder(kBuild, dir_->path());
        WriteLanguageSetting(dir_->path() / "config.ini", Language::English);
        mouse_ = test::StartVirtualMouse(kBuild, "faults", socket_);
        ASSERT_TRUE(mouse_);
        x_.MoveTo(1, 1);
        instance_ = std::make_unique<SingleInstance>(SingleInstance::DefaultName());
        ASSERT_TRUE(instance_->Claim());
        StartOptions options;
        options.programFolder = dir_->path().string();
        options.virtualSocket = socket_.string();
        dlg_ = std::make_unique<CPelorixDlg>(options);
        ASSERT_TRUE(dlg_->OnInitDialog());
        dlg_->show();
        ASSERT_TRUE(WaitFor([&] {
            const WId w = dlg_->winId();
            return x_.Viewable(w) && x_.WmState(w) == 1;
        })) << "the window did not appear";
    }

    void Stop() {
        dlg_.reset();
        instance_.reset();
        mouse_.reset();
        dir_.reset();
        QApplication::processEvents();
    }

    // Where the X server has the window (the truth, whatever the toolkit believes).
    QRect WindowRect() const { return ToRect(x_.Geometry(dlg_->winId())); }

    QPoint OnScreen(QPoint local) const { return WindowRect().topLeft() + local; }

    // A point of the main page inside the window's shape that no region holds.
    QPoint Background() const {
        const SkinLayout& layout = dlg_->layout();
        for (int y = 40; y < dlg_->height() - 40; y += 7) {
            for (int x = 40; x < dlg_->width() - 40; x += 7) {
                bool inRegion = false;
                for (const SkinRegion& r : layout.mainRegions) {
                    // A margin, so a pointer a pixel off still hits nothing.
                    if (x >= r.x - 3 && x < r.x + r.width + 3 && y >= r.y - 3 &&
                        y < r.y + r.height + 3)
                        inRegion = true;
                }
                if (!inRegion && dlg_->mask().contains(QPoint(x, y)))
                    return {x, y};
            }
        }
        return {};
    }

    // Moves the pointer there and waits (bounded) until the window saw it.
    void PointAt(QPoint local, int region) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QPoint p = OnScreen(local) + QPoint(attempt % 2, 0);
            x_.MoveTo(p.x(), p.y());
            if (WaitFor([&] { return dlg_->underMouse() && dlg_->uiState().hoverMain == region; },
                        300ms))
                return;
        }
    }

    // The window's pixels as the X server shows them.
    QImage Grab() const {
        const QRect r = WindowRect();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Pixels of the ring's rectangle around region that differ between a and b.
    static int ChangedAround(const QImage& a, const QImage& b, const SkinRegion& region) {
        int changed = 0;
        const QRect ring = QRect(region.x, region.y, region.width, region.height) & a.rect();
        for (int y = ring.top(); y <= ring.bottom(); ++y) {
            for (int x = ring.left(); x <= ring.right(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y))
                    ++changed;
            }
        }
        return changed;
    }

    void SaveShot(const QImage& image, const std::string& name) const {
        const std::filesystem::path out = kBuild / "tests/screenshots";
        std::filesystem::create_directories(out);
        image.save(QString::fromStdString((out / (name + ".png")).string()));
    }

    test::XSession x_;
    std::unique_ptr<test::ScratchDir> dir_;
    std::filesystem::path socket_;
    std::unique_ptr<test::ChildProcess> mouse_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<CPelorixDlg> dlg_;
};

// Tab draws the ring around the focused region on the screen and moves it
// with the focus; a pointer press takes it away again.
TEST_F(WindowFaults, TabDrawsTheFocusRingOnTheScreenAndAPressHidesIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The mouse answers the handshake, so the status line stops blinking.
    const int slot = dlg_->driverState().handshake.startButtonSlot.load();
    ASSERT_TRUE(mouse_->WriteLine("click " + std::to_string(slot)));
    ASSERT_TRUE(WaitFor([&] {
        const HandshakeState& h = dlg_->driverState().handshake;
        return h.driverReady.load() && !h.blinkThreadRunning.load();
    }));
    x_.Activate(dlg_->winId());
    ASSERT_TRUE(WaitFor([&] { return dlg_->isActiveWindow(); }));
    QTest::qWait(300);
    const QImage before = Grab();

    ASSERT_TRUE(x_.Key("Tab"));
    ASSERT_TRUE(WaitFor([&] { return dlg_->keyboard().Current() != nullptr; }));
    const FocusStop first = *dlg_->keyboard().Current();
    QTest::qWait(300);
    const QImage one = Grab();
    SaveShot(one, "focus-ring-tab1");
    // The ring's two-pixel outline all round the region changes far more
    // pixels than a stray repaint would.
    const int perimeter = first.region.width + first.region.height;
    EXPECT_GT(ChangedAround(before, one, first.region), perimeter)
        << "no ring around main region " << first.index << " after Tab";

    ASSERT_TRUE(x_.Key("Tab"));
    ASSERT_TRUE(WaitFor([&] { return !(*dlg_->keyboard().Current() == first); }));
    const FocusStop second = *dlg_->keyboard().Current();
    QTest::qWait(300);
    const QImage two = Grab();
    SaveShot(two, "focus-ring-tab2");
    EXPECT_GT(ChangedAround(before, two, second.region), second.region.width + second.region.height)
        << "no ring around main region " << second.index << " after the second Tab";
    EXPECT_EQ(ChangedAround(before, two, first.region), 0) << "the first ring stayed";

    // A press on the background (no region, nothing else to repaint).
    const QPoint background = Background();
    ASSERT_FALSE(background.isNull());
    PointAt(background, kNoRegion);
    x_.Click(kLeftButton);
    QTest::qWait(300);
    x_.MoveTo(1, 1);
    QTest::qWait(300);
    const QImage pressed = Grab();
    EXPECT_EQ(ChangedAround(before, pressed, second.region), 0) << "the ring stayed after a press";
}

// The first popup of each fresh start, the function menu or the left-click
// warning, sits right below its field where the X server has the window.
TEST_F(WindowFaults, TheFirstMenuAndWarningAfterAFreshStartSitAtTheirField) {
    std::vector<std::string> misplaced;
    for (int start = 0; start < 10; ++start) {
        ASSERT_NO_FATAL_FAILURE(Start());
        const bool warning = start % 2 == 1;  // slot 1 holds the only left click
        const SkinRegion& field =
            dlg_->layout().mainRegions[warning ? kFirstSlotField : kSecondSlotField];
        const QPoint expected = WindowRect().topLeft() + QPoint(field.x, field.y + field.height);
        QPoint warningAt;
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            auto* box = dlg_->findChild<WarningDlg*>();
            if (box == nullptr || !box->isVisible() || !x_.Viewable(box->winId()))
                return;
            warningAt = ToRect(x_.Geometry(box->winId())).topLeft();
            box->done(kWarningOk);
            probe.stop();
        });
        probe.start();
        PointAt(QPoint(field.x + field.width / 2, field.y + field.height / 2),
                warning ? kFirstSlotField : kSecondSlotField);
        x_.Click(kLeftButton);
        CMenuDlg* menu = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            menu = dlg_->findChild<CMenuDlg*>();
            return menu != nullptr && x_.Viewable(menu->winId());
        })) << "start "
            << start << ": no menu";
        const QPoint menuAt = ToRect(x_.Geometry(menu->winId())).topLeft();
        if (warning && warningAt != expected)
            misplaced.push_back("start " + std::to_string(start) + ": warning at " +
                                Describe(warningAt) + ", field's at " + Describe(expected));
        if (menuAt != expected)
            misplaced.push_back("start " + std::to_string(start) + ": menu at " + Describe(menuAt) +
                                ", field's at " + Describe(expected));
    }
    EXPECT_EQ(misplaced, std::vector<std::string>{});
}

// Quick clicks on the header, a page tab and the background, and a short
// drag, as real X input: once the button is up and the pointer moves on, the
// window stays where it is (no move is left waiting for a release).
TEST_F(WindowFaults, BackgroundClicksLeaveNoWindowManagerMoveRunning) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const QPoint background = Background();
    ASSERT_FALSE(background.isNull());
    const SkinRegion& tab = dlg_->layout().mainRegions[kMainTab];
    const QPoint tabMiddle(tab.x + tab.width / 2, tab.y + tab.height / 2);
    const QPoint header(background.x(), 12);
    struct Sequence {
        const char* name;
        std::function<void()> run;
    };
    const auto click = [&](QPoint local, int region) {
        PointAt(local, region);
        x_.Click(kLeftButton);
    };
    const Sequence sequences[] = {
        {"tab, background",
         [&] {
             click(tabMiddle, kMainTab);
             click(background, kNoRegion);
         }},
        {"header, background",
         [&] {
             click(header, kNoRegion);
             click(background, kNoRegion);
         }},
        {"background", [&] { click(background, kNoRegion); }},
        {"short drag",
         [&] {
             PointAt(background, kNoRegion);
             x_.Press(kLeftButton, true);
             const QPoint p = OnScreen(background);
             for (int step = 1; step <= 4; ++step)
                 x_.MoveTo(p.x() + 8 * step, p.y() + 4 * step);
             x_.Press(kLeftButton, false);
         }},
    };
    for (int round = 0; round < 3; ++round) {
        for (const Sequence& s : sequences) {
            SCOPED_TRACE(std::string(s.name) + ", round " + std::to_string(round));
            s.run();
            QTest::qWait(400);
            const QPoint at = WindowRect().topLeft();
            // The pointer moves on with no button held.
            const QPoint p = OnScreen(background);
            for (int step = 1; step <= 5; ++step) {
                x_.MoveTo(p.x() + 30 * step, p.y() + 12 * step);
                QTest::qWait(30);
            }
            QTest::qWait(400);
            const QPoint now = WindowRect().topLeft();
            EXPECT_EQ(now, at) << "the window followed the pointer from " << Describe(at) << " to "
                               << Describe(now);
            if (now != at) {
                // Ends the stuck move, so the next sequence starts clean.
                x_.Click(kLeftButton);
                QTest::qWait(300);
            }
        }
    }
}

}  // namespace
}  // namespace pelorix
