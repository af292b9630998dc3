// The macro page's controls under Qt's offscreen platform, on a plain window:
// the page commands, recording from synthesised key events, the event list's
// context menu and in-place pause edit, and macro import and export, checked
// against the macro table and the files.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions/driver_state.h"
#include "app/window/key_event_vk.h"
#include "app/window/macro_page.h"
#include "app/window/plx_menu.h"
#include "macros/event_lines.h"
#include "macros/macro_file.h"
#include "macros/macro_page_support.h"
#include "modal_answer.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::AnswerMessageBox;
using test::EventsOf;
using test::SlotOf;
using test::TableOf;
using test::WhileRunning;

// Shorthands that keep the step tables below readable. A step is written as key code, action,
// pause in milliseconds, so {65, P, 120} is key 65 going down and 120 ms passing before the next
// step.
constexpr std::uint8_t P = kActionPress;
constexpr std::uint8_t R = kActionRelease;

// Builds both halves of a control's rectangle from one region, so the edges cannot disagree with
// the size given in a test.
SkinControlRect ControlRect(int x, int y, int width, int height) {
    const SkinRegion region{x, y, width, height};
    return SkinControlRect{region, EdgesOf(region)};
}

// Copies the texts top to bottom, so the result is a snapshot: the list can be refilled or emptied
// afterwards without changing it.
std::vector<std::string> Lines(const QListWidget* list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i)
        lines.push_back(list->item(i)->text().toStdString());
    return lines;
}

// Searches depth first and returns the first match, or null. An entry that opens a submenu is only
// descended into, so its own id is not compared; the ids the tests use may therefore sit at any
// depth of the context menu.
QAction* FindCommand(QMenu* menu, int id) {
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) {
            if (QAction* found = FindCommand(action->menu(), id))
                return found;
        } else if (CommandIdOf(action) == id) {
            return action;
        }
    }
    return nullptr;
}

// Whether `action` opened a popup menu; if so, command `id` of it is chosen
// (0: the menu is closed without a choice).
bool ChooseFromMenu(int id, const std::function<void()>& action) {
    // Starts as true so that the check at the end fails only when a menu did open and lacked the
    // command. With no menu, or with id 0, the caller judges by the return value alone.
    bool found = true;
    // The menu blocks inside the action until it closes, so the lambda has to run while the action
    // is still under way. Returning false means that no popup is there yet.
    const bool opened = WhileRunning(action, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return false;
        if (id != 0) {
            // The id may belong to a submenu that has not been opened. Triggering its action
            // directly spares the test from steering the mouse through the levels.
            QAction* command = FindCommand(menu, id);
            found = command != nullptr;
            if (command != nullptr)
                command->trigger();
        }
        // Triggering an action from code does not close the menu it belongs to. Each pass closes
        // the popup that is active now, submenus before their parents, until none is left and the
        // blocked action can return.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        return true;
    });
    EXPECT_TRUE(found) << "no command " << id << " in the menu";
    return opened;
}

// Each test gets a fresh window, state and scratch folder. The constructor makes the page object
// but not its controls; a test creates those through Enter() or by calling Create() itself, after
// it has put the macros into the state.
class MacroPageTest : public ::testing::Test {
  protected:
    MacroPageTest() {
        window.resize(640, 400);
        // The four rectangles do not overlap and fit the 640 by 400 window, so a click aimed at
        // one control cannot land on another.
        layout.repeatCountEditRect = ControlRect(20, 10, 60, 20);
        layout.macroNameEditRect = ControlRect(100, 10, 150, 20);
        layout.macroListRect = ControlRect(20, 40, 150, 300);
        layout.eventListRect = ControlRect(200, 40, 200, 300);
        state.language = Language::English;
        ui.page = Page::Advanced;
        font.setFamily(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(14);
        // The scratch folder serves as the program folder: the page saves its Macro_EN.dat and
        // Macro_CN.dat there, and the import dialog starts there.
        page = std::make_unique<MacroPage>(&window, state, ui, layout, dir.path().string());
        page->SetFont(font);
        // Replaces the real clock by a member that the tests set by hand, which makes recorded
        // pauses exact numbers instead of measured ones.
        page->SetTimeOfDaySource([this] { return now; });
        window.show();
        // Mouse clicks, grabs and popups need a window that is really up. EXPECT is used because
        // the ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
    }

    // The order matters: the table must be in the state before the list is refilled from it, and
    // the controls must exist before there is a list to fill.
    void Enter(const MacroTable& table) {
        state.macros = table;
        page->Create();
        page->RefillMacroList();
    }

    // Returns a reference into the live table, not a copy. A test that compares before and after
    // has to copy the slot first. The index is not checked against macroCount.
    const MacroSlot& Slot(int k) const { return state.macros.slots[static_cast<std::size_t>(k)]; }

    // Replaces the text of a box as typed by the user.
    static void Type(QLineEdit* box, const QString& text) {
        // Goes through real key events rather than setText(), so whatever the box does on typing
        // happens here too. Selecting all and pressing Delete first means the old text is gone
        // even when the new text is empty.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }

    // The event goes to the viewport because that is the widget of an item view that receives the
    // mouse, and visualItemRect() is in its coordinates. The list is not scrolled, so the line
    // must already be in view.
    void RightClick(int line) {
        CEditableListBox* list = page->eventList();
        QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                          list->visualItemRect(list->item(line)).center());
    }

    // Compares the widget with the lines built directly from the slot. The expected text is always
    // English, so this holds only for a list that was filled while the state's language was
    // English.
    void ExpectEventListShows(int macro) {
        EXPECT_EQ(Lines(page->eventList()), BuildEventLines(Slot(macro), Language::English).lines);
    }

    // Members are destroyed in reverse order. The page is declared last and so goes first, while
    // the window that holds its controls, the state it works on and the clock its time source
    // reads still exist.
    test::ScratchDir dir;
    QWidget window;
    DriverState state;
    UiState ui;
    SkinLayout layout;
    QFont font;
    // The time in milliseconds that the page sees. It moves only when a test sets it.
    int now = 0;
    std::unique_ptr<MacroPage> page;
};

// Three macros, of which only Run is spelled out: four steps with four different pauses, so a
// mixed-up step or pause shows in a comparison. Its repeat is on with count 7, unlike the others.
// Tests that change the table work on a copy.
const MacroTable kThreeMacros = [] {
    MacroTable table = TableOf({"Go", "Run", "Jump"});
    table.slots[1] = SlotOf("Run", {{65, P, 120}, {65, R, 30}, {66, P, 40}, {66, R, 50}});
    table.slots[1].repeatOn = 1;
    table.slots[1].repeatCount = 7;
    // Deliberately out of range for three macros. Refilling the list has to bring it to the last
    // valid index, 2; tests that need another macro set this field before Enter().
    table.currentMacro = 5;
    return table;
}();

// Follows the controls through a whole life: created, given a new font, destroyed, then created
// again with another macro selected.
TEST_F(MacroPageTest, ControlsAreCreatedAndDestroyedWithThePage) {
    Enter(kThreeMacros);
    std::vector<std::string> order;
    // Only direct children are listed, since the lists have inner widgets of their own such as
    // viewports and scroll bars. The order of the names is the order of creation, which Qt also
    // takes as the default order for the Tab key.
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        order.push_back(child->objectName().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"repeatCountBox", "macroNameBox", "macroList",
                                               "eventList"}));
    struct Case {
        QWidget* control;
        int id;
        SkinControlRect rect;
    } cases[] = {
        {page->repeatCountBox(), kRepeatCountBoxId, layout.repeatCountEditRect},
        {page->macroNameBox(), kMacroNameBoxId, layout.macroNameEditRect},
        {page->macroList(), kMacroListId, layout.macroListRect},
        {page->eventList(), kEventListId, layout.eventListRect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.control->property("controlId").toInt(), c.id);
        EXPECT_EQ(c.control->geometry(), QRect(c.rect.region.x, c.rect.region.y,
                                               c.rect.region.width, c.rect.region.height));
        EXPECT_EQ(c.control->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::black));
        EXPECT_EQ(c.control->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::white));
        EXPECT_EQ(c.control->font(), font);
        EXPECT_TRUE(c.control->isVisible());
    }

    // currentMacro 5 of three macros selects the last, and the page shows it.
    EXPECT_EQ(Lines(page->macroList()), (std::vector<std::string>{"Go", "Run", "Jump"}));
    EXPECT_EQ(page->macroList()->currentRow(), 2);
    EXPECT_EQ(state.macros.currentMacro, 2);
    EXPECT_EQ(page->macroNameBox()->text(), "Jump");
    ExpectEventListShows(2);
    EXPECT_EQ(page->pressCount(), 1);
    EXPECT_EQ(page->releaseCount(), 1);

    // A font set while the controls exist must reach them at once, not only at the next Create().
    QFont other = font;
    other.setPixelSize(12);
    page->SetFont(other);
    EXPECT_EQ(page->eventList()->font(), other);

    page->Destroy();
    EXPECT_FALSE(page->created());
    EXPECT_TRUE(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
    page->ApplyRepeatCountAndSave();  // no controls: nothing to read, nothing saved
    EXPECT_FALSE(std::filesystem::exists(dir / "Macro_EN.dat"));

    // Changed while there are no controls. The second Create() and refill must take the selection
    // from the state and not from anything remembered from the first round.
    state.macros.currentMacro = 1;
    page->Create();
    page->RefillMacroList();
    EXPECT_EQ(page->macroList()->currentRow(), 1);
    ExpectEventListShows(1);
    EXPECT_EQ(page->repeatCountBox()->text(), "7");
    EXPECT_TRUE(page->repeatCountBox()->isEnabled());
}

TEST_F(MacroPageTest, AfterStartUpTheLastStepIsSelected) {
    MacroTable table = kThreeMacros;
    table.currentMacro = 1;
    state.macros = table;
    page->OnMacrosLoaded();
    page->Create();
    page->RefillMacroList();
    EXPECT_EQ(page->eventList()->currentRow(), 6);
    EXPECT_EQ(page->eventListState().selectedLine, 6);
}

// The lists in the skin's colours, with lines tall enough for descenders.
TEST_F(MacroPageTest, ListsAreDrawnInTheSkinsColours) {
    // Run is chosen so that the list begins with seven lines of real steps and pauses; the filler
    // lines come after them.
    MacroTable table = kThreeMacros;
    table.currentMacro = 1;
    Enter(table);
    CEditableListBox* list = page->eventList();
    for (int i = 0; i < 40; ++i)
        list->addItem(QStringLiteral("Left_Key"));  // enough to scroll
    list->setCurrentRow(2);
    // Lets the layout, the scroll bar range and the repaint settle before the picture is taken.
    QApplication::processEvents();
    const QImage image = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect selected = list->visualItemRect(list->item(2));
    EXPECT_GE(selected.height(), QFontMetrics(list->font()).lineSpacing() + 3);
    // Sampled 20 pixels in from the right edge at half height, where these short texts do not
    // reach, so the pixel shows the background and not a letter.
    EXPECT_EQ(QColor(image.pixel(selected.right() - 20, selected.center().y())), kListAccent);
    const QRect idle = list->visualItemRect(list->item(3));
    EXPECT_EQ(QColor(image.pixel(idle.right() - 20, idle.center().y())), QColor(Qt::black));
    // The scroll bar: an orange thumb at the top of a dark track.
    const QScrollBar* bar = list->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // The picture was grabbed from the list, so the scroll bar's own coordinates have to be mapped
    // to the list before a pixel is looked up.
    const QPoint barAt = bar->mapTo(list, QPoint(bar->width() / 2, 0));
    // The list is still scrolled to the top, so the thumb covers the upper end of the bar and bare
    // track is left at the lower end.
    EXPECT_EQ(QColor(image.pixel(barAt.x(), barAt.y() + 5)), kListAccent);
    EXPECT_EQ(QColor(image.pixel(barAt.x(), barAt.y() + bar->height() - 3)), kListTrack);
}

TEST_F(MacroPageTest, ClickingAMacroShowsIt) {
    Enter(kThreeMacros);
    // The click has to update everything that depends on the selection: the state's index, the
    // name, the step list, the counts and the repeat box with Run's count of 7.
    QListWidget* list = page->macroList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(state.macros.currentMacro, 1);
    EXPECT_EQ(page->macroNameBox()->text(), "Run");
    ExpectEventListShows(1);
    EXPECT_EQ(page->pressCount(), 2);
    EXPECT_EQ(page->repeatCountBox()->text(), "7");
    EXPECT_TRUE(page->repeatCountBox()->isEnabled());
}

// One long sequence in which each part builds on the table left by the part before: 3 macros, then
// 4, then 5, one refused, one merely selected, one deleted.
TEST_F(MacroPageTest, AddRefuseAndDeleteMacros) {
    Enter(kThreeMacros);
    Type(page->macroNameBox(), QStringLiteral("Walk"));
    page->AddMacro();
    EXPECT_EQ(state.macros.macroCount, 4);
    EXPECT_EQ(Slot(3).NameUtf8(), "Walk");
    EXPECT_EQ(Slot(3).eventCount, 0);
    EXPECT_EQ(Lines(page->macroList()).back(), "Walk");
    EXPECT_EQ(page->macroList()->currentRow(), 3);
    EXPECT_EQ(page->eventList()->count(), 0);

    Type(page->macroNameBox(), QStringLiteral("A name of twenty ch"));  // 19 characters fit
    page->AddMacro();
    EXPECT_EQ(state.macros.macroCount, 5);
    // One character more than the name just accepted, 20 against 19, which pins the limit from
    // both sides. The refusal must leave the count at 5.
    Type(page->macroNameBox(), QStringLiteral("A name of twenty chr"));
    EXPECT_EQ(AnswerMessageBox([&] { page->AddMacro(); }),
              "The name is too long: at most 19 characters.");
    EXPECT_EQ(state.macros.macroCount, 5);

    Type(page->macroNameBox(), QStringLiteral("Run"));  // an existing name selects it
    page->AddMacro();
    EXPECT_EQ(state.macros.macroCount, 5);
    EXPECT_EQ(page->macroList()->currentRow(), 1);
    EXPECT_EQ(state.macros.currentMacro, 1);

    // Deletes Run at index 1. The later macros move down by one, so Jump goes from slot 2 to slot
    // 1, and the selection goes to the first macro rather than to a neighbour.
    page->DeleteMacro();
    EXPECT_EQ(state.macros.macroCount, 4);
    EXPECT_EQ(Lines(page->macroList()),
              (std::vector<std::string>{"Go", "Jump", "Walk", "A name of twenty ch"}));
    EXPECT_EQ(page->macroList()->currentRow(), 0);
    EXPECT_EQ(page->macroNameBox()->text(), "Go");
    EXPECT_EQ(Slot(1).NameUtf8(), "Jump");
    ExpectEventListShows(0);
}

// Macro 0 starts with repeat off but a stored count of 9. The box stays disabled until the toggle,
// which then brings up the stored count.
TEST_F(MacroPageTest, RepeatToggleAndSave) {
    MacroTable table = kThreeMacros;
    table.currentMacro = 0;
    table.slots[0].repeatCount = 9;
    Enter(table);
    QLineEdit* box = page->repeatCountBox();
    EXPECT_FALSE(box->isEnabled());
    page->ToggleRepeat();
    EXPECT_EQ(Slot(0).repeatOn, 1);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->text(), "9");

    // Above the largest 16-bit value. The repeat count is limited to 65535, both in the box and in
    // the file, and does not wrap round.
    Type(box, QStringLiteral("70000"));
    page->ApplyRepeatCountAndSave();
    EXPECT_EQ(box->text(), "65535");
    MacroTable saved;
    ASSERT_EQ(LoadMacroFile(dir / "Macro_EN.dat", saved), FileStatus::Ok);
    EXPECT_EQ(saved.macroCount, 3);
    EXPECT_EQ(saved.slots[0].repeatCount, 65535);
    EXPECT_EQ(saved.slots[0].repeatOn, 1);
    // Saving writes the whole table, so a macro that was not touched must come back from the file
    // unchanged.
    EXPECT_EQ(saved.slots[1], Slot(1));

    page->ToggleRepeat();
    EXPECT_EQ(Slot(0).repeatOn, 0);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->text(), "1");

    // The file follows the language.
    state.language = Language::Chinese;
    // With repeat off the box shows 1, and 1 is what reaches the file: the earlier 65535 is not
    // kept behind the disabled box.
    page->ApplyRepeatCountAndSave();
    ASSERT_EQ(LoadMacroFile(dir / "Macro_CN.dat", saved), FileStatus::Ok);
    EXPECT_EQ(saved.slots[0].repeatCount, 1);
}

TEST_F(MacroPageTest, RecordingTurnsKeyEventsIntoSteps) {
    MacroTable table = kThreeMacros;
    table.currentMacro = 1;
    Enter(table);
    // A folder without keyboard devices: only the toolkit's grab takes the keys.
    test::WriteFile(dir / "input" / "event0", "not a device");
    // The only entry is an ordinary file, so no device can be grabbed and no real keyboard on the
    // test machine can add steps. This must be set before recording starts.
    page->SetInputDeviceFolder((dir / "input").string());
    now = 1000;
    page->StartRecording();
    EXPECT_EQ(page->grabbedKeyboards(), 0);
    ASSERT_TRUE(page->recording());
    EXPECT_TRUE(ui.recording);
    EXPECT_EQ(QWidget::keyboardGrabber(), &window);
    // Starting a recording clears the old macro: its steps go, and Run's repeat of 7 becomes off
    // with count 1. The name stays.
    EXPECT_EQ(page->repeatCountBox()->text(), "1");
    EXPECT_FALSE(page->repeatCountBox()->isEnabled());
    EXPECT_EQ(page->eventList()->count(), 0);
    EXPECT_EQ(Slot(1).repeatOn, 0);

    // Sets the clock before sending the event, because the page reads the time while it handles
    // the key.
    const auto key = [&](bool press, Qt::Key k, int time) {
        now = time;
        if (press) {
            QTest::keyPress(&window, k);
        } else {
            QTest::keyRelease(&window, k);
        }
    };
    key(true, Qt::Key_A, 1000);
    // A held key: X repeats it as release and press pairs.
    for (int t : {1300, 1330}) {
        now = t;
        // The last argument marks the event as auto-repeat. Both pairs must be ignored: A is then
        // one press at 1000 and one release at 1400, a single pause of 400, and not three short
        // presses.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(), true);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&window, &release);
        QApplication::sendEvent(&window, &press);
    }
    key(false, Qt::Key_A, 1400);
    key(true, Qt::Key_Shift, 1500);
    key(true, Qt::Key_B, 1600);
    key(false, Qt::Key_B, 1650);
    key(false, Qt::Key_Shift, 1700);
    key(true, Qt::Key_Escape, 1800);
    key(false, Qt::Key_Escape, 1810);
    key(true, Qt::Key_Return, 1900);
    key(false, Qt::Key_Return, 1920);
    // Keys typed into a box are recorded, not typed.
    now = 2000;
    QTest::keyClicks(page->macroNameBox(), QStringLiteral("x"));
    key(true, Qt::Key_VolumeUp, 2100);  // no name of its own: recorded all the same
    key(false, Qt::Key_VolumeUp, 2110);

    const std::vector<std::string> lines = Lines(page->eventList());
    EXPECT_EQ(lines.size(), 27u);
    EXPECT_EQ(page->eventList()->currentRow(), 26);
    EXPECT_EQ(page->pressCount(), 7);
    EXPECT_EQ(page->releaseCount(), 7);
    EXPECT_NE(lines[24].find("Not Available"), std::string::npos) << lines[24];

    page->StopRecording();
    EXPECT_FALSE(page->recording());
    EXPECT_FALSE(ui.recording);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_TRUE(window.isVisible());  // Esc and Enter closed nothing
    EXPECT_EQ(page->macroNameBox()->text(), "Run");
    // Each pause is the time to the next step: A goes down at 1000 and up at 1400, giving 400, and
    // Shift at 1500 follows 100 later. X has 0 because keyClicks() sends both events at the same
    // clock value. The last step has nothing after it and gets 30, although the clock has not
    // moved since that step.
    EXPECT_EQ(EventsOf(Slot(1)), (std::vector<MacroEvent>{
                                     {'A', P, 400},
                                     {'A', R, 100},
                                     {0xA0, P, 100},  // the left Shift
                                     {'B', P, 50},
                                     {'B', R, 50},
                                     {0xA0, R, 100},
                                     {27, P, 10},
                                     {27, R, 90},
                                     {13, P, 20},
                                     {13, R, 80},
                                     {'X', P, 0},
                                     {'X', R, 100},
                                     {0xAF, P, 10},
                                     {0xAF, R, 30},
                                 }));
    EXPECT_EQ(lines, BuildEventLines(Slot(1), Language::English).lines);
    EXPECT_EQ(Slot(1).NameUtf8(), "Run");
    EXPECT_EQ(Slot(1).repeatCount, 1);

    // After Stop, keys reach the controls again.
    QTest::keyClicks(page->macroNameBox(), QStringLiteral("x"));
    EXPECT_EQ(page->macroNameBox()->text(), "Runx");
}

// 109 clicks offer 218 steps, and the last click must be dropped. What remains is 216 steps, 108
// of them releases, on 2 * 216 - 1 = 431 lines.
TEST_F(MacroPageTest, RecordingEndsAt216Steps) {
    Enter(kThreeMacros);
    page->StartRecording();
    for (int i = 0; i < 109; ++i) {
        const Qt::Key k = i % 2 == 0 ? Qt::Key_A : Qt::Key_B;
        now += 10;
        QTest::keyClick(&window, k);
    }
    page->StopRecording();
    EXPECT_EQ(Slot(2).eventCount, 216);
    EXPECT_EQ(page->eventList()->count(), 431);
    EXPECT_EQ(page->releaseCount(), 108);
}

// With an empty table there is no slot to record into. The start must be refused before the
// keyboard is grabbed, or typing would stay blocked with nothing to stop.
TEST_F(MacroPageTest, RecordWithoutMacrosDoesNothing) {
    Enter(MacroTable{});
    page->StartRecording();
    EXPECT_FALSE(page->recording());
    EXPECT_FALSE(ui.recording);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

// Checks the translation alone, without a page or a window. On xcb and wayland the scan code
// decides first and the keysym second; on other platforms both are ignored and the Qt key decides,
// which cannot tell left from right, so the left code is given.
TEST(VirtualKeyOf, NativeCodesKeepLeftAndRightApart) {
    struct Case {
        const char* platform;
        int key;
        // On xcb and wayland this is the Linux key code plus 8: 50 stands for 42, the left Shift.
        // 0 means that the event carries none.
        quint32 scanCode;
        quint32 keysym;
        // The Qt key alone is ambiguous for some keys: Key_5 is the digit '5' without the keypad
        // flag and 0x65 with it.
        Qt::KeyboardModifiers modifiers;
        // The expected virtual-key code; 0 means that the key has none.
        int vk;
    } cases[] = {
        {"xcb", Qt::Key_Shift, 50, 0xffe1, {}, 0xA0},  // KEY_LEFTSHIFT + 8
        {"xcb", Qt::Key_Shift, 62, 0xffe2, {}, 0xA1},  // KEY_RIGHTSHIFT + 8
        {"wayland", Qt::Key_Control, 105, 0xffe4, {}, 0xA3},
        {"xcb", Qt::Key_AltGr, 108, 0xfe03, {}, 0xA5},  // KEY_RIGHTALT + 8
        {"xcb", Qt::Key_Q, 38, 0x61, {}, 'A'},          // an AZERTY A: the key's position
        {"xcb", Qt::Key_A, 0, 0x61, {}, 'A'},           // no scan code: the keysym
        {"xcb", Qt::Key_Enter, 104, 0xff8d, Qt::KeypadModifier, 0x0D},
        {"offscreen", Qt::Key_Shift, 62, 0xffe2, {}, 0xA0},  // codes not trusted elsewhere
        {"offscreen", Qt::Key_Control, 0, 0, {}, 0xA2},
        {"offscreen", Qt::Key_Alt, 0, 0, {}, 0xA4},
        {"offscreen", Qt::Key_Meta, 0, 0, {}, 0x5B},
        {"offscreen", Qt::Key_5, 0, 0, {}, '5'},
        {"offscreen", Qt::Key_5, 0, 0, Qt::KeypadModifier, 0x65},
        {"offscreen", Qt::Key_Percent, 0, 0, Qt::ShiftModifier, '5'},
        {"offscreen", Qt::Key_Asterisk, 0, 0, Qt::KeypadModifier, 0x6A},
        {"offscreen", Qt::Key_Plus, 0, 0, {}, 0xBB},
        {"offscreen", Qt::Key_F10, 0, 0, {}, 121},
        {"offscreen", Qt::Key_F24, 0, 0, {}, 0x87},
        {"offscreen", Qt::Key_Backtab, 0, 0, Qt::ShiftModifier, 9},
        {"offscreen", Qt::Key_Print, 0, 0, {}, 0x2C},
        {"offscreen", Qt::Key_QuoteLeft, 0, 0, {}, 0xC0},
        {"offscreen", Qt::Key_Apostrophe, 0, 0, {}, 0xDE},
        {"offscreen", Qt::Key_VolumeUp, 0, 0, {}, 0xAF},
        {"offscreen", Qt::Key_VolumeMute, 0, 0, {}, 0xAD},
        {"offscreen", Qt::Key_MediaTogglePlayPause, 0, 0, {}, 0xB3},
        {"offscreen", Qt::Key_HomePage, 0, 0, {}, 0xAC},
        {"xcb", Qt::Key_VolumeMute, 121, 0x1008ff12, {}, 0xAD},  // KEY_MUTE + 8
        {"xcb", Qt::Key_VolumeDown, 0, 0x1008ff11, {}, 0xAE},    // the keysym alone
        {"xcb", Qt::Key_MediaNext, 171, 0x1008ff17, {}, 0xB0},   // KEY_NEXTSONG + 8
        {"offscreen", Qt::Key_LaunchB, 0, 0, {}, 0},             // no code stands for it
        {"xcb", Qt::Key_unknown, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        // This constructor is the one that takes native codes. The keysym goes in as the native
        // virtual key, and the trailing 0 stands for the native modifiers, which these cases do
        // not use.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, c.keysym, 0);
        EXPECT_EQ(VirtualKeyOf(event, QString::fromLatin1(c.platform)), c.vk)
            << c.platform << " key 0x" << std::hex << c.key << " scan " << std::dec << c.scanCode;
    }
}

TEST_F(MacroPageTest, EventListMenuInsertsAndDeletes) {
    MacroTable table = kThreeMacros;
    table.currentMacro = 1;
    Enter(table);
    const std::vector<MacroEvent> before = EventsOf(Slot(1));
    // The pause line after step 2, Add Forward, Left Button, Down.
    EXPECT_TRUE(ChooseFromMenu(32802, [&] { RightClick(5); }));
    EXPECT_EQ(EventsOf(Slot(1)),
              (std::vector<MacroEvent>{before[0], before[1], {240, P, 30}, before[2], before[3]}));
    ExpectEventListShows(1);
    EXPECT_EQ(page->eventList()->currentRow(), 7);
    // The highlight moved with the focus frame.
    EXPECT_EQ(page->eventList()->selectedItems(),
              QList<QListWidgetItem*>{page->eventList()->currentItem()});
    EXPECT_EQ(page->pressCount(), 3);

    EXPECT_TRUE(ChooseFromMenu(32781, [&] { RightClick(1); }));  // Delete on step 0's pause
    EXPECT_EQ(EventsOf(Slot(1)),
              (std::vector<MacroEvent>{before[1], {240, P, 30}, before[2], before[3]}));
    EXPECT_EQ(page->eventListState().selectedLine, 0);
    EXPECT_EQ(page->eventList()->currentRow(), 0);

    // Below the last line: no menu, nothing changed.
    const std::vector<MacroEvent> now = EventsOf(Slot(1));
    CEditableListBox* list = page->eventList();
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    // The click needs blank space inside the viewport below the last line. If the list ever grew
    // to fill it, the test would stop here instead of clicking somewhere else.
    ASSERT_LT(last.bottom() + 10, list->viewport()->height());
    EXPECT_FALSE(ChooseFromMenu(0, [&] {
        QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                          QPoint(last.center().x(), last.bottom() + 10));
    }));
    EXPECT_EQ(EventsOf(Slot(1)), now);
    EXPECT_EQ(list->currentRow(), -1);

    // The Chinese menu: Add Backward, Right Button, Up.
    state.language = Language::Chinese;
    EXPECT_TRUE(ChooseFromMenu(32812, [&] { RightClick(6); }));
    EXPECT_EQ(Slot(1).events[4], (MacroEvent{241, R, 30}));
    EXPECT_EQ(Slot(1).eventCount, 5);

    // While recording no menu opens.
    page->StartRecording();
    EXPECT_FALSE(ChooseFromMenu(0, [&] { RightClick(0); }));
    page->StopRecording();
}

TEST_F(MacroPageTest, InsertIntoAFullMacroSaysOverflow) {
    MacroTable table = kThreeMacros;
    table.currentMacro = 1;
    // Only the count is raised; the macro needs no real content for this. Inserting is refused at
    // 254 steps, a higher bound than the 216 at which recording ends.
    table.slots[1].eventCount = 254;
    Enter(table);
    const MacroSlot before = Slot(1);
    // Two helpers are nested because the command is chosen from the menu first and its message box
    // appears as a result; the outer one waits for that box and returns its text.
    EXPECT_EQ(AnswerMessageBox([&] { EXPECT_TRUE(ChooseFromMenu(32809, [&] { RightClick(3); })); }),
              "Overflow!!!");
    // Compares the whole slot with the copy taken earlier, so a step shifted or overwritten before
    // the refusal would show, not just a changed count.
    EXPECT_EQ(Slot(1), before);
}

TEST_F(MacroPageTest, ModifyDelayEditsThePauseInPlace) {
    MacroTable table = kThreeMacros;
    table.currentMacro = 1;
    Enter(table);
    CEditableListBox* list = page->eventList();

    EXPECT_TRUE(ChooseFromMenu(32780, [&] { RightClick(1); }));
    // editBox() is null while no edit is open. Each edit ends with the box gone, so the pointer
    // must be fetched anew every time and not used after a commit or an Escape.
    CEditHelper* box = list->editBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "    120ms");
    // The old text is selected in full, so the first key typed replaces it. The tests therefore
    // type only digits, and the "ms" is put back when the line is rebuilt.
    EXPECT_EQ(box->selectedText(), box->text());
    const QRect line = list->visualItemRect(list->item(1));
    // The box covers the line and sticks out by 2 pixels above and below.
    EXPECT_EQ(box->geometry(), line.adjusted(0, -2, 0, 2));
    QTest::keyClicks(box, QStringLiteral("250"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(list->editBox(), nullptr);
    EXPECT_EQ(Slot(1).events[0].delay, 250);
    EXPECT_EQ(list->item(1)->text(), "    250ms");

    // Esc keeps the old pause.
    EXPECT_TRUE(ChooseFromMenu(32780, [&] { RightClick(3); }));
    box = list->editBox();
    ASSERT_NE(box, nullptr);
    QTest::keyClicks(box, QStringLiteral("999"));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(list->editBox(), nullptr);
    EXPECT_EQ(Slot(1).events[1].delay, 30);
    EXPECT_EQ(list->item(3)->text(), "    30ms");

    // Resizing the list commits, like Enter.
    EXPECT_TRUE(ChooseFromMenu(32780, [&] { RightClick(5); }));
    box = list->editBox();
    ASSERT_NE(box, nullptr);
    QTest::keyClicks(box, QStringLiteral("70000"));
    list->resize(list->width(), list->height() - 10);
    EXPECT_EQ(list->editBox(), nullptr);
    // A pause is kept in 16 bits and wraps: 70000 - 65536 = 4464. This differs from the repeat
    // count, which stops at 65535.
    EXPECT_EQ(Slot(1).events[2].delay, 4464);

    // On a step line Modify Delay opens nothing.
    EXPECT_TRUE(ChooseFromMenu(32780, [&] { RightClick(2); }));
    EXPECT_EQ(list->editBox(), nullptr);
}

TEST_F(MacroPageTest, AFailedWriteSaysSoInTheCurrentLanguage) {
    Enter(kThreeMacros);
    // The folder does not exist, so the file cannot be created. This makes the write fail without
    // depending on permissions.
    const auto blocked = dir / "missing-folder" / "out.dat";
    const QString name = QString::fromStdString(blocked.string());
    EXPECT_EQ(AnswerMessageBox([&] { EXPECT_FALSE(page->ExportMacrosTo(blocked)); }),
              "Cannot write " + name);
    // The same failure is repeated after the switch on the same page, so the language must be
    // looked up when the message is made and not when the page was created.
    state.language.store(Language::Chinese);
    EXPECT_EQ(AnswerMessageBox([&] { EXPECT_FALSE(page->ExportMacrosTo(blocked)); }),
              QStringLiteral("无法写入 ") + name);
}

// Goes through a full export, a good import and then two bad ones. The bad ones differ: a file of
// the wrong kind leaves the macros alone, while a missing file empties the table.
TEST_F(MacroPageTest, ImportAndExport) {
    Enter(kThreeMacros);
    ASSERT_TRUE(page->ExportMacrosTo(dir / "out.dat"));
    MacroTable exported;
    ASSERT_EQ(LoadMacroFile(dir / "out.dat", exported), FileStatus::Ok);
    EXPECT_EQ(exported.macroCount, 3);
    // Compares whole slots, so names, steps, pauses and repeat settings all have to survive the
    // way through the file.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(exported.slots[static_cast<std::size_t>(k)], Slot(k)) << k;
    EXPECT_FALSE(std::filesystem::exists(dir / "Macro_EN.dat"));  // export is not a save

    MacroTable solo = TableOf({"Solo"});
    ASSERT_TRUE(SaveMacroFile(dir / "solo.dat", solo));
    page->ImportMacrosFrom(dir / "solo.dat");
    EXPECT_EQ(state.macros.macroCount, 1);
    EXPECT_EQ(Lines(page->macroList()), (std::vector<std::string>{"Solo"}));
    EXPECT_EQ(page->macroNameBox()->text(), "Solo");
    ExpectEventListShows(0);

    // A file with no macro table in it: said, and the macros stay.
    test::WriteFile(dir / "settings.dat", "[Config7]\nK1=1\n");
    const QString other = QString::fromStdString((dir / "settings.dat").string());
    EXPECT_EQ(AnswerMessageBox([&] { page->ImportMacrosFrom(dir / "settings.dat"); }),
              other + " is not a macro file (it has no [Macros] section). Nothing was changed.");
    EXPECT_EQ(state.macros.macroCount, 1);
    EXPECT_EQ(Lines(page->macroList()), (std::vector<std::string>{"Solo"}));

    // A missing file: the message, then no macros; the other controls keep their contents.
    EXPECT_EQ(AnswerMessageBox([&] { page->ImportMacrosFrom(dir / "missing.dat"); }),
              QString::fromUtf8("找不到配置文件"));
    EXPECT_EQ(state.macros.macroCount, 0);
    EXPECT_EQ(page->macroList()->count(), 0);
    // Only the macro list is emptied; the name box still shows the last macro although the table
    // no longer has one.
    EXPECT_EQ(page->macroNameBox()->text(), "Solo");
}

TEST_F(MacroPageTest, ImportDialogStartsInTheProgramFolderWithTheDatFilter) {
    Enter(kThreeMacros);
    MacroTable solo = TableOf({"Solo"});
    ASSERT_TRUE(SaveMacroFile(dir / "solo.dat", solo));
    QStringList filters;
    QString folder;
    // ImportMacros() does not return while its dialog is open, so the second lambda looks at the
    // dialog and answers it from within that wait.
    const bool shown = WhileRunning(
        [&] { page->ImportMacros(); },
        [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return false;
            // The filter and folder are read before selectFile(), which can itself move the dialog
            // to the folder of the chosen file and would then hide a wrong starting folder.
            filters = dialog->nameFilters();
            folder = dialog->directory().absolutePath();
            dialog->selectFile(QString::fromStdString((dir / "solo.dat").string()));
            // QFileDialog declares accept() protected, so the slot is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
            return true;
        });
    ASSERT_TRUE(shown);
    EXPECT_EQ(filters, QStringList{QStringLiteral("All Files(*.dat) (*.dat)")});
    EXPECT_EQ(folder, QString::fromStdString(dir.path().string()));
    EXPECT_EQ(Lines(page->macroList()), (std::vector<std::string>{"Solo"}));
}

// Without a desktop dialog (the offscreen platform has none) Qt's own dialog
// is shown: in the interface language, switching with it, and wide enough
// that the size, type and date columns show whole.
TEST_F(MacroPageTest, QtsOwnFileDialogSpeaksTheInterfaceLanguageAndShowsEveryColumn) {
    Enter(kThreeMacros);
    struct Case {
        Language language;
        const char* accept;  // a part of the accept button's text
        const char* cancel;
    };
    // Chinese, English and Chinese again: the switch has to work in both directions within one
    // process, not only for the first dialog shown.
    const Case cases[] = {{Language::Chinese, "打开", "取消"},
                          {Language::English, "Open", "Cancel"},
                          {Language::Chinese, "打开", "取消"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accept);
        state.language = c.language;
        QStringList buttons;
        int columnsEnd = 0;
        int viewWidth = 0;
        int steadyTicks = 0;
        // Runs repeatedly while the dialog is open; each false asks for another look. What it
        // measures is kept outside the lambda, so that one look can be compared with the one
        // before.
        const auto look = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible())
                return false;
            // The folder is read and the columns sized after the dialog shows:
            // the layout counts once it has held still for a moment.
            int end = 0;
            int width = 0;
            if (auto* view = dialog->findChild<QTreeView*>()) {
                const QHeaderView* header = view->header();
                // Takes the largest right edge instead of that of the last index, because the
                // order of the columns on screen need not follow their index.
                for (int i = 0; i < header->count(); ++i)
                    end = std::max(end, header->sectionPosition(i) + header->sectionSize(i));
                width = view->viewport()->width();
            }
            // Counts looks in a row with unchanged measurements. A single change in either number
            // starts the count again, and ten are needed before the buttons are read and the
            // dialog is closed.
            steadyTicks = end == columnsEnd && width == viewWidth ? steadyTicks + 1 : 0;
            columnsEnd = end;
            viewWidth = width;
            if (steadyTicks < 10)
                return false;
            if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
                for (QAbstractButton* b : box->buttons())
                    buttons << b->text();
            }
            dialog->reject();
            return true;
        };
        const bool shown = WhileRunning([&] { page->ImportMacros(); }, look);
        ASSERT_TRUE(shown);
        ASSERT_EQ(buttons.size(), 2) << buttons.join(QLatin1Char('|')).toStdString();
        // Looks for the word inside the text instead of comparing the whole, since button texts
        // can carry a shortcut mark such as the one in "&Open".
        EXPECT_TRUE(buttons.join(QLatin1Char('|')).contains(QString::fromUtf8(c.accept)))
            << buttons.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(buttons.join(QLatin1Char('|')).contains(QString::fromUtf8(c.cancel)))
            << buttons.join(QLatin1Char('|')).toStdString();
        // Zero would mean that no view or no columns were found, and the comparison that follows
        // would then pass without having checked anything.
        EXPECT_GT(columnsEnd, 0);
        // The right edge of the last column on screen lies within the viewport, so every column
        // shows without scrolling sideways.
        EXPECT_LE(columnsEnd, viewWidth);
    }
}

}  // namespace
}  // namespace pelorix
