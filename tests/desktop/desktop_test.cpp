// The real window on a real X server (Xvfb) under a window manager (openbox)
// with a tray host (trayer), driven by real X input through XTest: what a user
// sees when hiding to and restoring from the tray, the menus on the screen,
// the hover after the pointer leaves, keys recorded from the keyboard, and the
// pages' pixels against reference pictures. tests/desktop/run.sh starts the
// servers and runs this program.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "app/window/app_icon.h"
#include "app/window/macro_page.h"
#include "app/window/menu_dlg.h"
#include "app/window/pelorix_dlg.h"
#include "app/window/plx_menu.h"
#include "app/window/single_instance.h"
#include "app/window/tray_icon.h"
#include "app/window/ui_text.h"
#include "child_process.h"
#include "config/app_profiles.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "desktop_window.h"
#include "macros/macro_file.h"
#include "macros/macro_table.h"
#include "platform/focus_source.h"
#include "program_folder.h"
#include "skin/skin_regions.h"
#include "test_support.h"
#include "x_session.h"

namespace pelorix {
namespace {

using namespace std::chrono_literals;
using test::Describe;
using test::ScratchDir;
using test::WaitFor;
using test::XBox;
using test::XSession;

const std::filesystem::path kBuild = PELORIX_BUILD_DIR;
const std::filesystem::path kReferences = PELORIX_SOURCE_DIR "/tests/desktop/reference";

constexpr int kRightButton = 3;
constexpr int kHideRegion = 13;
constexpr int kAdvancedTab = 10;
constexpr int kColorTab = 11;
constexpr int kMainTab = 9;
constexpr int kSecondButtonLabel = 26;
constexpr int kRecordRegion = 4;
constexpr int kResetRegion = 16;

bool Inside(const QRect& inner, const QRect& outer) {
    return outer.contains(inner);
}

// Every item of menu shows its whole text: the text's real width plus the
// indent (and the arrow of a submenu item) fits the item's rectangle. Returns
// the items that do not, as "text (needed > had)".
std::vector<std::string> ClippedItems(const QMenu& menu) {
    std::vector<std::string> clipped;
    const QFontMetrics metrics(menu.font());
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        const QRect r = menu.actionGeometry(action);
        const int needed = metrics.horizontalAdvance(action->text().trimmed()) + kPlxTextIndent +
                           (action->menu() != nullptr ? kPlxArrowReserve : 0);
        if (needed > r.width() || metrics.height() > r.height()) {
            clipped.push_back(action->text().toStdString() + " (" + std::to_string(needed) + " > " +
                              std::to_string(r.width()) + ")");
        }
    }
    return clipped;
}

QPoint Centre(const SkinRegion& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// One started window: a program folder of its own (settings in the language
// asked for, the built skin linked in), a virtual mouse and the log injector.
class DesktopTest : public test::DesktopWindowTest {
  protected:
    DesktopTest() : DesktopWindowTest("desk") {}

    void Start(Language language, bool hidden) {
        if (hidden) {
            StartWindow(language, true, [&] { return TrayReady() && !Viewable(); });
        } else {
            StartWindow(language, false, [&] { return ShownNormally(); });
        }
    }

    // Moves there, waits (bounded) until the program has seen the pointer
    // arrive, then clicks: a loaded machine delivers the motion late.
    void ClickAt(QPoint global, const std::function<bool()>& arrived, int button = kLeftButton) {
        x_.MoveTo(global.x(), global.y());
        WaitFor(arrived, 1s);
        QTest::qWait(20);
        x_.Click(button);
    }

    // Where the X server has the window, which the toolkit may learn later.
    QPoint OnScreen(const SkinRegion& region) const {
        return WindowRect().topLeft() + Centre(region);
    }
    using DesktopWindowTest::OnScreen;

    void ClickRegion(const SkinRegion& region) {
        ClickAt(OnScreen(region), [&] {
            const UiState& ui = dlg_->uiState();
            return dlg_->underMouse() && (ui.hoverMain != kNoRegion || ui.hoverAdv != kNoRegion ||
                                          ui.hoverColor != kNoRegion);
        });
        QTest::qWait(50);
    }

    void HideWithTheHideRegion() {
        ClickRegion(dlg_->layout().mainRegions[kHideRegion]);
        ASSERT_TRUE(WaitFor([&] { return TrayReady() && !x_.Viewable(dlg_->winId()); }))
            << WindowFacts();
    }

    void DoubleClickTrayIcon() {
        PointAtTrayIcon();
        x_.Click(kLeftButton);
        QTest::qWait(30);
        x_.Click(kLeftButton);
    }

    // Opens the tray menu with a right click on the icon and returns it once shown.
    QMenu* OpenTrayMenu() {
        ClickAt(
            TrayIconCentre(), [&] { return TrayWidget() != nullptr && TrayWidget()->underMouse(); },
            kRightButton);
        QMenu* menu = nullptr;
        WaitFor([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr && menu->isVisible() && x_.Viewable(menu->winId());
        });
        return menu;
    }

    void ChooseShowWindow(QMenu* menu) {
        QAction* show = menu->actions().value(0);
        ASSERT_NE(show, nullptr);
        ASSERT_EQ(TrayCommandOf(CommandIdOf(show)), TrayCommand::ShowWindow);
        ClickAt(menu->mapToGlobal(menu->actionGeometry(show).center()),
                [&] { return menu->activeAction() == show; });
    }

    // Twenty hides and restores, alternately by double click and by the tray
    // menu, each ending with the window shown normally and the icon gone.
    void HideAndRestoreTwentyTimes(bool startedHidden) {
        QPoint home;
        for (int round = 0; round < 20; ++round) {
            if (round > 0 || !startedHidden)
                HideWithTheHideRegion();
            ASSERT_TRUE(TrayReady());
            const bool byMenu = round % 2 == 1;
            if (byMenu) {
                QMenu* menu = OpenTrayMenu();
                ASSERT_NE(menu, nullptr) << "round " << round << ": no tray menu";
                EXPECT_TRUE(Inside(menu->geometry(), ScreenRect()))
                    << "tray menu at " << Describe(menu->geometry());
                EXPECT_EQ(ClippedItems(*menu), std::vector<std::string>{});
                ChooseShowWindow(menu);
            } else {
                DoubleClickTrayIcon();
            }
            ASSERT_TRUE(WaitFor([&] { return ShownNormally() && !tray()->visible(); }))
                << "round " << round << (byMenu ? " (tray menu)" : " (double click)") << ": "
                << WindowFacts();
            // A restore leaves the window where it was.
            if (round == 0)
                home = WindowRect().topLeft();
            EXPECT_EQ(WindowRect().topLeft(), home) << "round " << round << ": " << WindowFacts();
        }
    }
};

class TrayRoundTrip : public DesktopTest,
                      public ::testing::WithParamInterface<std::tuple<Language, bool>> {};

TEST_P(TrayRoundTrip, EveryRestoreEndsWithTheWindowShownAndTheIconGone) {
    const auto [language, hidden] = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(language, hidden));
    HideAndRestoreTwentyTimes(hidden);
}

INSTANTIATE_TEST_SUITE_P(
    BothLanguagesBothStarts, TrayRoundTrip,
    ::testing::Combine(::testing::Values(Language::English, Language::Chinese), ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Language::English ? "English" : "Chinese") +
               (std::get<1>(info.param) ? "Hidden" : "Normal");
    });

TEST_F(DesktopTest, ASecondCopyRestoresTheHiddenWindow) {
    ASSERT_NO_FATAL_FAILURE(Start(Language::English, true));
    test::ChildProcess second((kBuild / "pelorix").string(), {"--virtual-mouse", socket_.string()},
                              {"PELORIX_ALLOW_ROOT=1"});
    ASSERT_TRUE(WaitFor([&] { return ShownNormally(); })) << WindowFacts();
    EXPECT_TRUE(WaitFor([&] { return second.Exited(); })) << "the second copy kept running";
}

TEST_F(DesktopTest, HoverIsClearedWhenThePointerLeaves) {
    ASSERT_NO_FATAL_FAILURE(Start(Language::English, false));
    const QPoint over = OnScreen(dlg_->layout().mainRegions[kColorTab]);
    ASSERT_TRUE(HoverOver(over, kColorTab)) << WindowFacts();
    const QRect window = WindowRect();
    x_.MoveTo(window.right() + 40 < ScreenRect().right() ? window.right() + 40 : 0, 0);
    EXPECT_TRUE(WaitFor([&] {
        return dlg_->uiState().hoverMain == kNoRegion && dlg_->uiState().paintedMain == kNoRegion;
    }));
}

// The window's right-click menu takes the pointer from a hovered region: the
// highlight goes while the menu is open, and the menu fits the screen.
TEST_F(DesktopTest, TheWindowMenuClearsTheHoverAndFitsTheScreen) {
    ASSERT_NO_FATAL_FAILURE(Start(Language::Chinese, false));
    const QPoint over = OnScreen(dlg_->layout().mainRegions[kColorTab]);
    ASSERT_TRUE(HoverOver(over, kColorTab)) << WindowFacts();
    // The menu runs its own event loop: look at it from a timer inside that loop.
    bool seen = false;
    int hoverWhileOpen = -1;
    QRect shown;
    std::vector<std::string> clipped;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !x_.Viewable(menu->winId()))
            return;
        seen = true;
        hoverWhileOpen = dlg_->uiState().hoverMain;
        const XBox b = x_.Geometry(menu->winId());
        shown = QRect(b.x, b.y, b.width, b.height);
        clipped = ClippedItems(*menu);
        menu->close();
        probe.stop();
    });
    probe.start();
    x_.Click(kRightButton);
    ASSERT_TRUE(WaitFor([&] { return seen; }));
    EXPECT_EQ(hoverWhileOpen, kNoRegion);
    EXPECT_TRUE(Inside(shown, ScreenRect())) << Describe(shown);
    EXPECT_EQ(clipped, std::vector<std::string>{});
}

// A factory reset and its undo with real X input, in both languages: after
// the reset the right-click menu offers the undo (inside the screen, its text
// whole), a click on it brings the user's macros back and the status line says
// so, and the menu then offers it no more. PELORIX_DESKTOP_SHOTS=DIR keeps
// the screen after the reset, with the menu open and after the undo.
class ResetUndoOnDesktop : public DesktopTest, public ::testing::WithParamInterface<Language> {
  protected:
    void Shot(const std::string& name) {
        const char* folder = std::getenv("PELORIX_DESKTOP_SHOTS");
        if (folder == nullptr)
            return;
        const std::string language = GetParam() == Language::English ? "en" : "cn";
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString(std::string(folder) + "/" + name + "-" + language + ".png"));
    }

    // Right-clicks where the pointer is; chooses the undo entry with a real
    // click when the menu has it. Returns whether it had it.
    bool RightClickMenu(bool choose) {
        bool seen = false;
        bool offered = false;
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !x_.Viewable(menu->winId()))
                return;
            probe.stop();
            seen = true;
            QAction* undo = nullptr;
            for (QAction* action : menu->actions()) {
                if (CommandIdOf(action) == kCmdUndoFactoryReset)
                    undo = action;
            }
            offered = undo != nullptr;
            if (!offered || !choose) {
                menu->close();
                return;
            }
            EXPECT_EQ(undo->text(), UndoFactoryResetMenuText(GetParam()));
            const XBox b = x_.Geometry(menu->winId());
            EXPECT_TRUE(Inside(QRect(b.x, b.y, b.width, b.height), ScreenRect()));
            EXPECT_EQ(ClippedItems(*menu), std::vector<std::string>{});
            const QPoint at = menu->mapToGlobal(menu->actionGeometry(undo).center());
            x_.MoveTo(at.x(), at.y());
            WaitFor([&] { return menu->activeAction() == undo; }, 1s);
            Shot("reset-undo-menu");
            x_.Click(kLeftButton);
        });
        probe.start();
        x_.Click(kRightButton);
        EXPECT_TRUE(WaitFor([&] { return seen && QApplication::activePopupWidget() == nullptr; }));
        return offered;
    }
};

TEST_P(ResetUndoOnDesktop, TheRightClickMenuUndoesAResetWithRealClicks) {
    const Language language = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(language, false));
    const std::filesystem::path macros =
        dir_ / (language == Language::English ? "Macro_EN.dat" : "Macro_CN.dat");
    MacroTable mine;
    mine.macroCount = 1;
    ASSERT_TRUE(mine.slots[0].SetName("Recorded"));
    ASSERT_TRUE(SaveMacroFile(macros, mine));
    const std::string usersMacros = test::ReadFile(macros);

    ClickRegion(dlg_->layout().mainRegions[kResetRegion]);
    ASSERT_TRUE(WaitFor([&] {
        return dlg_->uiState().statusNote == FactoryResetNoteText(language).toStdString();
    }));
    EXPECT_NE(test::ReadFile(macros), usersMacros);
    QTest::qWait(300);  // the repaint reaches the server
    Shot("reset-done");

    ASSERT_TRUE(RightClickMenu(true));
    EXPECT_TRUE(WaitFor([&] {
        return dlg_->uiState().statusNote == FactoryResetUndoneNoteText(language).toStdString();
    }));
    EXPECT_EQ(test::ReadFile(macros), usersMacros);
    EXPECT_EQ(dlg_->driverState().macros.slots[0].NameUtf8(), "Recorded");
    QTest::qWait(300);  // the repaint reaches the server
    Shot("reset-undone");
    EXPECT_FALSE(RightClickMenu(false));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ResetUndoOnDesktop,
                         ::testing::Values(Language::English, Language::Chinese),
                         [](const auto& info) {
                             return info.param == Language::English ? "English" : "Chinese";
                         });

TEST_F(DesktopTest, TheFunctionMenuAndItsSubmenuOpenInsideTheScreen) {
    ASSERT_NO_FATAL_FAILURE(Start(Language::English, false));
    // The window at the bottom right, so a menu below a button would leave the screen.
    const QRect screen = ScreenRect();
    dlg_->move(screen.right() - dlg_->width() + 1, screen.bottom() - dlg_->height() + 1);
    ASSERT_TRUE(WaitFor([&] { return WindowRect().bottomRight() == screen.bottomRight(); }))
        << WindowFacts();
    ClickRegion(dlg_->layout().mainRegions[kSecondButtonLabel]);
    CMenuDlg* menu = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        menu = dlg_->findChild<CMenuDlg*>();
        return menu != nullptr && x_.Viewable(menu->winId());
    }));
    const XBox m = x_.Geometry(menu->winId());
    EXPECT_TRUE(
        Inside(QRect(m.x, m.y, menu->geometry().width, menu->geometry().windowHeight), screen));
    const QPoint entry = menu->mapToGlobal(menu->EntryRect(7).center());
    x_.MoveTo(entry.x(), entry.y());
    ASSERT_TRUE(WaitFor([&] {
        return menu->subMenu() != nullptr && menu->subMenu()->isVisible() &&
               x_.Viewable(menu->subMenu()->winId());
    }));
    const XBox s = x_.Geometry(menu->subMenu()->winId());
    const QRect shown(s.x, s.y, menu->subMenu()->ItemRect(1).width(),
                      menu->subMenu()->ItemRect(menu->subMenu()->itemCount()).bottom() + 1);
    EXPECT_TRUE(Inside(shown, screen)) << "submenu at " << Describe(shown);
}

// Keys from the X server's keyboard, multimedia keys included, become
// recorded steps with their virtual-key codes.
// A rule's application in front gets its profile in the mouse within a
// second; another application gets the hand choice back; alt-tabbing uploads
// at most once; config.ini stays as the user left it.
TEST_F(DesktopTest, ProfilesFollowTheApplicationInFront) {
    const auto settings = dir_ / "config.ini";
    // Profile 3 is told apart on the wire by its DPI level; profile 1 is the hand choice.
    ASSERT_TRUE(WriteProfileString(settings, "Init", "CurConfig", "1"));
    ASSERT_TRUE(WriteProfileString(settings, "Config1", "DPI_LEVEL", "0"));
    ASSERT_TRUE(WriteProfileString(settings, "Config3", "DPI_LEVEL", "3"));
    ASSERT_TRUE(SaveAppRules(settings, {{AppMatchKind::WindowClass, "PlxRuleApp", 3}}));
    const unsigned long ruled = x_.CreateAppWindow("ruled", "PlxRuleApp", 900, 100);
    const unsigned long other = x_.CreateAppWindow("other", "PlxOtherApp", 900, 300);
    Start(Language::English, false);
    const std::string before = test::ReadFile(settings);
    // The editor offers both windows by class.
    const auto source = MakeX11FocusSource();
    ASSERT_NE(source, nullptr);
    const auto listed = [&](const std::string& cls) {
        const auto apps = source->RunningApplications();
        return std::any_of(apps.begin(), apps.end(),
                           [&](const FocusedApp& app) { return app.appId == cls; });
    };
    EXPECT_TRUE(WaitFor([&] { return listed("PlxRuleApp") && listed("PlxOtherApp"); }));

    // The DPI reports ("07 09 <level> ...") the mouse got since the last call.
    const auto dpiReports = [&](std::chrono::milliseconds quiet) {
        std::vector<std::string> levels;
        WaitFor(
            [&] {
                while (auto line = mouse_->ReadLine(0s)) {
                    if (line->starts_with("07 09 "))
                        levels.push_back(line->substr(6, 2));
                }
                return false;
            },
            quiet);
        return levels;
    };
    const auto activateAndWait = [&](unsigned long window, const std::string& level) {
        dpiReports(0ms);
        x_.Activate(window);
        QElapsedTimer took;
        took.start();
        std::vector<std::string> seen;
        const bool arrived = WaitFor(
            [&] {
                for (const auto& l : dpiReports(0ms))
                    seen.push_back(l);
                return !seen.empty();
            },
            3s);
        EXPECT_TRUE(arrived) << "no upload for level " << level;
        EXPECT_EQ(seen, std::vector<std::string>{level});
        EXPECT_LE(took.elapsed(), 1000) << "level " << level << " took " << took.elapsed() << " ms";
    };

    activateAndWait(ruled, "03");
    EXPECT_EQ(dlg_->driverState().currentProfile, 3);
    // Pelorix's own window in front keeps the rule's profile on show.
    x_.Activate(dlg_->winId());
    EXPECT_EQ(dpiReports(800ms), std::vector<std::string>{});
    activateAndWait(other, "00");

    EXPECT_EQ(dlg_->driverState().currentProfile, 1);

    // Alt-tabbing through both: one upload, for the window the focus rests on.
    for (int i = 0; i < 6; ++i) {
        x_.Activate(i % 2 == 0 ? ruled : other);
        QTest::qWait(60);
    }
    x_.Activate(ruled);
    EXPECT_EQ(dpiReports(1500ms), std::vector<std::string>{"03"});

    EXPECT_EQ(test::ReadFile(settings), before) << "an automatic switch wrote config.ini";
}

// pelorixctl run follows the same rules without a window: the X server's
// active window, as openbox sets it, chooses the profile on the mouse.
TEST_F(DesktopTest, PelorixctlRunFollowsTheApplicationInFrontToo) {
    const auto settings = dir_ / "config.ini";
    ASSERT_TRUE(WriteProfileString(settings, "Init", "CurConfig", "1"));
    ASSERT_TRUE(WriteProfileString(settings, "Config1", "DPI_LEVEL", "0"));
    ASSERT_TRUE(WriteProfileString(settings, "Config3", "DPI_LEVEL", "3"));
    ASSERT_TRUE(SaveAppRules(settings, {{AppMatchKind::WindowClass, "PlxRuleApp", 3}}));
    const unsigned long ruled = x_.CreateAppWindow("ruled", "PlxRuleApp", 900, 100);
    const unsigned long other = x_.CreateAppWindow("other", "PlxOtherApp", 900, 300);
    x_.Activate(other);
    test::ChildProcess run(
        PELORIX_BUILD_DIR "/pelorixctl",
        {"run", "--settings", settings.string(), "--virtual-mouse", socket_.string()},
        // Keys and the pointer speed stay off the tester's desktop.
        {"PELORIX_INJECTOR=log:" + (dir_ / "inject.log").string(),
         "XDG_CURRENT_DESKTOP=", "WAYLAND_DISPLAY="});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.WaitForLine("Uploaded profile 1 to ")) << run.errorOutput();

    // The DPI levels ("07 09 <level> ...") the mouse got since the last call.
    const auto dpiLevels = [&] {
        std::vector<std::string> levels;
        while (auto line = mouse_->ReadLine(0s)) {
            if (line->starts_with("07 09 "))
                levels.push_back(line->substr(6, 2));
        }
        return levels;
    };
    QTest::qWait(500);  // the start's upload and the settle time of the first report pass
    dpiLevels();
    // What the start's upload saved; the rules' switches save nothing.
    const std::string before = test::ReadFile(settings);

    x_.Activate(ruled);
    EXPECT_TRUE(run.WaitForLine("Uploaded profile 3 for PlxRuleApp, which is in front."))
        << run.errorOutput();
    std::vector<std::string> seen;
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& l : dpiLevels())
            seen.push_back(l);
        return !seen.empty();
    }));
    EXPECT_EQ(seen, std::vector<std::string>{"03"});

    x_.Activate(other);
    EXPECT_TRUE(run.WaitForLine("Uploaded profile 1 again: the application in front has no rule."))
        << run.errorOutput();
    seen.clear();
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& l : dpiLevels())
            seen.push_back(l);
        return !seen.empty();
    }));
    EXPECT_EQ(seen, std::vector<std::string>{"00"});

    ASSERT_TRUE(run.Signal(SIGTERM));
    EXPECT_EQ(run.WaitForExit(), 0) << run.errorOutput();
    EXPECT_EQ(test::ReadFile(settings), before) << "an automatic switch wrote config.ini";
}

// With a session bus (the stage's second pass): the window on the desktop is
// the one driver, and every client goes through it and sees what it shows.
TEST_F(DesktopTest, OneDriverTheWindowOnTheDesktopIsWhatEveryClientGoesThrough) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus; tests/desktop/run.sh runs this under dbus-run-session";
    const auto settings = dir_ / "config.ini";
    ASSERT_TRUE(WriteProfileString(settings, "Init", "CurConfig", "1"));
    ASSERT_TRUE(SaveAppRules(settings, {{AppMatchKind::WindowClass, "PlxRuleApp", 3}}));
    const unsigned long ruled = x_.CreateAppWindow("ruled", "PlxRuleApp", 900, 100);
    Start(Language::English, false);
    struct Run {
        int status = -1;
        std::string out;
        std::string err;
    };
    const auto ctl = [&](std::vector<std::string> args) {
        args.insert(args.end(),
                    {"--settings", settings.string(), "--virtual-mouse", socket_.string()});
        test::ChildProcess child(PELORIX_BUILD_DIR "/pelorixctl", args);
        Run run;
        if (!WaitFor([&] { return child.Exited(); }, 15s))
            return run;
        child.ReadToEnd();
        run.status = child.WaitForExit().value_or(-1);
        for (const std::string& line : child.lines())
            run.out += line + "\n";
        run.err = child.errorOutput();
        return run;
    };

    // A rule's profile, as the focus on the desktop chose it, is what status tells.
    x_.Activate(ruled);
    ASSERT_TRUE(WaitFor([&] { return dlg_->driverState().uploadedProfile.load() == 3; }));
    Run run = ctl({"status"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Profile: 3 (chosen by the rule for PlxRuleApp; by hand: 1)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("(the Pelorix window)"), std::string::npos) << run.out;

    // A switch from the command line is the window's own: the profile button shows it.
    x_.Activate(dlg_->winId());
    const auto onScreen = [&](int region) {
        const SkinRegion& r = dlg_->layout().mainRegions[static_cast<std::size_t>(region)];
        return QRect(WindowRect().topLeft() + QPoint(r.x, r.y), QSize(r.width, r.height));
    };
    const auto grabRect = [&](const QRect& rect) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
            .toImage();
    };
    const QRect button = onScreen(main_region::kProfiles.first + 1);
    const auto grab = [&] { return grabRect(button); };
    const QImage before = grab();
    run = ctl({"switch", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dlg_->driverState().uploadedProfile.load(), 2);
    EXPECT_EQ(ReadProfileString(settings, "Init", "CurConfig", 8), "2");
    EXPECT_TRUE(WaitFor([&] { return grab() != before; })) << "profile 2's button looks the same";
    run = ctl({"status"});
    EXPECT_NE(run.out.find("Profile: 2 (chosen by hand)"), std::string::npos) << run.out;

    // A setting changed from the command line is uploaded by the window, whose
    // button field then shows the new function.
    const QRect slot = onScreen(main_region::kButtons.first + 2);
    const QImage slotBefore = grabRect(slot);
    run = ctl({"set", "button", "3", "copy"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Profile 2: K3=31 (Copy)"), std::string::npos) << run.out;
    EXPECT_EQ(dlg_->driverState().config.buttonFunction[2], 31);
    EXPECT_EQ(ReadProfileString(settings, "Config2", "K3", 8), "31");
    EXPECT_TRUE(WaitFor([&] { return grabRect(slot) != slotBefore; }))
        << "button 3's field looks the same";
    if (const char* folder = std::getenv("PELORIX_DESKTOP_SHOTS")) {
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString(std::string(folder) + "/set-button-3-copy.png"));
    }

    // No second driver beside it, and one sender the whole time.
    run = ctl({"run"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("driven by the Pelorix window"), std::string::npos) << run.err;
    ASSERT_TRUE(mouse_->WriteLine("senders"));
    EXPECT_TRUE(mouse_->WaitForLine("senders=1"));
}

TEST_F(DesktopTest, RecordingTakesMultimediaKeysFromTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(Start(Language::English, false));
    auto* page = dlg_->findChild<MacroPage*>();
    ASSERT_NE(page, nullptr);
    page->SetInputDeviceFolder((dir_ / "no-input").string());  // the toolkit's grab only
    ClickRegion(dlg_->layout().mainRegions[kAdvancedTab]);
    ASSERT_TRUE(WaitFor([&] { return page->created() && page->macroList()->count() > 0; }));
    ClickRegion(dlg_->layout().advancedRegions[kRecordRegion]);
    ASSERT_TRUE(WaitFor([&] { return page->recording(); }));
    for (const char* key : {"XF86AudioMute", "XF86AudioLowerVolume", "XF86AudioRaiseVolume",
                            "XF86AudioPlay", "XF86HomePage", "a"}) {
        ASSERT_TRUE(x_.Key(key)) << key << " has no key code on this server";
        QTest::qWait(20);
    }
    ASSERT_TRUE(WaitFor([&] { return page->eventList()->count() >= 6 * 4 - 1; }));
    ClickRegion(dlg_->layout().advancedRegions[kRecordRegion]);
    ASSERT_TRUE(WaitFor([&] { return !page->recording(); }));
    std::vector<int> pressed;
    {
        std::lock_guard<std::mutex> guard(dlg_->driverState().macroLock);
        const MacroTable& macros = dlg_->driverState().macros;
        const MacroSlot& slot = macros.slots[static_cast<std::size_t>(macros.currentMacro)];
        for (int i = 0; i < slot.eventCount; ++i) {
            if (slot.events[static_cast<std::size_t>(i)].action == 1)
                pressed.push_back(slot.events[static_cast<std::size_t>(i)].keyCode);
        }
    }
    EXPECT_EQ(pressed, (std::vector<int>{0xAD, 0xAE, 0xAF, 0xB3, 0xAC, 'A'}));
    const std::string first = page->eventList()->item(0)->text().toStdString();
    EXPECT_NE(first.find("Not Available"), std::string::npos) << first;
}

// Each page in both languages, as the real window shows it on the X server,
// against the reference pictures in tests/desktop/reference. A pixel counts
// as changed when a colour channel moves by more than kChannelTolerance; a
// page passes with at most kChangedShare of its pixels changed (font
// smoothing). PELORIX_UPDATE_REFERENCES=1 writes the references instead.
constexpr int kChannelTolerance = 24;
constexpr double kChangedShare = 0.002;

class Screenshot : public DesktopTest, public ::testing::WithParamInterface<Language> {
  protected:
    // What the server shows inside the window's shape; black outside it.
    QImage Grab() {
        const QRect r = WindowRect();
        QImage image = QGuiApplication::primaryScreen()
                           ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
        const QRegion shape = dlg_->mask().isEmpty() ? QRegion(dlg_->rect()) : dlg_->mask();
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (!shape.contains(QPoint(x, y)))
                    line[x] = qRgb(0, 0, 0);
            }
        }
        return image;
    }

    void Compare(const std::string& name) {
        // Away from the window, so no region is hovered; then let it settle.
        x_.MoveTo(1, 1);
        QTest::qWait(400);
        const QImage actual = Grab();
        const std::filesystem::path reference = kReferences / (name + ".png");
        if (std::getenv("PELORIX_UPDATE_REFERENCES") != nullptr) {
            std::filesystem::create_directories(kReferences);
            ASSERT_TRUE(actual.save(QString::fromStdString(reference.string())));
            return;
        }
        const QImage expected = QImage(QString::fromStdString(reference.string()))
                                    .convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(expected.isNull()) << "no reference " << reference;
        ASSERT_EQ(actual.size(), expected.size()) << name;
        QImage diff(actual.size(), QImage::Format_RGB32);
        diff.fill(Qt::black);
        long changed = 0;
        for (int y = 0; y < actual.height(); ++y) {
            for (int x = 0; x < actual.width(); ++x) {
                const QRgb a = actual.pixel(x, y);
                const QRgb e = expected.pixel(x, y);
                if (std::abs(qRed(a) - qRed(e)) > kChannelTolerance ||
                    std::abs(qGreen(a) - qGreen(e)) > kChannelTolerance ||
                    std::abs(qBlue(a) - qBlue(e)) > kChannelTolerance) {
                    ++changed;
                    diff.setPixel(x, y, qRgb(255, 0, 255));
                }
            }
        }
        const long allowed = static_cast<long>(kChangedShare * actual.width() * actual.height());
        if (changed > allowed) {
            // Kept for a look: what was shown and where it differs.
            const std::filesystem::path out = kBuild / "tests/screenshots";
            std::filesystem::create_directories(out);
            actual.save(QString::fromStdString((out / (name + ".png")).string()));
            diff.save(QString::fromStdString((out / (name + "-diff.png")).string()));
        }
        EXPECT_LE(changed, allowed) << name << ": " << changed << " pixels differ; see "
                                    << (kBuild / "tests/screenshots").string();
    }
};

TEST_P(Screenshot, EveryPageLooksAsItsReference) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam(), false));
    {
        // A steady LED preview, so the colour page holds still.
        std::lock_guard<std::mutex> guard(dlg_->driverState().profileLock);
        dlg_->driverState().config.appliedLed = 2;
    }
    // The mouse's start button answers the handshake, so the status line stops blinking.
    if (!dlg_->driverState().handshake.driverReady.load()) {
        const int slot = dlg_->driverState().handshake.startButtonSlot.load();
        ASSERT_TRUE(mouse_->WriteLine("click " + std::to_string(slot)));
        ASSERT_TRUE(WaitFor([&] {
            const HandshakeState& h = dlg_->driverState().handshake;
            return h.driverReady.load() && !h.blinkThreadRunning.load();
        }));
    }
    const std::string language = GetParam() == Language::English ? "en" : "cn";
    Compare("main-" + language);
    ClickRegion(dlg_->layout().mainRegions[kAdvancedTab]);
    ASSERT_TRUE(WaitFor([&] { return dlg_->uiState().page.load() == Page::Advanced; }));
    Compare("advanced-" + language);
    ClickRegion(dlg_->layout().mainRegions[kColorTab]);
    ASSERT_TRUE(WaitFor([&] { return dlg_->uiState().page.load() == Page::Color; }));
    Compare("color-" + language);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, Screenshot,
                         ::testing::Values(Language::English, Language::Chinese),
                         [](const auto& info) {
                             return info.param == Language::English ? "English" : "Chinese";
                         });

// The event list menu, the tray menu and the window's menu as the user opens them, every
// submenu included, near the bottom right corner of the screen.
class OwnerDrawnMenu : public DesktopTest, public ::testing::WithParamInterface<Language> {};

TEST_P(OwnerDrawnMenu, EveryLevelOpensInsideTheScreenWithNoClippedItem) {
    const QRect screen = ScreenRect();
    const std::function<std::unique_ptr<QMenu>(Language)> makers[] = {
        &MakeEventListMenu, &MakeTrayMenu,
        [](Language language) { return MakeWindowMenu(language, false); }};
    for (const auto& make : makers) {
        std::unique_ptr<QMenu> menu = make(GetParam());
        menu->popup(screen.bottomRight() - QPoint(5, 5));
        QMenu* level = menu.get();
        while (level != nullptr) {
            ASSERT_TRUE(WaitFor([&] { return level->isVisible() && x_.Viewable(level->winId()); }));
            const XBox b = x_.Geometry(level->winId());
            const QRect shown(b.x, b.y, b.width, b.height);
            EXPECT_TRUE(Inside(shown, screen))
                << level->title().toStdString() << " at " << Describe(shown);
            EXPECT_EQ(ClippedItems(*level), std::vector<std::string>{})
                << level->title().toStdString();
            // Down into the first submenu by pointing at its item.
            QMenu* next = nullptr;
            for (QAction* action : level->actions()) {
                if (action->menu() != nullptr) {
                    next = action->menu();
                    const QPoint p = level->mapToGlobal(level->actionGeometry(action).center());
                    x_.MoveTo(p.x(), p.y());
                    break;
                }
            }
            level = next;
        }
        menu->close();
        QApplication::processEvents();
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, OwnerDrawnMenu,
                         ::testing::Values(Language::English, Language::Chinese),
                         [](const auto& info) {
                             return info.param == Language::English ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace pelorix

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(pelorix::MakeAppIcon());
    return RUN_ALL_TESTS();
}
