// The application profiles dialog, offscreen: its controls drive the rules
// as the editor logic says, in the skin's colours and the interface language.

#include "app/window/app_profiles_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "app/window/macro_page.h"

namespace pelorix {
namespace {

constexpr auto kClass = AppMatchKind::WindowClass;
constexpr auto kExe = AppMatchKind::Executable;

// The texts come back in the order the box shows them, so the comparisons below check order as
// well as content.
QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

TEST(AppProfilesDialogTest, ControlsEditTheRules) {
    // Each running window is a pair of window class and executable. Only the class "Blender" is
    // offered at first, because the class "firefox" already has a rule.
    AppProfilesDialog dialog(Language::English, {{kClass, "firefox", 3}},
                             {{"firefox", "firefox-esr"}, {"Blender", "blender"}});
    // The running windows without a rule are offered, by the kind chosen.
    EXPECT_EQ(Items(*dialog.nameBox()), QStringList{QStringLiteral("Blender")});
    // Index 1 is the executable kind. The firefox rule is by window class, so it hides neither
    // executable and both are offered.
    dialog.kindBox()->setCurrentIndex(1);
    EXPECT_EQ(Items(*dialog.nameBox()),
              (QStringList{QStringLiteral("firefox-esr"), QStringLiteral("blender")}));

    dialog.nameBox()->setEditText(QStringLiteral("blender"));
    // The profile box counts from 0, so index 4 is profile 5.
    dialog.profileBox()->setCurrentIndex(4);
    QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.rules(), (std::vector<AppRule>{{kClass, "firefox", 3}, {kExe, "blender", 5}}));
    // A new rule goes to the end and becomes the selected one, which is why it cannot be moved
    // down.
    EXPECT_EQ(dialog.ruleList()->currentRow(), 1);
    EXPECT_EQ(dialog.ruleList()->item(1)->text(),
              QStringLiteral("blender (executable) → Profile 5"));
    EXPECT_FALSE(dialog.downButton()->isEnabled());

    QTest::mouseClick(dialog.upButton(), Qt::LeftButton);
    // Moving a rule takes the selection with it: blender goes from row 1 to row 0 and stays
    // selected.
    EXPECT_EQ(dialog.rules().front().name, "blender");
    EXPECT_EQ(dialog.ruleList()->currentRow(), 0);
    // The side's profile box follows the selection and edits the selected rule.
    dialog.ruleList()->setCurrentRow(1);
    // Index 2 stands for the firefox rule's profile 3; choosing index 0 writes profile 1 into that
    // rule and into its row's text.
    EXPECT_EQ(dialog.selectedProfileBox()->currentIndex(), 2);
    dialog.selectedProfileBox()->setCurrentIndex(0);
    EXPECT_EQ(dialog.rules()[1], (AppRule{kClass, "firefox", 1}));
    EXPECT_EQ(dialog.ruleList()->item(1)->text(),
              QStringLiteral("firefox (window class) → Profile 1"));

    // Row 1, firefox, is still selected and goes first. The second click needs no new selection,
    // so the selection must have passed to the rule that is left.
    QTest::mouseClick(dialog.removeButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.rules(), (std::vector<AppRule>{{kExe, "blender", 5}}));
    QTest::mouseClick(dialog.removeButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.rules().empty());
    EXPECT_FALSE(dialog.removeButton()->isEnabled());
    EXPECT_FALSE(dialog.selectedProfileBox()->isEnabled());
    // A name that cannot be a rule is not added.
    dialog.nameBox()->setEditText(QStringLiteral("   "));
    QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.rules().empty());
}

TEST(AppProfilesDialogTest, SkinColoursAndTheInterfaceLanguage) {
    AppProfilesDialog dialog(Language::Chinese, {{kClass, "firefox", 3}, {kExe, "blender", 5}}, {});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("应用程序配置"));
    EXPECT_EQ(dialog.addButton()->text(), QStringLiteral("添加"));
    EXPECT_EQ(dialog.profileBox()->itemText(0), QStringLiteral("配置 1"));
    dialog.resize(560, 360);
    // The row rectangles read below depend on the layout, so the dialog gets a fixed size and is
    // shown before anything is measured.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* shot = std::getenv("PELORIX_SCREENSHOT_DIR"))
        image.save(QString::fromLocal8Bit(shot) + QStringLiteral("/app-profiles-cn.png"));
    // Two pixels in from the corner there is only the window's background.
    EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(Qt::black));
    // The selected rule (the first) in the lists' orange, the other on black.
    QListWidget* list = dialog.ruleList();
    const QRect first = list->visualItemRect(list->item(0));
    const QRect second = list->visualItemRect(list->item(1));
    // visualItemRect counts from the list's viewport, the image from the dialog, so the point is
    // mapped over. It lies near the row's right end at half height, to hit the row's background
    // and not its text.
    const QPoint at =
        list->viewport()->mapTo(&dialog, QPoint(first.right() - 4, first.center().y()));
    const QPoint off =
        list->viewport()->mapTo(&dialog, QPoint(second.right() - 4, second.center().y()));
    EXPECT_EQ(QColor(image.pixel(at)), kListAccent);
    EXPECT_EQ(QColor(image.pixel(off)), QColor(Qt::black));
}

}  // namespace
}  // namespace pelorix
