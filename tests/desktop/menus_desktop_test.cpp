// The menus and the tray icon as a user meets them on a real X server (Xvfb +
// openbox + trayer, real pointer motion through XTest), read back as pixels:
// a straight move from a category into its submenu highlights the item it
// reaches; the tray and right-click menus wear the skin's submenu look; a
// single click in the X tray keeps the window hidden. Under a session bus
// with tests/sni_host as the status-notifier host (tests/desktop/run.sh's
// second pass), a host's single activation restores the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "app/window/menu_dlg.h"
#include "app/window/pelorix_dlg.h"
#include "app/window/plx_menu.h"
#include "app/window/single_instance.h"
#include "app/window/tray_icon.h"
#include "child_process.h"
#include "config/settings_file.h"
#include "desktop_window.h"
#include "program_folder.h"
#include "test_support.h"
#include "ui/function_menu.h"
#include "x_session.h"

namespace pelorix {
namespace {

using namespace std::chrono_literals;
using test::ScratchDir;
using test::WaitFor;
using test::XBox;
using test::XSession;

const std::filesystem::path kBuild = PELORIX_BUILD_DIR;

constexpr int kRightButton = 3;
constexpr int kHideRegion = 13;
constexpr int kColorTab = 11;
constexpr int kSlot2Region = 26;  // slot 1, the left click, would ask first
constexpr int kMultimediaEntry = 8;

// What the X server shows there (root window pixels).
QImage GrabScreen(const QRect& r) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int Distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// The mean of each channel over a rectangle of an image.
QColor Mean(const QImage& image, const QRect& r) {
    long red = 0;
    long green = 0;
    long blue = 0;
    long n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            red += qRed(p);
            green += qGreen(p);
            blue += qBlue(p);
            ++n;
        }
    }
    return n == 0 ? QColor() : QColor(red / n, green / n, blue / n);
}

// Kept for a look in the build's tests/screenshots.
void SaveScreenshot(const QImage& image, const std::string& name) {
    const std::filesystem::path out = kBuild / "tests/screenshots";
    std::filesystem::create_directories(out);
    image.save(QString::fromStdString((out / (name + ".png")).string()));
}

std::string Describe(QColor c) {
    std::ostringstream out;
    out << "(" << c.red() << "," << c.green() << "," << c.blue() << ")";
    return out.str();
}

class MenusDesktopTest : public test::DesktopWindowTest {
  protected:
    MenusDesktopTest() : DesktopWindowTest("menus") {}

    // ready: what the start waits for (bounded).
    void Start(bool hidden, const std::function<bool()>& ready) {
        StartWindow(Language::English, hidden, ready);
    }

    void StartShown() {
        Start(false, [&] { return ShownNormally(); });
    }

    QPoint OnScreen(const SkinRegion& r) const {
        return WindowRect().topLeft() + QPoint(r.x + r.width / 2, r.y + r.height / 2);
    }
    using DesktopWindowTest::OnScreen;

    // Moves there, waits until the window shows the region hovered, clicks.
    void ClickRegion(int region) {
        HoverOver(OnScreen(dlg_->layout().mainRegions[region]), region);
        QTest::qWait(20);
        x_.Click(kLeftButton);
        QTest::qWait(50);
    }

    bool XTrayReady() const {
        return tray() != nullptr && tray()->visible() && !tray()->geometry().isEmpty() &&
               TrayWidget() != nullptr;
    }

    void HideWithTheHideRegion() {
        ClickRegion(kHideRegion);
        ASSERT_TRUE(WaitFor([&] { return !Viewable(); })) << WindowFacts();
    }
};

// --- The tray icon ---------------------------------------------------------

// The X tray sends real clicks: one click keeps the window hidden, as only a
// double click restores it there.
TEST_F(MenusDesktopTest, OneClickInTheXTrayKeepsTheWindowHidden) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
        GTEST_SKIP() << "a session bus: the icon may be a status-notifier item";
    ASSERT_NO_FATAL_FAILURE(Start(true, [&] { return XTrayReady() && !Viewable(); }));
    PointAtTrayIcon();
    x_.Click(kLeftButton);
    EXPECT_FALSE(WaitFor([&] { return Viewable(); }, 800ms)) << WindowFacts();
    QTest::qWait(30);
    x_.Click(kLeftButton);
    x_.Click(kLeftButton);
    EXPECT_TRUE(WaitFor([&] { return ShownNormally(); })) << WindowFacts();
}

// A status-notifier host (KDE's, Xfce's panel) activates the item once for a
// click: that brings the hidden window back, each time it was hidden.
TEST_F(MenusDesktopTest, OneStatusNotifierActivationRestoresTheHiddenWindow) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus; tests/desktop/run.sh runs this under dbus-run-session";
    // The host first: the toolkit looks for one when the first icon is made.
    test::ChildProcess host((kBuild / "tests/sni_host").string(), {});
    ASSERT_TRUE(host.WaitForLine("ready", 10s)) << host.errorOutput();
    std::vector<std::string> registered;
    const auto registeredNow = [&] {
        while (auto line = host.ReadLine(0s)) {
            if (line->starts_with("registered "))
                registered.push_back(*line);
        }
        return !registered.empty();
    };
    ASSERT_NO_FATAL_FAILURE(Start(true, [&] { return registeredNow() && !Viewable(); }));
    EXPECT_EQ(TrayWidget(), nullptr) << "the icon went to the X tray, not to the host";
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            ASSERT_NO_FATAL_FAILURE(HideWithTheHideRegion());
            ASSERT_TRUE(WaitFor([&] { return registeredNow() && tray()->visible(); }));
        }
        QTest::qWait(200);  // the icon settled, as a user's click would find it
        ASSERT_TRUE(host.WriteLine("activate 1200 890"));
        std::optional<std::string> sent;
        WaitFor([&] { return (sent = host.ReadLine(0s)).has_value(); });
        EXPECT_EQ(sent.value_or("nothing"), "sent 1");
        ASSERT_TRUE(WaitFor([&] { return ShownNormally(); }))
            << "round " << round << ": " << WindowFacts();
        ASSERT_TRUE(WaitFor([&] { return !tray()->visible(); })) << "round " << round;
        registered.clear();
    }
}

// --- The function menu's submenu -------------------------------------------

class SubmenuHover : public MenusDesktopTest {
  protected:
    // Opens slot 2's function menu by a click on its button and rests the
    // pointer on the category entry until its submenu is on the screen.
    // Opens slot 2's function menu by a click on its button and brings the
    // pointer onto the category entry, down through the entries above it
    // (throughEntries) or straight from the button, until its submenu is on
    // the screen; nullptr when no submenu shows.
    CMenuDlg* OpenSubmenuOf(int entry, bool throughEntries) {
        // Escape closes the open menu (the window passes the menus its keys).
        if (!open_.isNull()) {
            x_.Key("Escape");
            WaitFor([&] { return open_.isNull() || !open_->isVisible(); }, 1s);
        }
        CMenuDlg* menu = nullptr;
        for (int click = 0; click < 3 && menu == nullptr; ++click) {
            ClickRegion(kSlot2Region);
            WaitFor(
                [&] {
                    menu = dlg_->findChild<CMenuDlg*>();
                    if (menu != nullptr && (menu == open_ || !x_.Viewable(menu->winId())))
                        menu = nullptr;
                    return menu != nullptr;
                },
                1s);
            open_ = menu;
        }
        if (menu == nullptr)
            return nullptr;
        const QPoint top = OnScreen(menu).topLeft();
        const QPoint at = top + QPoint(8, menu->EntryRect(entry).center().y());
        for (int y = top.y() + 4; throughEntries && y < at.y(); y += 10) {
            x_.MoveTo(at.x(), y);
            QTest::qWait(12);
        }
        x_.MoveTo(at.x(), at.y());
        const bool open = WaitFor(
            [&] { return menu->subMenu() != nullptr && x_.Viewable(menu->subMenu()->winId()); });
        return open ? menu : nullptr;
    }

    QPointer<CMenuDlg> open_;

    // How the submenu's item row looks on the screen: nearer the hover
    // picture's row than the normal one's (the labels aside), by mean colour
    // of the row's left part.
    bool ItemLooksHovered(CSubMenuDlg* sub, int item, std::string* facts) {
        const QString folder = QString::fromStdString((dir_ / "skins").string());
        const QImage normal(folder + "/" + kSubMenuPictures.normal);
        const QImage over(folder + "/" + kSubMenuPictures.over);
        const QRect row = sub->ItemRect(item);
        // Left of the centred labels: the row's own look.
        const QRect probe(row.left() + 1, row.top() + 2, 14, row.height() - 4);
        const QImage shown = GrabScreen(probe.translated(OnScreen(sub).topLeft()));
        const QColor now = Mean(shown, shown.rect());
        const QColor hover = Mean(over.convertToFormat(QImage::Format_RGB32), probe);
        const QColor rest = Mean(normal.convertToFormat(QImage::Format_RGB32), probe);
        *facts = "item " + std::to_string(item) + " shows " + Describe(now) + ", hovered " +
                 Describe(hover) + ", at rest " + Describe(rest);
        return Distance(now, hover) < Distance(now, rest);
    }
};

// Straight right from "Multimedia" into its submenu, in real pointer steps
// as a hand moves, slowly (6 pixels every 12 ms) or briskly (40 every 5 ms),
// having come down the menu or straight from the button: each time the
// submenu opens and the item the pointer reaches is highlighted on the
// screen. (Each menu used to keep the last painted row of the one before and
// skip the repaint when the pointer came back to it.)
TEST_F(SubmenuHover, AStraightMoveFromTheCategoryHighlightsTheItemReached) {
    ASSERT_NO_FATAL_FAILURE(StartShown());
    struct Pace {
        int step;
        int waitMs;
    };
    const Pace paces[] = {{6, 12}, {40, 5}};
    int highlighted = 0;
    std::vector<std::string> misses;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const Pace pace = paces[attempt % 2];
        const bool throughEntries = attempt % 4 < 2;
        const std::string name = "attempt " + std::to_string(attempt) + " (" +
                                 std::to_string(pace.step) + " px a step, " +
                                 (throughEntries ? "down the menu" : "from the button") + ")";
        CMenuDlg* menu = OpenSubmenuOf(kMultimediaEntry, throughEntries);
        if (menu == nullptr) {
            misses.push_back(name + ": no submenu");
            continue;
        }
        CSubMenuDlg* sub = menu->subMenu();
        const QRect menuRect = OnScreen(menu);
        const QRect subRect = OnScreen(sub);
        const int y = menuRect.top() + menu->EntryRect(kMultimediaEntry).center().y();
        const int item = (y - subRect.top()) / sub->ItemRect(1).height() + 1;
        ASSERT_GE(item, 1);
        ASSERT_LE(item, sub->itemCount());
        const int end = subRect.left() + 40;
        for (int x = menuRect.left() + 8; x < end; x += pace.step) {
            x_.MoveTo(x, y);
            QTest::qWait(pace.waitMs);
        }
        x_.MoveTo(end, y);
        std::string facts;
        if (WaitFor([&] { return ItemLooksHovered(sub, item, &facts); }, 1s)) {
            ++highlighted;
            if (attempt == 9)
                SaveScreenshot(GrabScreen(menuRect.united(subRect)), "submenu-hover");
        } else {
            misses.push_back(name + ": " + facts + ", hover state " +
                             std::to_string(sub->hoveredItem()));
        }
    }
    EXPECT_EQ(highlighted, 10) << ::testing::PrintToString(misses);
}

// --- The owner-drawn menus --------------------------------------------------

class SkinnedMenus : public MenusDesktopTest {
  protected:
    // The checks of one open menu on the screen, the first item highlighted:
    // items at rest and highlighted in the skin submenu's colours and with its
    // label colours, the separator one unbroken line, nothing of the old teal
    // and blue.
    void ExpectSkinLook(QMenu* menu, const std::string& name) {
        // The submenu's look: row 2 of its pictures (row 1's top line is the
        // outline), the middle of the row's body, the line above it.
        const QString folder = QString::fromStdString((dir_ / "skins").string());
        const QImage normal =
            QImage(folder + "/" + kSubMenuPictures.normal).convertToFormat(QImage::Format_RGB32);
        const QImage over =
            QImage(folder + "/" + kSubMenuPictures.over).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(normal.isNull());
        const int rowHeight = normal.height() / kSubMenuPictureRows;
        const QRect rowBody(10, rowHeight + rowHeight / 2 - 3, 4, 6);
        const QColor restWanted = Mean(normal, rowBody);
        const QColor hoverWanted = Mean(over, rowBody);
        const QColor lineWanted = normal.pixelColor(normal.width() / 2, rowHeight);
        const QColor labelText(255, 255, 255);
        const QColor hoveredLabelText(255, 0, 0);

        const QRect shown = OnScreen(menu);
        const QImage image = GrabScreen(shown);
        SaveScreenshot(image, name);

        const QList<QAction*> actions = menu->actions();
        // The row's body left of the text, in its middle rows.
        const auto body = [&](QAction* a) {
            const QRect r = menu->actionGeometry(a);
            return QRect(r.left() + 6, r.top() + 4, 3, r.height() - 8);
        };
        const QColor first = Mean(image, body(actions[0]));
        const QColor second = Mean(image, body(actions[1]));
        EXPECT_LE(Distance(first, hoverWanted), 12)
            << name << ": highlighted item " << Describe(first) << ", skin "
            << Describe(hoverWanted);
        EXPECT_LE(Distance(second, restWanted), 12)
            << name << ": item at rest " << Describe(second) << ", skin " << Describe(restWanted);
        // Labels: red on the highlighted item, white on the others.
        const auto hasColour = [&](QAction* a, QColor c) {
            const QRect r = menu->actionGeometry(a);
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left() + kPlxTextIndent; x < r.right(); ++x) {
                    if (Distance(image.pixelColor(x, y), c) < 40)
                        return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(hasColour(actions[0], hoveredLabelText)) << name;
        EXPECT_TRUE(hasColour(actions[1], labelText)) << name;
        // The separator: one colour from the menu's left edge to its right.
        for (QAction* a : actions) {
            if (!a->isSeparator())
                continue;
            const QRect r = menu->actionGeometry(a);
            int broken = 0;
            for (int x = 1; x < image.width() - 1; ++x) {
                if (Distance(image.pixelColor(x, r.top()), lineWanted) > 8)
                    ++broken;
            }
            EXPECT_EQ(broken, 0) << name << ": separator pixels off the skin's line "
                                 << Describe(lineWanted);
        }
        // Nothing left of the old colours.
        int old = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (Distance(c, QColor(0, 120, 153)) < 20 || (c.blue() > 200 && c.red() < 60))
                    ++old;
            }
        }
        EXPECT_EQ(old, 0) << name << ": teal or blue pixels";
    }

    // Opens a menu by open() and runs look on it once the X server shows it,
    // then closes it. A menu may run its own event loop: it is looked at from
    // a timer inside that loop.
    void WithMenu(const std::function<void()>& open, const std::function<void(QMenu*)>& look) {
        bool done = false;
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible() || !x_.Viewable(menu->winId()))
                return;
            probe.stop();
            look(menu);
            menu->close();
            done = true;
        });
        probe.start();
        open();
        EXPECT_TRUE(WaitFor([&] { return done; }, 8s)) << "no menu";
    }

    // Points at the first item until the menu highlights it.
    void HighlightFirst(QMenu* menu) {
        QAction* first = menu->actions().value(0);
        const QPoint p = OnScreen(menu).topLeft() + menu->actionGeometry(first).center();
        for (int attempt = 0; attempt < 10 && menu->activeAction() != first; ++attempt) {
            x_.MoveTo(p.x() + attempt % 2, p.y());
            WaitFor([&] { return menu->activeAction() == first; }, 300ms);
        }
        QTest::qWait(150);
    }
};

TEST_F(SkinnedMenus, TheTrayMenuWearsTheSkin) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
        GTEST_SKIP() << "the X tray's menu";
    ASSERT_NO_FATAL_FAILURE(Start(true, [&] { return XTrayReady() && !Viewable(); }));
    PointAtTrayIcon();
    WithMenu([&] { x_.Click(kRightButton); },
             [&](QMenu* menu) {
                 HighlightFirst(menu);
                 ExpectSkinLook(menu, "tray-menu");
             });
}

TEST_F(SkinnedMenus, TheWindowMenuWearsTheSkin) {
    ASSERT_NO_FATAL_FAILURE(StartShown());
    const QPoint p = OnScreen(dlg_->layout().mainRegions[kColorTab]);
    x_.MoveTo(p.x(), p.y());
    WaitFor([&] { return dlg_->uiState().hoverMain == kColorTab; }, 1s);
    WithMenu([&] { x_.Click(kRightButton); },
             [&](QMenu* menu) {
                 HighlightFirst(menu);
                 ExpectSkinLook(menu, "window-menu");
             });
}

}  // namespace
}  // namespace pelorix
