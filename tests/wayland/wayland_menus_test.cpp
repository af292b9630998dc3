// The function menus on a Wayland compositor (weston's headless backend, run
// by run-under-weston.sh). Wayland places no window at a position the client
// asks for, except popups, relative to their parent: the menus must be such
// popups of the main window, and land where the skin puts them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <memory>

#include "app/menu_dlg.h"
#include "app/pelorix_dlg.h"
#include "child_process.h"
#include "program_folder.h"
#include "test_support.h"

namespace pelorix {
namespace {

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

TEST(WaylandMenusTest, FunctionMenuAndSubmenuArePopupsPlacedRelativeToTheWindow) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    test::ScratchDir dir;
    test::PrepareProgramFolder(kBuild, dir.path());
    std::filesystem::path socket;
    const auto mouse = test::StartVirtualMouse(kBuild, "wl", socket);
    ASSERT_TRUE(mouse);

    StartOptions options;
    options.programFolder = dir.path().string();
    options.virtualSocket = socket.string();
    CPelorixDlg dlg(options);
    ASSERT_TRUE(dlg.OnInitDialog());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, 10000));

    const SkinRegion& button = dlg.layout().mainRegions[kSlot2Region];
    const QPoint centre(button.x + button.width / 2, button.y + button.height / 2);
    Hover(&dlg, centre);
    QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, centre);
    QPointer<CMenuDlg> menu = dlg.findChild<CMenuDlg*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, 10000));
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

}  // namespace
}  // namespace pelorix
