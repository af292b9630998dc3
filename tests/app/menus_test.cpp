// The function menus, the left-click warning and the owner-drawn menus under
// Qt's offscreen platform, with the built skin: pointer moves and clicks on
// the menus' rows and the dialog's regions, checked against the choices they
// give and the pictures they show.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window/menu_dlg.h"
#include "app/window/plx_menu.h"
#include "app/window/tray_icon.h"
#include "app/window/warning_dlg.h"
#include "config/mouse_config.h"
#include "macros/event_list_edit.h"
#include "macros/macro_table.h"
#include "skin/skin_layout.h"

namespace pelorix {
namespace {

// The layout and the pictures are both loaded from this folder of the build tree, so the skins
// must be built before these tests run.
const std::filesystem::path kSkins = std::filesystem::path(PELORIX_BUILD_DIR) / "skins";
// Upper limit for one WaitFor call. A wait returns as soon as its condition holds, so just a
// failing one costs the full time.
constexpr int kWaitMs = 3000;
// Closes a modal dialog that a test failed to close, so no test hangs.
constexpr int kModalGuardMs = 5000;

// Processes events, deferred deletions included, until done or the time is up.
bool WaitFor(const std::function<bool()>& done) {
    // The condition is tested before the clock and before any event is processed, so a condition
    // that already holds returns true at once. On a timeout the false result is left to the
    // caller's ASSERT or EXPECT to report.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kWaitMs)
            return false;
        // Called outside a running event loop, processEvents does not carry out deleteLater
        // requests, so they are sent by hand. Without this line a wait for a QPointer to become
        // null could run into the timeout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// One round without waiting: the first pass delivers what is pending, which may request deletions;
// these are then carried out, and the second pass handles the events they caused. Anything that
// depends on a timer needs WaitFor instead.
void Settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Converted to the same format as the grabbed frames, so that pixel values from both can be
// compared directly.
QImage Picture(const char* name) {
    return QImage(QString::fromStdString((kSkins / name).string()))
        .convertToFormat(QImage::Format_RGB32);
}

// Nearly equal: the frame and the picture come from the same JPEG decode.
bool Same(QRgb a, QRgb b) {
    // The three channel differences are added up: differences of 4, 4 and 3 give 11 and pass,
    // while 4, 4 and 4 give 12 and fail.
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b)) <
           12;
}

// Integer halves: a region at (30, 50) of size 80 by 20 gives (70, 60).
QPoint Centre(const SkinRegion& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// A main window stand-in: the menus' owner, which stores the chosen functions
// as the main window does.
class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works with an
        // empty layout. TearDown still runs and copes with an owner that was not created yet.
        ASSERT_TRUE(LoadSkinLayout(kSkins.string(), Language::English, layout_));
        pictures_.SetFolder(QString::fromStdString(kSkins.string()));
        font_.setPixelSize(14);
        owner_ = std::make_unique<QWidget>();
        owner_->setGeometry(200, 150, 500, 400);
        owner_->show();
        config_.SetFactoryValues();
        Settle();
    }
    void TearDown() override {
        // The owner goes before the other members, and the events its destruction causes are
        // processed here, so nothing pending reaches the next test.
        owner_.reset();
        Settle();
    }

    // Global position for the point (20, 40) of the owner. With the owner's geometry at (200, 150)
    // this is (220, 190), well away from the screen's corner, so a window that ignored its anchor
    // would be noticed.
    QPoint Anchor() const { return owner_->mapToGlobal(QPoint(20, 40)); }

    // Connects before showing, so that no choice can be missed. A menu that made a choice destroys
    // itself later, which is why the tests hold the result in a QPointer; a test that chooses
    // nothing deletes the menu itself.
    CMenuDlg* Open(int slot, MenuContext context = {}) {
        auto* menu =
            new CMenuDlg(owner_.get(), layout_, pictures_, font_, slot, std::move(context));
        Connect(menu);
        menu->ShowAt(Anchor());
        Settle();
        return menu;
    }
    void Connect(CMenuDlg* menu) {
        // The owner is the context object, so the connection ends with it and the lambda cannot
        // run on a fixture whose owner is gone.
        QObject::connect(menu, &CMenuDlg::functionChosen, owner_.get(), [this](int slot, int code) {
            chosen_.push_back(code);
            ApplyFunctionChoice(config_, slot, code);
            // Requests the repaint a real owner would make after a choice. The closed menu is
            // destroyed by the owner's paint, so the tests that wait for the menu to disappear
            // rely on this update.
            owner_->update();
        });
    }

    // Straight to the window: a move through the offscreen cursor would reach
    // whichever window it finds first at that place, and none when the cursor
    // is there already.
    static void Hover(QWidget* window, QPoint p) {
        // No button is held, so this is a plain hover. The event carries both the local and the
        // global position, because a receiver may use either.
        QMouseEvent move(QEvent::MouseMove, p, window->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent delivers at once and does not take ownership, so the event may live on the
        // stack; a posted event would have to be allocated.
        QApplication::sendEvent(window, &move);
        Settle();
    }
    static void Click(QWidget* window, QPoint p) {
        // The pointer arrives before it presses, as a real one does, so the row or button is
        // already hovered when the press comes.
        Hover(window, p);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, p);
        Settle();
    }
    // A point of the entry's row that no centred label covers.
    static QPoint Left(const QRect& row) { return {row.left() + 4, row.center().y()}; }

    // Chooses item of entry's submenu; the submenu must open on hover.
    void ChooseInSubMenu(CMenuDlg* menu, int entry, int item) {
        // An ASSERT in a helper leaves the helper alone, not the calling test, which goes on and
        // fails at its own checks. Both entry and item count from 1.
        Hover(menu, Left(menu->EntryRect(entry)));
        ASSERT_TRUE(WaitFor([&] { return menu->subMenu() != nullptr; }));
        CSubMenuDlg* sub = menu->subMenu();
        // Guards against picking from a submenu that belongs to another category, where the same
        // item number would give a different code.
        ASSERT_EQ(sub->entry(), entry);
        Click(sub, Left(sub->ItemRect(item)));
    }

    SkinLayout layout_;
    PictureCache pictures_;
    QFont font_;
    // Declared after the layout, the pictures and the font, so it is also destroyed before them if
    // TearDown has not already done so.
    std::unique_ptr<QWidget> owner_;
    MouseConfig config_;
    // Codes in the order the signal gave them. Comparing the whole vector also catches a choice
    // that is signalled twice.
    std::vector<int> chosen_;
};

TEST_F(MenuTest, DirectEntryChoosesItsCodeAndClosesTheMenu) {
    // The QPointer turns null when the menu is destroyed, which is how the end of the test sees
    // that the menu has gone.
    QPointer<CMenuDlg> menu = Open(3);
    bool closed = false;
    // The lambda writes to a local variable, so the menu must be gone before the test returns; the
    // wait for the null pointer at the end sees to that.
    QObject::connect(menu, &CMenuDlg::closed, [&] { closed = true; });
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->mapToGlobal(QPoint(0, 0)), Anchor());
    const MenuGeometry& g = menu->geometry();
    // The window is shaped by a mask, which must start at its top left corner and reach exactly
    // the size the geometry reports.
    EXPECT_EQ(menu->mask().boundingRect(), QRect(0, 0, g.width, g.windowHeight));

    // The hovered row shows the hover picture, then the pressed one.
    const QImage normal = Picture(kFunctionMenuPictures.normal);
    const QImage over = Picture(kFunctionMenuPictures.over);
    const QImage down = Picture(kFunctionMenuPictures.down);
    // Row 1 is the control: it must keep the normal picture while row 2 is hovered. The same
    // coordinates serve for the frame and for the pictures, since both start at the menu's top
    // left corner.
    const QPoint row1 = Left(menu->EntryRect(1));
    const QPoint row2 = Left(menu->EntryRect(2));
    Hover(menu, row2);
    QImage frame = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(Same(frame.pixel(row2), over.pixel(row2)));
    EXPECT_TRUE(Same(frame.pixel(row1), normal.pixel(row1)));
    // Press and release are sent apart, because a single click would leave no moment to look at
    // the pressed picture.
    QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, row2);
    Settle();
    frame = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(Same(frame.pixel(row2), down.pixel(row2)));
    EXPECT_TRUE(chosen_.empty());  // a choice is made at release

    QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, row2);
    // No events are processed between the release and this check, so the choice has to be
    // signalled from within the release itself.
    EXPECT_EQ(chosen_, std::vector<int>{2});
    // Slots count from 1 and the array from 0: slot 3 is index 2, which now holds code 2. Slot 2
    // keeps the same code, so two buttons may share a function while slot 1 still holds the left
    // click.
    EXPECT_EQ(config_.buttonFunction, (std::array<std::int32_t, kButtonSlots>{1, 2, 2, 5, 4, 6}));
    EXPECT_TRUE(WaitFor([&] { return menu.isNull(); }));
    EXPECT_TRUE(closed);
}

TEST_F(MenuTest, CategoriesOpenSubmenusOnHoverAndChooseNothingThemselves) {
    // The two macro names give category 9 its two items in the table below.
    QPointer<CMenuDlg> menu = Open(2, MenuContext{{"Alpha", "Beta"}});
    const QPoint top = menu->mapToGlobal(QPoint(0, 0));
    const int w = menu->geometry().width;
    const int h = menu->geometry().itemHeight;
    struct Row {
        int entry;
        int items;
        int y;  // submenu top on the screen
    };
    // The expected tops are whole rows from the menu's top: one row above it for entry 7, two
    // below for entry 8, seven below for entry 9 and level with it for entry 10. All four are
    // visited in one open menu, so each hover after the first also has to replace the submenu
    // before it.
    for (const Row& r : {Row{7, 9, top.y() - h}, Row{8, 6, top.y() + 2 * h},
                         Row{9, 2, top.y() + 7 * h}, Row{10, 10, top.y()}}) {
        SCOPED_TRACE(r.entry);
        Hover(menu, Left(menu->EntryRect(r.entry)));
        // A submenu that is merely present is not enough here, since the one of the previous
        // category may still be open; the wait therefore also asks for its entry.
        ASSERT_TRUE(WaitFor(
            [&] { return menu->subMenu() != nullptr && menu->subMenu()->entry() == r.entry; }));
        CSubMenuDlg* sub = menu->subMenu();
        EXPECT_TRUE(sub->isVisible());
        EXPECT_EQ(sub->itemCount(), r.items);
        // The submenu's left edge meets the menu's right edge, with no gap and no overlap.
        EXPECT_EQ(sub->mapToGlobal(QPoint(0, 0)), QPoint(top.x() + w, r.y));
        // A click on the category itself keeps everything open.
        Click(menu, Left(menu->EntryRect(r.entry)));
        EXPECT_TRUE(menu->isVisible());
        EXPECT_TRUE(chosen_.empty());
    }
    // A direct entry takes the submenu away.
    Hover(menu, Left(menu->EntryRect(3)));
    // Waits for the pointer itself to become null, which is stricter than a hidden submenu: the
    // one without macros exists but is not visible.
    EXPECT_TRUE(WaitFor([&] { return menu->subMenu() == nullptr; }));
    // Nothing was chosen, so the menu is still open and has to be deleted by hand.
    delete menu;
}

TEST_F(MenuTest, SubmenuChoicesGiveTheirCodesAndCloseTheMenuAtTheOwnersPaint) {
    struct Case {
        int entry;
        int item;
        std::vector<std::string> macros;
        int code;
    };
    // In these cases the code is a base plus the item number: entry 7 gives 10 + 9 = 19, entry 8
    // gives 20 + 2 = 22, entry 9 gives 40 + 2 = 42 and entry 10 gives 30 + 1 = 31. The bases of
    // entries 9 and 10 do not follow the order of the entries.
    const Case cases[] = {
        {10, 1, {}, 31},                // Copy
        {7, 9, {}, 19},                 // the last mouse function
        {8, 2, {}, 22},                 // multimedia
        {9, 2, {"Alpha", "Beta"}, 42},  // the second stored macro
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        chosen_.clear();
        // The case before left its own code in slot 4; starting again from the factory values
        // keeps the cases independent.
        config_.SetFactoryValues();
        QPointer<CMenuDlg> menu = Open(4, MenuContext{c.macros});
        ChooseInSubMenu(menu, c.entry, c.item);
        EXPECT_EQ(chosen_, std::vector<int>{c.code});
        EXPECT_EQ(config_.buttonFunction[3], c.code);
        // Closed at once, destroyed by the owner's paint that followed.
        EXPECT_TRUE(menu.isNull() || !menu->isVisible());
        EXPECT_TRUE(WaitFor([&] { return menu.isNull(); }));
        // This state is looked up by the owner and can be read after the menu has gone, so a close
        // request left standing would still be there when the next menu of the same owner opens.
        EXPECT_FALSE(FunctionMenuSharedState::Of(owner_.get()).menuCloseRequest);
    }
}

TEST_F(MenuTest, WithoutMacrosTheMacroSubmenuShowsNothing) {
    QPointer<CMenuDlg> menu = Open(1);
    Hover(menu, Left(menu->EntryRect(kMacroEntry)));
    // The submenu object is created even with nothing to list, and it stays hidden. Code that asks
    // whether a submenu is open must therefore check its visibility as well as the pointer.
    ASSERT_TRUE(WaitFor([&] { return menu->subMenu() != nullptr; }));
    EXPECT_EQ(menu->subMenu()->itemCount(), 0);
    EXPECT_FALSE(menu->subMenu()->isVisible());
    delete menu;
}

TEST_F(MenuTest, TheLastLeftClickIsGivenBack) {
    using Functions = std::array<std::int32_t, kButtonSlots>;
    struct Case {
        const char* name;
        Functions before;
        int slot;
        int entry;  // direct entry, or the category of item
        int item;
        Functions after;
    };
    // Code 1 is the left click. In the first case slot 1 gives up the last one for code 2, so slot
    // 2, which held 2, receives 1. In the second, slot 6 holds the last one and asks for code 31;
    // there the choice is dropped and the array stays as it was. In the third there was no left
    // click before, so slot 4 simply takes it and no other slot changes.
    const Case cases[] = {
        {"slot 1 chooses right click", {1, 2, 3, 5, 4, 6}, 1, 2, 0, {2, 1, 3, 5, 4, 6}},
        {"slot 6 chooses copy", {2, 3, 4, 5, 6, 1}, 6, 10, 1, {2, 3, 4, 5, 6, 1}},
        {"slot 4 chooses left click", {2, 3, 4, 5, 6, 7}, 4, 1, 0, {2, 3, 4, 1, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the menu opens, and used again by ApplyFunctionChoice when the choice is
        // signalled.
        config_.buttonFunction = c.before;
        QPointer<CMenuDlg> menu = Open(c.slot);
        // Item 0 marks a direct entry, which is clicked in the menu itself; items of a category
        // count from 1.
        if (c.item == 0) {
            Click(menu, Left(menu->EntryRect(c.entry)));
        } else {
            ChooseInSubMenu(menu, c.entry, c.item);
        }
        EXPECT_EQ(config_.buttonFunction, c.after);
        // Waits for the old menu to go, so that it cannot overlap the one the next case opens on
        // the same owner.
        EXPECT_TRUE(WaitFor([&] { return menu.isNull(); }));
    }
}

TEST_F(MenuTest, KeysWalkTheMenusAndChooseThroughTheClickPath) {
    constexpr int U = Qt::Key_Up, D = Qt::Key_Down, L = Qt::Key_Left, R = Qt::Key_Right,
                  Ret = Qt::Key_Return, Esc = Qt::Key_Escape;
    struct Case {
        const char* name;
        std::vector<std::string> macros;
        std::vector<int> keys;
        std::vector<int> chosen;
        int hover;    // the function menu's highlighted entry after the keys, if it is open
        int subItem;  // the open submenu's highlighted item; 0: no submenu shown
        bool escapeClosed;
    };
    // With nothing highlighted, Down starts at entry 1 and Up at entry 10, so four Ups reach entry
    // 7. Entering a submenu highlights its item 1: Right and Down there reach item 2, code 12.
    // With two macros, Up from item 1 wraps to item 2, code 42. After Left the highlight is back
    // on entry 10, so Down wraps to entry 1 and Return gives code 1.
    const Case cases[] = {
        {"Down twice and Return choose entry 2", {}, {D, D, Ret}, {2}, 0, 0, false},
        {"Up wraps to entry 10, Return opens its submenu", {}, {U, Ret}, {}, 10, 1, false},
        {"Return in the submenu chooses Copy", {}, {U, Ret, Ret}, {31}, 0, 0, false},
        {"Right opens entry 7, Down, Return", {}, {U, U, U, U, R, D, Ret}, {12}, 0, 0, false},
        {"Up wraps inside the macro submenu",
         {"Alpha", "Beta"},
         {U, U, R, U, Ret},
         {42},
         0,
         0,
         false},
        {"Left shuts the submenu, Down goes on from its entry",
         {},
         {U, R, L, D, Ret},
         {1},
         0,
         0,
         false},
        {"Escape shuts only the submenu", {}, {U, R, Esc}, {}, 10, 0, false},
        {"Escape at the top closes", {}, {D, Esc}, {}, 1, 0, true},
        {"a highlighted category keeps its submenu shut", {}, {U, U}, {}, 9, 0, false},
        {"the empty macro submenu is not entered", {}, {U, U, R, Ret, L}, {}, 9, 0, false},
        {"Left and Right on a direct entry do nothing", {}, {D, R, L}, {}, 1, 0, false},
    };
    const QImage over = Picture(kFunctionMenuPictures.over);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen_.clear();
        config_.SetFactoryValues();
        QPointer<CMenuDlg> menu = Open(4, MenuContext{c.macros});
        bool escapeClosed = false;
        for (const int key : c.keys) {
            // A choice destroys the menu, so a key sent after one would go through a null pointer.
            // Choosing keys therefore come last in their case.
            ASSERT_FALSE(menu.isNull());
            // Overwritten by each key, so what remains is the outcome of the last one. KeyPress
            // merely reports CloseMenu: the menu still exists afterwards, as the checks below
            // require, and closing it is the caller's part.
            escapeClosed = menu->KeyPress(key) == CMenuDlg::KeyOutcome::CloseMenu;
            Settle();
        }
        EXPECT_EQ(chosen_, c.chosen);
        EXPECT_EQ(escapeClosed, c.escapeClosed);
        // After a choice there is no menu left to look at, so the checks on the highlight apply to
        // the other cases.
        if (!c.chosen.empty()) {
            EXPECT_EQ(config_.buttonFunction[3], c.chosen.back());
            EXPECT_TRUE(WaitFor([&] { return menu.isNull(); }));
            continue;
        }
        ASSERT_FALSE(menu.isNull());
        EXPECT_EQ(menu->hoveredEntry(), c.hover);
        // The highlight looks like the hover.
        const QPoint row = Left(menu->EntryRect(c.hover));
        const QImage frame = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // This holds with a submenu open too: entry 10 keeps the hover picture while the highlight
        // inside the submenu is on item 1.
        EXPECT_TRUE(Same(frame.pixel(row), over.pixel(row)));
        // The empty macro submenu may exist while hidden, and counts as not shown.
        const bool subShown = menu->subMenu() != nullptr && menu->subMenu()->isVisible();
        EXPECT_EQ(subShown, c.subItem != 0);
        if (subShown) {
            EXPECT_EQ(menu->subMenu()->hoveredItem(), c.subItem);
        }
        delete menu;
    }
}

// Runs the warning modally while drive works it from inside the modal loop.
int RunWarning(WarningDlg& dialog, QPoint anchor, const std::function<void()>& drive) {
    // The timer fires once the dialog's modal loop runs, so it has to be set before Run, which
    // does not return until the dialog is closed. With the dialog as context, the pending timers
    // are dropped when it is destroyed.
    QTimer::singleShot(0, &dialog, drive);
    // The result -1 matches neither answer, so a dialog that had to be closed by the guard fails
    // its case instead of hanging the program.
    QTimer::singleShot(kModalGuardMs, &dialog, [&dialog] { dialog.done(-1); });
    return dialog.Run(anchor);
}

TEST_F(MenuTest, WarningAnswersOkAndCancelOnlyFromItsButtonsAndEscape) {
    // One dialog serves all the cases, so anything a run leaves behind, such as a highlight, would
    // show up in the next one.
    WarningDlg dialog(owner_.get(), layout_, pictures_, font_);
    // The warning's regions are, in order, OK, Cancel and the message; the labels compared in the
    // accessibility test follow the same order.
    const QPoint ok = Centre(layout_.warningRegions[0]);
    const QPoint cancel = Centre(layout_.warningRegions[1]);
    const QPoint message = Centre(layout_.warningRegions[2]);
    const QImage over = Picture(kWarningOverPicture);
    // What a drive saw inside the dialog before answering it.
    bool observed = false;
    const auto staysOpenThenEscape = [&](const std::function<void()>& action) {
        // The action is captured by value, because the returned lambda runs long after the
        // parameter has gone. The dialog and the flag are captured by reference and outlive every
        // run.
        return [&, action] {
            action();
            // Escape gives the same result as Cancel, so the result alone could not tell whether
            // the action had already closed the dialog; this flag does.
            observed = dialog.isVisible();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        };
    };
    const auto okWithHoverLook = [&] {
        // No button is highlighted when the dialog opens, whatever ended the last one.
        observed = dialog.hover() == kNoRegion;
        Hover(&dialog, ok);
        const QPoint p(ok.x(), layout_.warningRegions[0].y + 2);  // above the label
        const QImage frame = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Combined with the earlier value, so a highlight left over when the dialog opened still
        // fails the case after a correct hover.
        observed = observed && dialog.hover() == kWarningOk && Same(frame.pixel(p), over.pixel(p));
        Click(&dialog, ok);
    };
    struct Case {
        const char* name;
        std::function<void()> drive;
        int result;
    };
    const Case cases[] = {
        {"OK", okWithHoverLook, kWarningOk},
        {"Cancel",
         [&] {
             // There is nothing to look at in this case; the flag just records that the drive ran,
             // and the result decides.
             observed = true;
             Click(&dialog, cancel);
         },
         kWarningCancel},
        {"Escape",
         [&] {
             observed = true;
             QTest::keyClick(&dialog, Qt::Key_Escape);
         },
         kWarningCancel},
        {"Enter does nothing",
         staysOpenThenEscape([&] { QTest::keyClick(&dialog, Qt::Key_Return); }), kWarningCancel},
        {"the message does nothing", staysOpenThenEscape([&] { Click(&dialog, message); }),
         kWarningCancel},
        {"outside the buttons does nothing", staysOpenThenEscape([&] {
             Click(&dialog, {2, 2});
         }),
         kWarningCancel},
        {"OK after an earlier OK", okWithHoverLook, kWarningOk},
        {"Tab highlights OK, Return clicks it",
         [&] {
             // The first Tab goes from no highlight to OK. Return then works because a button is
             // highlighted, whereas the earlier case presses it with none and the dialog stays
             // open.
             QTest::keyClick(&dialog, Qt::Key_Tab);
             const QPoint p(ok.x(), layout_.warningRegions[0].y + 2);
             const QImage frame = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
             observed = dialog.hover() == kWarningOk && Same(frame.pixel(p), over.pixel(p));
             QTest::keyClick(&dialog, Qt::Key_Return);
         },
         kWarningOk},
        {"Shift+Tab twice reaches Cancel, Space clicks it",
         [&] {
             QTest::keyClick(&dialog, Qt::Key_Backtab);
             QTest::keyClick(&dialog, Qt::Key_Backtab);
             // Checks where the second step back ends. The keyboard highlight and the pointer's
             // hover share one state, which hover() returns.
             observed = dialog.hover() == kWarningCancel;
             QTest::keyClick(&dialog, Qt::Key_Space);
         },
         kWarningCancel},
        {"an arrow highlights OK, Enter clicks it",
         [&] {
             QTest::keyClick(&dialog, Qt::Key_Right);
             observed = dialog.hover() == kWarningOk;
             // Qt reports the keypad's Enter and the main Return as different keys, so both have a
             // case of their own.
             QTest::keyClick(&dialog, Qt::Key_Enter);
         },
         kWarningOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so a drive that did not run, or stopped early, cannot pass on the
        // value of the case before.
        observed = false;
        EXPECT_EQ(RunWarning(dialog, Anchor(), c.drive), c.result);
        EXPECT_TRUE(observed);
    }
    // Read after the last run: the position outlasts the closing. The size comes from the mask
    // picture, as the dialog's outline does.
    EXPECT_EQ(dialog.mapToGlobal(QPoint(0, 0)), Anchor());
    EXPECT_EQ(dialog.size(), Picture(kWarningMaskPicture).size());
    EXPECT_FALSE(dialog.mask().isEmpty());
}

// Screen readers see each row and button with its text, role and state.
TEST_F(MenuTest, MenusAndTheWarningExposeTheirItems) {
    QPointer<CMenuDlg> menu = Open(2, MenuContext{{"Alpha"}});
    // Qt keeps the interface in its own cache, so it is not deleted here. It must not be used once
    // the menu is gone.
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(menu.data());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->role(), QAccessible::PopupMenu);
    EXPECT_EQ(popup->text(QAccessible::Name), QStringLiteral("Functions of button 2"));
    ASSERT_EQ(popup->childCount(), kMenuEntries);
    // Two Downs highlight entry 2, which is child 1, because entries count from 1 and children
    // from 0. This is the child expected to be focused in the loop.
    menu->KeyPress(Qt::Key_Down);
    menu->KeyPress(Qt::Key_Down);
    Settle();
    for (int i = 0; i < kMenuEntries; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* item = popup->child(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(popup->indexOfChild(item), i);
        EXPECT_EQ(item->role(), QAccessible::MenuItem);
        // The layout's names may carry padding for the drawn menu; a screen reader gets them
        // trimmed.
        EXPECT_EQ(
            item->text(QAccessible::Name),
            QString::fromStdString(layout_.functionNames[static_cast<std::size_t>(i)]).trimmed());
        EXPECT_EQ(item->state().focused, i == 1);
        // Child i is entry i + 1, so the children from index kLastDirectEntry on are the
        // categories that open a submenu.
        EXPECT_EQ(item->state().hasPopup, i >= kLastDirectEntry);
        // Accessible rectangles are in screen coordinates, so the row's corner is mapped while its
        // size is taken as it is.
        EXPECT_EQ(item->rect(), QRect(menu->mapToGlobal(menu->EntryRect(i + 1).topLeft()),
                                      menu->EntryRect(i + 1).size()));
    }
    // The macro submenu lists the stored macros.
    for (int i = 0; i < 7; ++i)
        menu->KeyPress(Qt::Key_Down);
    // Seven more Downs lead from entry 2 to entry 9, the macro category, and Right enters its
    // submenu at the first item.
    menu->KeyPress(Qt::Key_Right);
    Settle();
    ASSERT_NE(menu->subMenu(), nullptr);
    QAccessibleInterface* sub = QAccessible::queryAccessibleInterface(menu->subMenu());
    EXPECT_EQ(sub->text(QAccessible::Name), QString::fromStdString(menu->labels()[8]).trimmed());
    // Without this check, two empty names would count as equal above.
    EXPECT_FALSE(sub->text(QAccessible::Name).isEmpty());
    ASSERT_EQ(sub->childCount(), 1);
    EXPECT_EQ(sub->child(0)->text(QAccessible::Name), QStringLiteral("Alpha"));
    EXPECT_TRUE(sub->child(0)->state().focused);
    delete menu;

    WarningDlg dialog(owner_.get(), layout_, pictures_, font_);
    // Collected inside the modal loop, while the dialog is shown, and compared after it has
    // closed. If the drive did not run, the list stays empty and the comparison fails.
    QStringList seen;
    RunWarning(dialog, Anchor(), [&] {
        QTest::keyClick(&dialog, Qt::Key_Tab);
        QAccessibleInterface* warning = QAccessible::queryAccessibleInterface(&dialog);
        for (int i = 0; i < warning->childCount(); ++i) {
            QAccessibleInterface* child = warning->child(i);
            // One line per child: role number, name, and 1 or 0 for focus. Tab has highlighted OK,
            // so the first button is the one that ends in 1.
            seen << QStringLiteral("%1 %2 %3")
                        .arg(child->role())
                        .arg(child->text(QAccessible::Name))
                        .arg(child->state().focused);
        }
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    const auto label = [&](std::size_t k) {
        return QString::fromStdString(layout_.warningLabels[k]).trimmed();
    };
    EXPECT_EQ(seen,
              QStringList({QStringLiteral("%1 %2 1").arg(QAccessible::Button).arg(label(0)),
                           QStringLiteral("%1 %2 0").arg(QAccessible::Button).arg(label(1)),
                           QStringLiteral("%1 %2 0").arg(QAccessible::StaticText).arg(label(2))}));
}

TEST_F(MenuTest, OpeningAfterTheWarningFollowsItsAnswer) {
    // The anchor is the button's lower left corner: x = 30 and y = 50 + 20 = 70. The warning and
    // the menu are both expected there.
    const SkinRegion button{30, 50, 80, 20};
    const QPoint anchor = owner_->mapToGlobal(QPoint(30, 70));
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        QPoint warningAt;
        // Queued before the call, because OpenFunctionMenu does not return while its warning is
        // open. The answer has to come from inside that modal loop, where the warning is the
        // active modal widget.
        QTimer::singleShot(0, owner_.get(), [&] {
            auto* warning = qobject_cast<WarningDlg*>(QApplication::activeModalWidget());
            // If no warning is open, warningAt keeps its default (0, 0) and the comparison with
            // the anchor fails.
            if (warning == nullptr)
                return;
            warningAt = warning->mapToGlobal(QPoint(0, 0));
            QTimer::singleShot(kModalGuardMs, warning, [warning] { warning->done(-1); });
            Click(warning, Centre(layout_.warningRegions[accept ? 0 : 1]));
        });
        QPointer<CMenuDlg> menu =
            OpenFunctionMenu(owner_.get(), layout_, pictures_, font_, 1, true, button, {});
        EXPECT_EQ(warningAt, anchor);
        // Cancel gives a null menu, so a caller must check the result before using it.
        EXPECT_EQ(menu != nullptr, accept);
        if (menu != nullptr) {
            EXPECT_TRUE(menu->isVisible());
            EXPECT_EQ(menu->mapToGlobal(QPoint(0, 0)), anchor);
            delete menu;
        }
    }
    // No warning needed: the menu opens at once.
    QPointer<CMenuDlg> menu =
        OpenFunctionMenu(owner_.get(), layout_, pictures_, font_, 2, false, button, {});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->slot(), 2);
    delete menu;
}

// One menu item as shown: its depth in the tree, text and identifier.
struct Item {
    // The depth keeps the tree's shape in a flat list: two menus with the same texts nested
    // differently compare unequal.
    int depth;
    QString text;
    int id;
    friend bool operator==(const Item&, const Item&) = default;
};

void Flatten(const QMenu& menu, int depth, std::vector<Item>& out) {
    // Depth first, with an item ahead of its own submenu, so the expected lists below read like
    // the menu unfolded from top to bottom.
    for (QAction* action : menu.actions()) {
        out.push_back({depth, action->text(), CommandIdOf(action)});
        if (action->menu() != nullptr)
            Flatten(*action->menu(), depth + 1, out);
    }
}

std::vector<Item> Flatten(const QMenu& menu) {
    std::vector<Item> out;
    Flatten(menu, 0, out);
    return out;
}

TEST(PlxMenus, TextsAndIdentifiersInBothLanguages) {
    struct Case {
        const char* name;
        std::unique_ptr<QMenu> menu;
        QString title;
        std::vector<Item> items;
    };
    // Texts are compared exactly, trailing spaces included. The items that open a submenu carry
    // -1, and the commands run in pairs of down and up: 32802 to 32807 for the first insert menu,
    // 32809 to 32814 for the second, leaving out 32808.
    const std::vector<Item> english = {
        {0, "Add Forward", -1}, {1, "Left Button", -1},  {2, "Down ", 32802},
        {2, "Up", 32803},       {1, "Right Button", -1}, {2, "Down", 32804},
        {2, "Up", 32805},       {1, "Mid Button", -1},   {2, "Down", 32806},
        {2, "Up", 32807},       {0, "Add Backward", -1}, {1, "Left Button", -1},
        {2, "Down ", 32809},    {2, "Up", 32810},        {1, "Right Button", -1},
        {2, "Down", 32811},     {2, "Up", 32812},        {1, "Mid Button", -1},
        {2, "Down", 32813},     {2, "Up", 32814},        {0, "Modify Delay", 32780},
        {0, "Delete", 32781}};
    // The second Chinese insert menu pads its texts differently from the first.
    const std::vector<Item> chinese = {
        {0, "项前插入    ", -1}, {1, "左键    ", -1}, {2, "向下    ", 32802},
        {2, "向上", 32803},      {1, "右键", -1},     {2, "向下    ", 32804},
        {2, "向上", 32805},      {1, "中键", -1},     {2, "向下    ", 32806},
        {2, "向上", 32807},      {0, "项后插入", -1}, {1, "左键   ", -1},
        {2, "向下  ", 32809},    {2, "向上", 32810},  {1, "右键   ", -1},
        {2, "向下   ", 32811},   {2, "向上", 32812},  {1, "中键   ", -1},
        {2, "向下   ", 32813},   {2, "向上", 32814},  {0, "修改延迟", 32780},
        {0, "删除", 32781}};
    Case cases[] = {
        {"tray, English",
         MakeTrayMenu(Language::English),
         "Menu_Tray",
         {{0, "Show Window", 32801},
          {0, "Exit Driver", 32800},
          {0, "", 0},
          {0, "Application profiles…", 32900}}},
        {"tray, Chinese",
         MakeTrayMenu(Language::Chinese),
         "托盘菜单",
         {{0, "显示窗口   ", 32801},
          {0, "关闭驱动", 32800},
          {0, "", 0},
          {0, "应用程序配置…", 32900}}},
        {"event list, English", MakeEventListMenu(Language::English), "MENU_CN", english},
        {"event list, Chinese", MakeEventListMenu(Language::Chinese), "插入菜单", chinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.menu, nullptr);
        EXPECT_EQ(c.menu->title(), c.title);
        EXPECT_EQ(Flatten(*c.menu), c.items);
    }
}

TEST(PlxMenus, IdentifiersLeadToTheirCommands) {
    // Every leaf of the event list menus: insert menu i, button b, down or up.
    for (Language language : {Language::English, Language::Chinese}) {
        const std::unique_ptr<QMenu> menu = MakeEventListMenu(language);
        const QList<QAction*> top = menu->actions();
        // The fixed indices up to 3 below depend on this check.
        ASSERT_GE(top.size(), 4);
        for (int i = 0; i < 2; ++i) {
            const QList<QAction*> buttons = top[i]->menu()->actions();
            for (int b = 0; b < 3; ++b) {
                const QList<QAction*> leaves = buttons[b]->menu()->actions();
                for (int k = 0; k < 2; ++k) {
                    // The mouse keys have consecutive codes from kLeftMouseKey, in the order of
                    // the submenus, so b is the offset. For i = 1, b = 2 and k = 1 this expects
                    // the third button's release, inserted after.
                    const EventListMenuCommand expected{
                        i == 0 ? EventListEditKind::InsertBefore : EventListEditKind::InsertAfter,
                        static_cast<std::uint8_t>(kLeftMouseKey + b),
                        k == 0 ? kActionPress : kActionRelease};
                    EXPECT_EQ(EventListMenuCommandOf(CommandIdOf(leaves[k])), expected)
                        << leaves[k]->text().toStdString();
                }
            }
        }
        EXPECT_EQ(EventListMenuCommandOf(CommandIdOf(top[2]))->kind,
                  EventListEditKind::ModifyDelay);
        EXPECT_EQ(EventListMenuCommandOf(CommandIdOf(top[3]))->kind, EventListEditKind::Delete);
        const std::unique_ptr<QMenu> tray = MakeTrayMenu(language);
        EXPECT_EQ(TrayCommandOf(CommandIdOf(tray->actions()[0])), TrayCommand::ShowWindow);
        EXPECT_EQ(TrayCommandOf(CommandIdOf(tray->actions()[1])), TrayCommand::ExitDriver);
        // Index 3, since the separator takes index 2.
        EXPECT_EQ(TrayCommandOf(CommandIdOf(tray->actions()[3])), TrayCommand::AppProfiles);
    }
    // Both lookups turn down an identifier of the other menu, so a foreign command ends in no
    // action: an empty optional here, None for the tray.
    EXPECT_EQ(EventListMenuCommandOf(kCmdTrayShowWindow), std::nullopt);
    EXPECT_EQ(TrayCommandOf(kCmdDelete), TrayCommand::None);
}

TEST(PlxMenus, TheTrayIconDispatchesItsMenuByIdentifier) {
    for (Language language : {Language::English, Language::Chinese}) {
        CTrayIcon tray;
        bool shown = false;
        bool exited = false;
        QObject::connect(&tray, &CTrayIcon::showRequested, [&] { shown = true; });
        QObject::connect(&tray, &CTrayIcon::exitRequested, [&] { exited = true; });
        tray.Add(QStringLiteral("tip"), language);
        // This menu is a temporary made just for its title and is destroyed at the end of the
        // statement, so the search below cannot find it in place of the icon's own.
        const QString title = MakeTrayMenu(language)->title();
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* candidate = qobject_cast<CPlxMenu*>(w);
            // The title and the missing parent pick out the icon's menu among all the top-level
            // widgets of the program.
            if (candidate != nullptr && candidate->title() == title &&
                candidate->parent() == nullptr)
                menu = candidate;
        }
        ASSERT_NE(menu, nullptr);
        // trigger emits its signals before it returns, so the flags can be checked without
        // processing events.
        menu->actions()[0]->trigger();
        EXPECT_TRUE(shown);
        EXPECT_FALSE(exited);
        menu->actions()[1]->trigger();
        EXPECT_TRUE(exited);
        bool edit = false;
        QObject::connect(&tray, &CTrayIcon::appProfilesRequested, [&] { edit = true; });
        menu->actions()[3]->trigger();
        EXPECT_TRUE(edit);
        tray.Remove();
    }
}

TEST(PlxMenus, ItemSizesAndColours) {
    for (Language language : {Language::English, Language::Chinese}) {
        std::unique_ptr<QMenu> menu = MakeTrayMenu(language);
        // popup returns at once, unlike exec, so the test can go on and wait for the menu to
        // appear.
        menu->popup(QPoint(10, 10));
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
        QAction* first = menu->actions()[0];
        QAction* second = menu->actions()[1];
        const QRect r1 = menu->actionGeometry(first);
        const QRect r2 = menu->actionGeometry(second);
        // Every text fits its item, measured in the menu's own font.
        const QFontMetrics metrics(menu->font());
        for (QAction* a : menu->actions()) {
            EXPECT_GE(menu->actionGeometry(a).width(),
                      metrics.horizontalAdvance(a->text()) + kPlxTextIndent)
                << a->text().toStdString();
        }
        // At least 20 pixels, more for a tall font: a font height of 15 gives max(20, 19) = 20,
        // one of 18 gives 22.
        EXPECT_EQ(r1.height(), std::max(20, metrics.height() + 4));
        // The texts differ in length, yet the items are equally large: the widest one sets the
        // width.
        EXPECT_EQ(r2.size(), r1.size());

        // The first item is highlighted and the second stays at rest, so a single picture shows
        // both looks.
        menu->setActiveAction(first);
        Settle();
        const QImage image = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The skin's submenu rows: the row's top line, then its body, at rest
        // and highlighted (the hover row's mark at its left), the items right
        // inside the menu's outline.
        const PlxMenuLook& look = PlxMenuStyle::Instance()->look();
        // Allows 16 per channel, looser than Same, which limits the sum of all three channels.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16 &&
                   std::abs(a.blue() - b.blue()) <= 16;
        };
        const QColor restBody = look.rest.pixelColor(10, look.rest.height() / 2);
        const QColor hoverBody = look.hover.pixelColor(10, look.hover.height() / 2);
        EXPECT_TRUE(near(image.pixelColor(r2.left() + 10, r2.center().y()), restBody));
        EXPECT_TRUE(near(image.pixelColor(r1.left() + 10, r1.center().y()), hoverBody));
        EXPECT_TRUE(near(image.pixelColor(r2.left() + 10, r2.top()), look.rest.pixelColor(10, 0)));
        EXPECT_TRUE(near(image.pixelColor(r1.left() + 2, r1.center().y()),
                         look.hover.pixelColor(2, look.hover.height() / 2)));
        // Column 0 is the menu's outline, one pixel wide, so the items begin at x = 1.
        EXPECT_EQ(image.pixelColor(0, r1.center().y()), look.frame);
        EXPECT_EQ(r1.left(), 1);
        menu->close();
    }
}

// The look comes from the skin's submenu pictures; without them, the same
// rows in plain colours.
TEST(PlxMenus, TheLookIsTheSkinSubmenus) {
    const QString skins = QString::fromStdString(kSkins.string());
    const QImage normal(skins + "/advanced menu_normal.jpg");
    const QImage over(skins + "/advanced menu_over.jpg");
    ASSERT_FALSE(normal.isNull());
    // The picture stacks rows of equal height; the look is cut from the one at index 1, which
    // starts at y = row.
    const int row = normal.height() / kSubMenuPictureRows;
    const PlxMenuLook look = PlxMenuLookOf(normal, over);
    // The picture has a one-pixel outline on its left and right, which the row leaves out: hence
    // width - 2, and x = 20 in the look is x = 21 in the picture.
    EXPECT_EQ(look.rest.size(), QSize(normal.width() - 2, row));
    EXPECT_EQ(look.rest.pixelColor(20, 5), normal.pixelColor(21, row + 5));
    EXPECT_EQ(look.hover.pixelColor(2, 5), over.pixelColor(3, row + 5));
    // The line colour is the top line of the row at index 1, and the frame colour is the top line
    // of the whole picture.
    EXPECT_EQ(look.line, normal.pixelColor(normal.width() / 2, row));
    EXPECT_EQ(look.frame, normal.pixelColor(normal.width() / 2, 0));
    EXPECT_EQ(look.text, QColor(Qt::white));
    EXPECT_EQ(look.hoverText, QColor(Qt::red));

    const PlxMenuLook plain = PlxMenuLookOf(QImage(), QImage());
    EXPECT_FALSE(plain.rest.isNull());
    // The fallback must still tell a highlighted row from one at rest.
    EXPECT_NE(plain.rest.pixelColor(10, 10), plain.hover.pixelColor(10, 10));
    EXPECT_EQ(plain.text, look.text);
}

// The window's right-click menu offers the tray menu's way out in the current
// language, in the menus' own look, with About set apart.
TEST(PlxMenus, TheWindowMenuCarriesTheTrayCommandsAndASeparatedAbout) {
    struct Case {
        Language language;
        bool windowShown;
        std::vector<int> ids;
        const char* exitText;
    };
    // Show Window is offered just while the window is hidden; with the window shown the menu
    // starts at Minimize.
    const Case cases[] = {
        {Language::English,
         true,
         {kCmdWindowMinimize, kCmdTrayExitDriver, kSeparatorItemId, kCmdAppProfiles,
          kCmdWindowAbout},
         "Exit Driver"},
        {Language::Chinese,
         true,
         {kCmdWindowMinimize, kCmdTrayExitDriver, kSeparatorItemId, kCmdAppProfiles,
          kCmdWindowAbout},
         "关闭驱动"},
        {Language::English,
         false,
         {kCmdTrayShowWindow, kCmdWindowMinimize, kCmdTrayExitDriver, kSeparatorItemId,
          kCmdAppProfiles, kCmdWindowAbout},
         "Exit Driver"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMenu> menu = MakeWindowMenu(c.language, c.windowShown);
        std::vector<int> ids;
        for (QAction* a : menu->actions()) {
            ids.push_back(CommandIdOf(a));
            if (TrayCommandOf(CommandIdOf(a)) == TrayCommand::ExitDriver) {
                // If the exit item were missing, this check would not run at all; the comparison
                // of the identifiers below covers that.
                EXPECT_EQ(a->text(), QString::fromUtf8(c.exitText));
            }
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(menu->style(), PlxMenuStyle::Instance());
        // The owner-drawn items stay the toolkit's menu items for screen readers.
        QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(menu.get());
        ASSERT_NE(popup, nullptr);
        // Separators count as children too, so child i and action i are the same item.
        ASSERT_EQ(popup->childCount(), static_cast<int>(c.ids.size()));
        for (int i = 0; i < popup->childCount(); ++i) {
            const QAction* action = menu->actions()[i];
            EXPECT_EQ(popup->child(i)->role(),
                      action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem);
            if (!action->isSeparator()) {
                EXPECT_EQ(popup->child(i)->text(QAccessible::Name), action->text());
            }
        }
    }
}

TEST(PlxMenus, SeparatorsAndSubmenuItems) {
    CPlxMenu menu(QStringLiteral("t"));
    QAction* a = menu.AddCommand(QStringLiteral("Show"), 5);
    QAction* separator = menu.AddSeparatorItem();
    CPlxMenu* sub = menu.AddSubMenu(QStringLiteral("More"));
    sub->AddCommand(QStringLiteral("x"), 6);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(WaitFor([&] { return menu.isVisible(); }));
    // The submenu item keeps room for its arrow beside the text.
    const QFontMetrics metrics(menu.font());
    EXPECT_GE(
        menu.actionGeometry(sub->menuAction()).width(),
        metrics.horizontalAdvance(QStringLiteral("More")) + kPlxTextIndent + kPlxArrowReserve);
    EXPECT_GE(menu.actionGeometry(a).width(),
              metrics.horizontalAdvance(QStringLiteral("Show")) + kPlxTextIndent);
    const QRect s = menu.actionGeometry(separator);
    // A separator is a single pixel line, so its top row is all there is to check in the picture.
    EXPECT_EQ(s.height(), 1);
    EXPECT_EQ(CommandIdOf(separator), kSeparatorItemId);
    EXPECT_EQ(CommandIdOf(sub->menuAction()), kSubMenuItemId);

    menu.setActiveAction(sub->menuAction());
    Settle();
    const QImage image = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The separator: one unbroken line across the menu in the rows' line colour.
    const PlxMenuLook& look = PlxMenuStyle::Instance()->look();
    // ASSERT stops at the first wrong pixel and names its x, instead of reporting the whole rest
    // of the line.
    for (int x = s.left(); x <= s.right(); ++x)
        ASSERT_EQ(image.pixelColor(x, s.top()), look.line) << "x " << x;
    // A highlighted submenu item looks like a highlighted command.
    menu.setActiveAction(a);
    // The highlight has moved to the command, so the two pictures show each item once highlighted
    // and once at rest.
    Settle();
    const QImage commandImage = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r = menu.actionGeometry(sub->menuAction());
    const QRect c = menu.actionGeometry(a);
    EXPECT_EQ(image.pixelColor(r.left() + 2, r.center().y()),
              commandImage.pixelColor(c.left() + 2, c.center().y()));
    // The same place in both pictures must differ; otherwise the equality above would also hold if
    // no item had been highlighted at all.
    EXPECT_NE(image.pixelColor(r.left() + 2, r.center().y()),
              commandImage.pixelColor(r.left() + 2, r.center().y()));
    menu.close();
}

}  // namespace
}  // namespace pelorix
