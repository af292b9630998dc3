// The function menus on a Wayland compositor (weston's headless backend, run
// by run-under-weston.sh). Wayland places no window at a position the client
// asks for, except popups, relative to their parent: the menus must be such
// popups of the main window, and land where the skin puts them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/window/menu_dlg.h"
#include "app/window/pelorix_dlg.h"
#include "child_process.h"
#include "program_folder.h"
#include "test_support.h"
#include "ui/function_menu.h"

namespace pelorix {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kBuild = PELORIX_BUILD_DIR;
// The main page's region of button slot 2 (slot 1, the left click, asks first).
constexpr int kSlot2Region = 26;

void Hover(QWidget* window, QPoint p) {
    QMouseEvent move(QEvent::MouseMove, p, window->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QApplication::processEvents();
}

// The window's position relative to the main window, as the compositor
// configured it (Qt takes a popup's position from its configure event).
QPoint Relative(const QWidget* popup, const QWidget* main) {
    return popup->windowHandle()->position() - main->windowHandle()->position();
}

// The window on the compositor, the second button's function menu opened by
// a click on its field.
struct WindowWithMenu {
    test::ScratchDir dir;
    std::filesystem::path socket;
    std::unique_ptr<test::ChildProcess> mouse;
    std::unique_ptr<CPelorixDlg> dlg;
    QPointer<CMenuDlg> menu;
};

void OpenSecondButtonsMenu(WindowWithMenu& w, const char* tag) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    test::PrepareProgramFolder(kBuild, w.dir.path());
    w.mouse = test::StartVirtualMouse(kBuild, tag, w.socket);
    ASSERT_TRUE(w.mouse);
    StartOptions options;
    options.programFolder = w.dir.path().string();
    options.virtualSocket = w.socket.string();
    w.dlg = std::make_unique<CPelorixDlg>(options);
    ASSERT_TRUE(w.dlg->OnInitDialog());
    w.dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.dlg.get(), 10000));

    const SkinRegion& button = w.dlg->layout().mainRegions[kSlot2Region];
    const QPoint centre(button.x + button.width / 2, button.y + button.height / 2);
    Hover(w.dlg.get(), centre);
    QTest::mouseClick(w.dlg.get(), Qt::LeftButton, Qt::NoModifier, centre);
    w.menu = w.dlg->findChild<CMenuDlg*>();
    ASSERT_NE(w.menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.menu, 10000));
}

TEST(WaylandMenusTest, FunctionMenuAndSubmenuArePopupsPlacedRelativeToTheWindow) {
    WindowWithMenu w;
    ASSERT_NO_FATAL_FAILURE(OpenSecondButtonsMenu(w, "wl"));
    CPelorixDlg& dlg = *w.dlg;
    QPointer<CMenuDlg> menu = w.menu;
    const SkinRegion& button = dlg.layout().mainRegions[kSlot2Region];
    // A popup of the main window, just below the button.
    EXPECT_EQ(menu->windowHandle()->transientParent(), dlg.windowHandle());
    EXPECT_TRUE(menu->windowHandle()->type() == Qt::ToolTip ||
                menu->windowHandle()->type() == Qt::Popup);
    EXPECT_EQ(Relative(menu, &dlg), QPoint(button.x, button.y + button.height));

    // Entry 10's submenu: a popup of the menu, at its right edge, level with its top.
    const QRect row = menu->EntryRect(10);
    Hover(menu, QPoint(row.left() + 4, row.center().y()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->subMenu() != nullptr; }, 5000));
    CSubMenuDlg* sub = menu->subMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub, 10000));
    EXPECT_EQ(sub->windowHandle()->transientParent(), menu->windowHandle());
    EXPECT_EQ(Relative(sub, menu), QPoint(menu->geometry().width, 0));
    EXPECT_EQ(Relative(sub, &dlg),
              QPoint(button.x + menu->geometry().width, button.y + button.height));

    dlg.CloseMainWindow();
}

// Where a test run wants pictures of the screen: grim (wlroots' screen copy)
// writes the output there as NAME.png; nothing without the variable or grim.
void Screenshot(const std::string& name) {
    const char* folder = std::getenv("PELORIX_SCREENSHOT_DIR");
    if (folder == nullptr)
        return;
    QTest::qWait(300);
    test::ChildProcess grim("/usr/bin/grim", {std::string(folder) + "/" + name + ".png"});
    grim.WaitForExit(10s);
}

// What Sway shows: grim's picture of the output, and where swaymsg says
// this program's window is on it. Both empty elsewhere (weston) or without grim.
struct OnOutput {
    QImage screen;
    QRect window;
};

QRect FindWindow(const QJsonObject& node, qint64 pid) {
    if (node.value("pid").toInteger(-1) == pid) {
        const QJsonObject rect = node.value("rect").toObject();
        const QJsonObject inner = node.value("window_rect").toObject();
        return {rect.value("x").toInt() + inner.value("x").toInt(),
                rect.value("y").toInt() + inner.value("y").toInt(), inner.value("width").toInt(),
                inner.value("height").toInt()};
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(children).toArray()) {
            const QRect found = FindWindow(child.toObject(), pid);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

OnOutput LookAtSway(const std::filesystem::path& folder) {
    OnOutput seen;
    const char* ipc = std::getenv("SWAYSOCK");
    if (ipc == nullptr || *ipc == 0 || !std::filesystem::exists("/usr/bin/grim") ||
        !std::filesystem::exists("/usr/bin/swaymsg"))
        return seen;
    test::ChildProcess tree("/usr/bin/swaymsg", {"-s", ipc, "-r", "-t", "get_tree"});
    if (!tree.ReadToEnd(10s))
        return seen;
    std::string json;
    for (const std::string& line : tree.lines())
        json += line + "\n";
    seen.window = FindWindow(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object(),
                             QCoreApplication::applicationPid());
    const std::filesystem::path file = folder / "output.png";
    test::ChildProcess grim("/usr/bin/grim", {file.string()});
    if (grim.WaitForExit(10s) == 0)
        seen.screen =
            QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    return seen;
}

// The share of part of expected (a window's own picture) that the screen
// shows otherwise with the window's top-left at topLeft.
double Mismatch(const QImage& screen, QPoint topLeft, const QImage& expected, QRect part) {
    part = part.intersected(expected.rect());
    long differ = 0;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            const QPoint on = topLeft + QPoint(x, y);
            const QRgb e = expected.pixel(x, y);
            const QRgb a = screen.rect().contains(on) ? screen.pixel(on) : qRgb(0, 0, 0);
            if (std::abs(qRed(a) - qRed(e)) > 24 || std::abs(qGreen(a) - qGreen(e)) > 24 ||
                std::abs(qBlue(a) - qBlue(e)) > 24)
                ++differ;
        }
    }
    return static_cast<double>(differ) / std::max(1, part.width() * part.height());
}

// Opened from the keyboard, each category's submenu stands beside the
// function menu, level with its place, not over it (a compositor keeps a
// popup on its output by moving it, so the popup must be no larger than
// what it shows).
TEST(WaylandMenusTest, SubmenusOpenedByKeysStandBesideTheMenu) {
    WindowWithMenu w;
    ASSERT_NO_FATAL_FAILURE(OpenSecondButtonsMenu(w, "wlk"));
    CPelorixDlg& dlg = *w.dlg;
    QPointer<CMenuDlg> menu = w.menu;
    const int width = menu->geometry().width;
    const int rowHeight = menu->geometry().itemHeight;
    for (int entry = 7; entry <= 10; ++entry) {
        while (menu->hoveredEntry() != entry) {
            const int before = menu->hoveredEntry();
            QTest::keyClick(&dlg, Qt::Key_Down);
            ASSERT_NE(menu->hoveredEntry(), before) << "Down moved nothing";
        }
        QTest::keyClick(&dlg, Qt::Key_Right);
        // A paint of the menu makes its submenu anew: each look takes the current one.
        const auto shown = [&] {
            const CSubMenuDlg* s = menu->subMenu();
            return s != nullptr && (s->itemCount() == 0 || (s->windowHandle() != nullptr &&
                                                            s->windowHandle()->isExposed()));
        };
        ASSERT_TRUE(QTest::qWaitFor(shown, 10000)) << "entry " << entry;
        if (menu->subMenu()->itemCount() == 0)
            continue;       // no macros: nothing to show
        QTest::qWait(300);  // the compositor's configure
        ASSERT_TRUE(QTest::qWaitFor(shown, 10000)) << "entry " << entry;
        CSubMenuDlg* sub = menu->subMenu();
        const QPoint at = Relative(sub, menu);
        EXPECT_EQ(at.x(), width) << "entry " << entry << ": submenu at " << at.x() << "," << at.y()
                                 << ", menu " << width << " wide";
        const int rows = SubMenuTopLeft(entry, {0, 0}, menu->geometry(), menu->macroCount()).y;
        EXPECT_EQ(at.y(), rows) << "entry " << entry << " (" << rowHeight << " a row)";
        if (entry == 8)
            Screenshot("sway-submenu-by-keys");
        // On the output (Sway): the function menu uncovered, the submenu
        // where it was asked to be, each looking as it paints itself.
        const OnOutput seen = LookAtSway(w.dir.path());
        if (!seen.screen.isNull() && !seen.window.isEmpty()) {
            const QImage subLook = sub->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QPoint subAt = seen.window.topLeft() + Relative(sub, &dlg);
            const QPoint menuAt = seen.window.topLeft() + Relative(menu, &dlg);
            // The menu's paint makes its submenu anew: the submenu is looked at first.
            const QImage menuLook = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_LT(Mismatch(seen.screen, menuAt, menuLook,
                               QRect(0, 0, width, menu->geometry().windowHeight)),
                      0.05)
                << "entry " << entry << ": the function menu is covered";
            EXPECT_LT(Mismatch(seen.screen, subAt, subLook,
                               QRect(0, 0, sub->ItemRect(1).width(),
                                     sub->ItemRect(sub->itemCount()).bottom() + 1)),
                      0.05)
                << "entry " << entry << ": the submenu is not beside the menu";
        }
        QTest::keyClick(&dlg, Qt::Key_Left);
    }
    dlg.CloseMainWindow();
}

}  // namespace
}  // namespace pelorix
