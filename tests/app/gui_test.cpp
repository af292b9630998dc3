// The main window under Qt's offscreen platform, against the real virtual
// mouse: clicks on skin regions drive pages and settings, and rendered frames
// are checked at chosen pixels against the skin pictures.

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/window/command_line.h"
#include "app/window/end_signals.h"
#include "app/window/macro_page.h"
#include "app/window/main_frame.h"
#include "app/window/pelorix_dlg.h"
#include "app/window/picture_cache.h"
#include "app/window/plx_menu.h"
#include "app/window/single_instance.h"
#include "app/window/skin_keyboard.h"
#include "app/window/skin_painter.h"
#include "app/window/ui_text.h"
#include "app/window/window_shape.h"
#include "child_process.h"
#include "config/settings_file.h"
#include "macros/macro_file.h"
#include "modal_answer.h"
#include "program_folder.h"
#include "skin/frame_composer.h"
#include "test_support.h"
#include "ui/frame_capture.h"
#include "ui/ui_test_layout.h"
#include "window_start.h"

namespace pelorix {
namespace {

using namespace std::chrono_literals;
using test::ScratchDir;

const std::filesystem::path kBuild = PELORIX_BUILD_DIR;

// A program folder of its own (settings written by the test, the built skin
// linked in) and a virtual mouse on a socket.
class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::PrepareProgramFolder(kBuild, dir_.path());
        mouse_ = test::StartVirtualMouse(kBuild, "gui", socket_);
        ASSERT_TRUE(mouse_);
    }

    void Start() { test::OpenWindow(dlg_, dir_.path(), socket_); }

    // The window as shown; also saved under $PELORIX_GUI_SHOTS when set (for the README's
    // pictures).
    QImage Frame() {
        QImage frame = dlg_->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (const char* shots = std::getenv("PELORIX_GUI_SHOTS")) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            frame.save(QStringLiteral("%1/%2-%3.png")
                           .arg(QString::fromUtf8(shots), QString::fromUtf8(info->name()))
                           .arg(++shot_));
        }
        return frame;
    }
    QImage Picture(const char* name) {
        return QImage(QString::fromStdString((kBuild / "skins" / name).string()))
            .convertToFormat(QImage::Format_RGB32);
    }
    static QPoint Centre(const SkinRegion& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
    // A point of the region that no label covers: near its right edge.
    static QPoint Beside(const SkinRegion& r) { return {r.x + r.width - 8, r.y + r.height / 2}; }
    // Nearly equal: the frame and the picture come from the same JPEG decode.
    static bool Same(QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b)) <
               12;
    }
    void Click(const SkinRegion& r) {
        QTest::mouseMove(dlg_.get(), Centre(r));
        QTest::mouseClick(dlg_.get(), Qt::LeftButton, Qt::NoModifier, Centre(r));
        QApplication::processEvents();
    }
    const SkinLayout& layout() { return dlg_->layout(); }
    void TearDown() override {
        if (dlg_ && !dlg_->closing())
            dlg_->CloseMainWindow();
        dlg_.reset();
    }

    ScratchDir dir_;
    std::filesystem::path socket_;
    std::unique_ptr<test::ChildProcess> mouse_;
    std::unique_ptr<CPelorixDlg> dlg_;
    int shot_ = 0;
};

TEST_F(MainWindowTest, FirstFrameShowsTheCurrentProfilePressed) {
    QElapsedTimer timer;
    timer.start();
    Start();
    const QImage frame = Frame();
    std::printf("start to first frame: %lld ms\n", static_cast<long long>(timer.elapsed()));
    ASSERT_FALSE(frame.isNull());
    const QImage down = Picture("main_down.jpg");
    const QImage normal = Picture("main_normal.jpg");
    ASSERT_EQ(frame.size(), normal.size());
    // Profile 1 (region 4) pressed, profile 2 (region 5) normal.
    const QPoint p1 = Beside(layout().mainRegions[4]);
    const QPoint p2 = Beside(layout().mainRegions[5]);
    EXPECT_TRUE(Same(frame.pixel(p1), down.pixel(p1)));
    EXPECT_TRUE(Same(frame.pixel(p2), normal.pixel(p2)));
}

// Records the region of every paint the window gets.
class PaintSpy : public QObject {
  public:
    explicit PaintSpy(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
    std::vector<QRegion> regions;
};

TEST_F(MainWindowTest, AHoverMoveRepaintsOnceOnlyWhatChangedAndMatchesAFullPaint) {
    Start();
    // Confirm the waiting start button on the mouse, so no blink repaints in between.
    ASSERT_TRUE(mouse_->WriteLine("click " + std::to_string(deviceButtonNumber[5])));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dlg_->driverState().handshake.driverReady.load(); }, 5000));
    // The blink finishes its round of phases after the confirmation: wait for
    // it to end, then for its last repaint.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !dlg_->driverState().handshake.blinkThreadRunning.load(); }, 5000));
    QTest::qWait(50);
    QTest::mouseMove(dlg_.get(), QPoint(1, 1));
    QApplication::processEvents();
    const QRect whole = dlg_->rect();
    // The screen as the partial repaints left it, against a paint of the whole frame.
    auto screenMatchesAFullPaint = [&] {
        const QImage shown = dlg_->screen()
                                 ->grabWindow(dlg_->winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        return shown == Frame();
    };
    // Onto a button slot: its label turns red and the mouse picture shows the
    // button; the rest of the window stays as it is.
    // Back and forth at the end: frames and differences remembered from before.
    for (const int region : {25, 26, 47, 4, 9, 25, 26, 25, 26, 9}) {
        SCOPED_TRACE(region);
        PaintSpy spy(dlg_.get());
        QTest::mouseMove(dlg_.get(),
                         Beside(layout().mainRegions[static_cast<std::size_t>(region)]));
        ASSERT_EQ(spy.regions.size(), 1u);
        // The old highlight goes and the new one comes: a few rectangles, small together.
        int area = 0;
        for (const QRect& r : spy.regions.front())
            area += r.width() * r.height();
        EXPECT_LT(area, whole.width() * whole.height() / 4);
        const QRect painted = spy.regions.front().boundingRect();
        EXPECT_TRUE(painted.intersects(
            QRect(Beside(layout().mainRegions[static_cast<std::size_t>(region)]), QSize(1, 1))));
        QApplication::processEvents();
        EXPECT_TRUE(screenMatchesAFullPaint());
    }
    // Within the same region nothing is painted.
    PaintSpy still(dlg_.get());
    QTest::mouseMove(dlg_.get(), Beside(layout().mainRegions[9]) + QPoint(-1, 0));
    QApplication::processEvents();
    EXPECT_TRUE(still.regions.empty());
}

TEST_F(MainWindowTest, ProfileAndDpiClicksChangeTheConfigurationAndTheFrame) {
    Start();
    Click(layout().mainRegions[5]);  // profile 2
    EXPECT_EQ(dlg_->driverState().currentProfile.load(), 2);
    QTest::mouseMove(dlg_.get(), QPoint(1, 1));
    QImage frame = Frame();
    const QImage down = Picture("main_down.jpg");
    const QPoint p2 = Beside(layout().mainRegions[5]);
    EXPECT_TRUE(Same(frame.pixel(p2), down.pixel(p2)));

    // Make level 3 (index 2) current through its select region; its marker shows pressed.
    dlg_->driverState().config.dpiEnabled = {true, true, true, true};
    Click(layout().mainRegions[56]);
    EXPECT_EQ(dlg_->driverState().config.dpiLevel, 2);
    QTest::mouseMove(dlg_.get(), QPoint(1, 1));
    frame = Frame();
    const QPoint marker = Centre(layout().mainRegions[82]);
    EXPECT_TRUE(Same(frame.pixel(marker), down.pixel(marker)));
}

TEST_F(MainWindowTest, AnUploadTheSettingsFileDidNotTakeIsReported) {
    Start();
    // Files may not grow beyond a few bytes (which stops root as well as
    // anyone): the settings stay readable, a save fails.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = before;
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // Profile 2, then the upload region.
    const QString text = test::AnswerMessageBox([&] {
        Click(layout().mainRegions[5]);
        Click(layout().mainRegions[3]);
    });
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);
    const auto settings = dir_.path() / "config.ini";
    EXPECT_EQ(text, dlg_->driverState().language.load() == Language::English
                        ? "Cannot write " + QString::fromStdString(settings.string())
                        : "无法写入 " + QString::fromStdString(settings.string()));
    // The mouse has profile 2 all the same.
    EXPECT_EQ(dlg_->driverState().uploadedProfile.load(), 2);
}

// Answers every message box while action runs; their texts in order.
std::vector<QString> AnswerEveryMessageBox(const std::function<void()>& action) {
    std::vector<QString> texts;
    QTimer timer;
    timer.setInterval(test::kTickMs);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts.push_back(box->text());
            box->accept();
        }
    });
    timer.start();
    action();
    timer.stop();
    return texts;
}

// A settings file that is there but holds no section for the current profile
// gives no profile of zeros: the window says so and the factory profile takes
// its place. A file that is no settings file is left as it was.
TEST_F(MainWindowTest, ASettingsFileWithoutTheProfileGivesTheFactoryProfileInstead) {
    const std::string valid = "[Init]\nCurConfig=1\nVER_SEL=1\n[Config1]\nK1=1\n";
    std::string utf16;  // the same, UTF-16 without a byte-order mark
    for (const char c : valid)
        utf16 += std::string{c, '\0'};
    struct Case {
        const char* name;
        std::string bytes;
        int profile;
        bool written;  // the start's upload saves the factory profile into the file
    };
    const Case cases[] = {
        {"empty", "", 1, true},
        {"only another profile", "[Init]\nCurConfig=2\n[Config1]\nK1=1\n", 2, true},
        {"garbage bytes", std::string("\x7F\x45LF\x02\x01\x01\0\0\0\0", 11), 1, false},
        {"UTF-16 without a byte-order mark", utf16, 1, false},
    };
    MouseConfig factory;
    factory.SetFactoryValues();
    const auto settings = dir_.path() / "config.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(settings, c.bytes);
        const std::vector<QString> texts = AnswerEveryMessageBox([&] { Start(); });
        ASSERT_TRUE(dlg_);
        const Language language = dlg_->driverState().language.load();
        ASSERT_FALSE(texts.empty());
        const QString file = QString::fromStdString(settings.string());
        // A file that is not text at all is told as unreadable, once: its
        // failed save at the first upload is the same fault.
        if (!c.written) {
            EXPECT_EQ(texts[0], CannotReadSettingsText(language, file) + QStringLiteral("\n\n") +
                                    FactoryProfileInPlaceText(language, c.profile));
        } else {
            EXPECT_EQ(
                texts[0],
                language == Language::English
                    ? QStringLiteral("%1 holds no profile %2: the file is empty, or it is not a "
                                     "Pelorix settings file.\n\nPelorix uses the factory "
                                     "profile %2 in its place.")
                          .arg(file)
                          .arg(c.profile)
                    : QStringLiteral("%1 中没有配置 %2：文件为空，或不是 Pelorix 设置文件。"
                                     "\n\nPelorix 以出厂配置 %2 代替。")
                          .arg(file)
                          .arg(c.profile));
        }
        EXPECT_EQ(dlg_->driverState().currentProfile.load(), c.profile);
        EXPECT_EQ(dlg_->driverState().uploadedProfile.load(), c.profile);
        EXPECT_EQ(dlg_->driverState().config.buttonFunction, factory.buttonFunction);
        EXPECT_EQ(dlg_->driverState().config.fireTime, factory.fireTime);
        if (c.written) {
            EXPECT_EQ(texts.size(), 1u);
            EXPECT_EQ(ReadProfileString(settings, "Config" + std::to_string(c.profile), "K2", 8),
                      std::to_string(factory.buttonFunction[1]));
        } else {
            // The save is refused without a second box, and the file is as it was.
            EXPECT_EQ(texts.size(), 1u);
            EXPECT_EQ(test::ReadFile(settings), c.bytes);
        }
        dlg_->CloseMainWindow();
        dlg_.reset();
        // The close's QApplication::exit would end the next start's box at once.
        QTimer::singleShot(0, [] { QApplication::exit(0); });
        QApplication::exec();
    }
}

TEST_F(MainWindowTest, TabsSwitchPagesAndTheFireBarFollowsFireTime) {
    Start();
    Click(layout().mainRegions[11]);
    EXPECT_EQ(dlg_->uiState().page.load(), Page::Color);
    EXPECT_EQ(Frame().size(), Picture("color_normal_pink.jpg").size());
    Click(layout().mainRegions[10]);
    EXPECT_EQ(dlg_->uiState().page.load(), Page::Advanced);

    dlg_->driverState().config.fireTime = 150;
    QTest::mouseMove(dlg_.get(), QPoint(1, 1));
    dlg_->repaint();
    const QImage frame = Frame();
    const SkinRegion bar = layout().advancedRegions[30];
    const QImage down = Picture("advanced_down.jpg");
    const QImage normal = Picture("advanced_normal.jpg");
    const QPoint inside(bar.x + bar.width / 4, bar.y + bar.height / 2);
    const QPoint outside(bar.x + bar.width * 3 / 4, bar.y + bar.height / 2);
    EXPECT_TRUE(Same(frame.pixel(inside), down.pixel(inside)));
    EXPECT_TRUE(Same(frame.pixel(outside), normal.pixel(outside)));

    Click(layout().mainRegions[9]);
    EXPECT_EQ(dlg_->uiState().page.load(), Page::Main);
}

TEST_F(MainWindowTest, TheWaitingButtonBlinksAndUploadReachesTheMouse) {
    Start();  // the factory profile's slot 6 is served by the PC: the handshake waits
    ASSERT_FALSE(dlg_->driverState().handshake.driverReady.load());
    const int slot = dlg_->driverState().handshake.startButtonSlot.load();
    const QPoint p = Centre(layout().mainRegions[static_cast<std::size_t>(89 + slot)]);
    const QImage over = Picture("main_over.jpg");
    const QImage down = Picture("main_down.jpg");
    bool sawOn = false;
    bool sawOff = false;
    for (int i = 0; i < 40 && !(sawOn && sawOff); ++i) {
        QTest::qWait(100);
        const QRgb px = Frame().pixel(p);
        const bool on = dlg_->driverState().handshake.statusBlinkOn.load();
        if (on && Same(px, over.pixel(p)))
            sawOn = true;
        if (!on && Same(px, down.pixel(p)))
            sawOff = true;
    }
    EXPECT_TRUE(sawOn);
    EXPECT_TRUE(sawOff);

    // The upload region sends the configuration again.
    const std::size_t before = mouse_->lines().size();
    Click(layout().mainRegions[3]);
    EXPECT_TRUE(
        mouse_->WaitForLine([](const std::string& l) { return l.rfind("07 12", 0) == 0; }, 5s));
    EXPECT_GT(mouse_->lines().size(), before);

    // A hover repaint is quick: measure it for the record.
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 20; ++i) {
        QTest::mouseMove(dlg_.get(), Centre(layout().mainRegions[4 + i % 2]));
    }
    std::printf("hover repaint: %.2f ms\n", static_cast<double>(timer.nsecsElapsed()) / 20e6);
}

// systemd stopping the unit, logout, Ctrl+C: the window closes as Exit does,
// with the closing report, instead of dying on the signal.
// A rule's switch to a profile whose buttons the PC serves swallows the next
// press of the waiting button: the status line says why at once, not only
// after that click.
TEST_F(MainWindowTest, ARuleSwitchSaysWhyTogetherWithTheClickTheMouseWaitsFor) {
    Start();
    // The status line as painted, with the blinking number shown.
    const auto statusLine = [&] {
        FrameInputs inputs = CaptureFrameInputs(layout(), dlg_->uiState(), dlg_->driverState());
        inputs.statusBlinkOn = true;
        for (const DrawStep& step : ComposeMainFrame(inputs)) {
            if (step.kind == DrawStepKind::Text && step.region == layout().mainRegions[1])
                return step.text;
        }
        return std::string();
    };
    const auto confirm = [&] {
        const int slot = dlg_->driverState().handshake.startButtonSlot.load();
        EXPECT_TRUE(mouse_->WriteLine(
            "click " + std::to_string(deviceButtonNumber[static_cast<std::size_t>(slot - 1)])));
        return QTest::qWaitFor([&] { return dlg_->driverState().handshake.driverReady.load(); },
                               5000);
    };
    ASSERT_TRUE(confirm());
    dlg_->host().SetAppRules({{AppMatchKind::WindowClass, "xmessage", 4}});
    dlg_->host().ReportFocusedApplication(
        FocusedApp{.appId = "xmessage", .executable = "xmessage"});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dlg_->driverState().uploadedProfile.load() == 4; }, 5000));
    QApplication::processEvents();
    // Profile 4 has a button served by the PC: the mouse waits for its click.
    ASSERT_FALSE(dlg_->driverState().handshake.driverReady.load());
    const int slot = dlg_->driverState().handshake.startButtonSlot.load();
    EXPECT_EQ(statusLine(), "Profile 4 for xmessage: click key [" + std::to_string(slot) + "]");
    ASSERT_TRUE(confirm());
    EXPECT_EQ(statusLine(), "Profile 4 for xmessage");
}

TEST_F(MainWindowTest, EndSignalsRunTheCloseSequence) {
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(number);
        Start();
        EndSignals signals;
        ASSERT_TRUE(signals.installed());
        QObject::connect(&signals, &EndSignals::endRequested, dlg_.get(),
                         &CPelorixDlg::CloseMainWindow);
        const std::size_t before = mouse_->lines().size();
        ASSERT_EQ(::raise(number), 0);
        QElapsedTimer timer;
        timer.start();
        while (!dlg_->closing() && timer.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(dlg_->closing());
        EXPECT_LT(timer.elapsed(), 1000);
        EXPECT_TRUE(
            mouse_->WaitForLine([](const std::string& l) { return l.rfind("07 20", 0) == 0; }, 5s));
        EXPECT_GT(mouse_->lines().size(), before);
        dlg_.reset();
    }
}

// A signal while a box of the running window is open: the box goes with the
// close, and the close sequence still reaches the mouse.
TEST_F(MainWindowTest, AnEndSignalDuringAMessageBoxClosesBoxAndWindow) {
    Start();
    EndSignals signals;
    ASSERT_TRUE(signals.installed());
    QObject::connect(&signals, &EndSignals::endRequested, dlg_.get(),
                     &CPelorixDlg::CloseMainWindow);
    // A save that fails (files may not grow, which stops root too) opens the box.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = before;
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool boxSeen = false;
    const bool answered = test::WhileRunning(
        [&] {
            Click(layout().mainRegions[5]);
            Click(layout().mainRegions[3]);
        },
        [&] {
            if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) == nullptr)
                return false;
            boxSeen = true;
            ::raise(SIGTERM);  // not answered: the close must take the box away
            return true;
        });
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(answered && boxSeen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg_->closing(); }, 1000));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(
        mouse_->WaitForLine([](const std::string& l) { return l.rfind("07 20", 0) == 0; }, 5s));
}

// A file with no exported profile in it is said to be one and changes
// nothing (it used to load as a blank profile that Apply would upload).
TEST_F(MainWindowTest, ImportingAFileWithoutAnExportedProfileChangesNothing) {
    Start();
    const auto other = dir_.path() / "other.ini";
    test::WriteFile(other, "[Config1]\nK2=0\nK3=0\n");
    const MouseConfig before = dlg_->driverState().config;
    QString said;
    const bool answered =
        test::WhileRunning([&] { Click(layout().mainRegions[14]); },
                           [&] {
                               QWidget* modal = QApplication::activeModalWidget();
                               if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                                   dialog->selectFile(QString::fromStdString(other.string()));
                                   QMetaObject::invokeMethod(dialog, "accept");
                                   return false;
                               }
                               auto* box = qobject_cast<QMessageBox*>(modal);
                               if (box == nullptr)
                                   return false;
                               said = box->text();
                               box->accept();
                               return true;
                           });
    ASSERT_TRUE(answered);
    const QString file = QString::fromStdString(other.string());
    EXPECT_EQ(said, dlg_->driverState().language.load() == Language::English
                        ? file +
                              " is not an exported profile (it has no [Config7] section). "
                              "Nothing was changed."
                        : file + QStringLiteral(
                                     " 不是导出的配置文件（没有 [Config7] 节），未做任何更改。"));
    EXPECT_EQ(dlg_->driverState().config.buttonFunction, before.buttonFunction);
    EXPECT_EQ(dlg_->driverState().config.dpiStep, before.dpiStep);
}

TEST_F(MainWindowTest, HidingWithoutATrayKeepsTheWindowReachable) {
    Start();
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // the offscreen platform has none
    dlg_->HideToTray();
    QApplication::processEvents();
    EXPECT_TRUE(dlg_->isVisible());
    EXPECT_TRUE(dlg_->isMinimized());
    dlg_->RestoreFromAnotherCopy();
    QApplication::processEvents();
    EXPECT_FALSE(dlg_->isMinimized());
}

TEST_F(MainWindowTest, LanguageButtonsReloadTheLayoutTitleAndMacrosAndStoreTheChoice) {
    Start();
    const std::string englishLabel = layout().mainLabels[4];
    Click(layout().mainRegions[17]);
    EXPECT_EQ(dlg_->windowTitle(), QString::fromUtf8(kTitleChinese));
    EXPECT_EQ(ReadLanguageSetting(dir_ / "config.ini"), 0);
    EXPECT_NE(layout().mainLabels[4], englishLabel);
    MacroTable chinese;
    LoadMacroFile(dir_ / "Macro_CN.dat", chinese);
    EXPECT_EQ(dlg_->driverState().macros.slots[0].NameUtf8(), chinese.slots[0].NameUtf8());

    Click(layout().mainRegions[18]);
    EXPECT_EQ(dlg_->windowTitle(), QString::fromUtf8(kTitleEnglish));
    EXPECT_EQ(ReadLanguageSetting(dir_ / "config.ini"), 1);
    EXPECT_EQ(layout().mainLabels[4], englishLabel);
    EXPECT_GT(dlg_->driverState().macros.macroCount, 0);
}

TEST_F(MainWindowTest, FactoryResetRewritesProfilesAndMacrosAndUploads) {
    Start();
    {
        auto& config = dlg_->driverState().config;
        config.buttonFunction = {1, 31, 31, 31, 31, 31};
        config.fireTime = 299;
        ASSERT_TRUE(SaveProfile(dir_ / "config.ini", 1, config));
    }
    dlg_->driverState().macros.macroCount = 0;
    ASSERT_TRUE(SaveMacroFile(dir_ / "Macro_EN.dat", dlg_->driverState().macros));

    const std::size_t before = mouse_->lines().size();
    Click(layout().mainRegions[16]);
    MouseConfig builtIn;
    builtIn.SetFactoryValues();
    MouseConfig profile1;
    LoadProfile(dir_ / "config.ini", 1, false, Language::English, profile1);
    builtIn.MACRO_MODE2 = profile1.MACRO_MODE2;
    EXPECT_EQ(profile1.buttonFunction, builtIn.buttonFunction);
    EXPECT_EQ(profile1.fireTime, 50);

    MacroTable saved, defaults;
    LoadMacroFile(dir_ / "Macro_EN.dat", saved);
    LoadMacroFile(kBuild / "skins/INI_EN/defMacro.dat", defaults);
    EXPECT_EQ(saved.macroCount, defaults.macroCount);
    EXPECT_TRUE(
        mouse_->WaitForLine([](const std::string& l) { return l.rfind("07 12", 0) == 0; }, 5s));
    EXPECT_GT(mouse_->lines().size(), before);
}

// The reset in either language: what it replaced comes back through the
// window menu, and the menu offers it only while there is something to undo.
class FactoryResetUndoTest : public MainWindowTest, public ::testing::WithParamInterface<Language> {
  protected:
    // Opens the window's right-click menu; chooses the entry with id choose
    // when the menu has it, else closes the menu. Returns every entry's id and text.
    std::vector<std::pair<int, QString>> WindowMenu(int choose = kSeparatorItemId) {
        std::vector<std::pair<int, QString>> entries;
        test::WhileRunning(
            [&] {
                const QPoint at(40, 40);
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, dlg_->mapToGlobal(at));
                QApplication::sendEvent(dlg_.get(), &event);
            },
            [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (menu == nullptr || !menu->isVisible())
                    return false;
                QAction* chosen = nullptr;
                for (QAction* action : menu->actions()) {
                    entries.emplace_back(CommandIdOf(action), action->text());
                    if (choose != kSeparatorItemId && CommandIdOf(action) == choose)
                        chosen = action;
                }
                if (chosen != nullptr) {
                    menu->setActiveAction(chosen);
                    QTest::keyClick(menu, Qt::Key_Return);
                } else {
                    menu->close();
                }
                return true;
            });
        return entries;
    }
    static bool Offers(const std::vector<std::pair<int, QString>>& entries, Language language) {
        return std::find(entries.begin(), entries.end(),
                         std::pair{kCmdUndoFactoryReset, UndoFactoryResetMenuText(language)}) !=
               entries.end();
    }
    std::filesystem::path MacroFile() const {
        return dir_ / (GetParam() == Language::English ? "Macro_EN.dat" : "Macro_CN.dat");
    }
    // Starts on profile 1 with an edited profile and one recorded macro of the user's.
    void StartWithTheUsersWork() {
        ASSERT_TRUE(WriteLanguageSetting(dir_ / "config.ini", GetParam()));
        Start();
        auto& config = dlg_->driverState().config;
        config.buttonFunction = {1, 31, 31, 31, 31, 31};
        config.fireTime = 299;
        ASSERT_TRUE(SaveProfile(dir_ / "config.ini", 1, config));
        MacroTable mine;
        mine.macroCount = 1;
        ASSERT_TRUE(mine.slots[0].SetName("Recorded"));
        ASSERT_TRUE(SaveMacroFile(MacroFile(), mine));
        usersMacros_ = test::ReadFile(MacroFile());
    }
    std::string usersMacros_;
};

TEST_P(FactoryResetUndoTest, TheWindowMenuUndoesTheResetAndUploadsTheProfile) {
    const Language language = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithTheUsersWork());
    EXPECT_FALSE(Offers(WindowMenu(), language));

    Click(layout().mainRegions[16]);  // the reset acts at once
    EXPECT_NE(test::ReadFile(MacroFile()), usersMacros_);
    EXPECT_EQ(dlg_->driverState().config.fireTime, 50);
    EXPECT_EQ(dlg_->uiState().statusNote, FactoryResetNoteText(language).toStdString());

    const std::size_t before = mouse_->lines().size();
    ASSERT_TRUE(Offers(WindowMenu(kCmdUndoFactoryReset), language));
    EXPECT_EQ(test::ReadFile(MacroFile()), usersMacros_);
    EXPECT_EQ(dlg_->driverState().macros.slots[0].NameUtf8(), "Recorded");
    MouseConfig profile1;
    LoadProfile(dir_ / "config.ini", 1, false, language, profile1);
    EXPECT_EQ(profile1.fireTime, 299);
    EXPECT_EQ(dlg_->driverState().config.fireTime, 299);
    EXPECT_EQ(dlg_->driverState().config.buttonFunction, profile1.buttonFunction);
    // Uploaded as a profile choice is: slot 2 now reports to the PC.
    EXPECT_TRUE(mouse_->WaitForLine(
        [](const std::string& l) { return l.rfind("07 10 02 1F", 0) == 0; }, 5s));
    EXPECT_GT(mouse_->lines().size(), before);
    EXPECT_EQ(dlg_->uiState().statusNote, FactoryResetUndoneNoteText(language).toStdString());
    EXPECT_FALSE(Offers(WindowMenu(), language));  // gone once used
}

TEST_P(FactoryResetUndoTest, AnUnreadableKeptCopyIsNamedAndChangesNothing) {
    const Language language = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWithTheUsersWork());
    Click(layout().mainRegions[16]);
    const std::string settingsAfter = test::ReadFile(dir_ / "config.ini");
    const std::string macrosAfter = test::ReadFile(MacroFile());
    const std::filesystem::path copy = dir_ / "config.ini.before-reset";
    std::filesystem::remove(copy);
    std::filesystem::create_directory(copy);

    const QString told = test::AnswerMessageBox([&] { WindowMenu(kCmdUndoFactoryReset); });
    EXPECT_EQ(told, CannotUndoResetReadText(language, QString::fromStdString(copy.string())));
    EXPECT_EQ(test::ReadFile(dir_ / "config.ini"), settingsAfter);
    EXPECT_EQ(test::ReadFile(MacroFile()), macrosAfter);
    EXPECT_EQ(dlg_->driverState().config.fireTime, 50);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, FactoryResetUndoTest,
                         ::testing::Values(Language::English, Language::Chinese),
                         [](const auto& info) {
                             return info.param == Language::English ? "English" : "Chinese";
                         });

TEST_F(MainWindowTest, AButtonLabelOpensItsFunctionMenuAndAnyPressClosesIt) {
    Start();
    // Slot 2: slot 1 keeps the left click, so no warning comes first.
    Click(layout().mainRegions[26]);
    EXPECT_TRUE(dlg_->uiState().functionMenuOpen);
    EXPECT_EQ(dlg_->uiState().editedButtonRegion, 26);
    Click(layout().mainRegions[41]);
    EXPECT_FALSE(dlg_->uiState().functionMenuOpen);
}

TEST_F(MainWindowTest, TheAdvancedPageOwnsItsControlsAndRunsTheMacroCommands) {
    Start();
    Click(layout().mainRegions[10]);
    const auto* list = dlg_->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    const int before = dlg_->driverState().macros.macroCount;
    EXPECT_EQ(list->count(), before);
    auto* name = dlg_->findChild<QLineEdit*>(QStringLiteral("macroNameBox"));
    ASSERT_NE(name, nullptr);
    name->selectAll();  // typing replaces the selected macro's name
    QTest::keyClicks(name, QStringLiteral("Mine"));
    Click(layout().advancedRegions[2]);  // New
    EXPECT_EQ(dlg_->driverState().macros.macroCount, before + 1);
    EXPECT_EQ(list->count(), before + 1);
    Click(layout().mainRegions[9]);
    EXPECT_EQ(dlg_->findChild<QListWidget*>(), nullptr);
    EXPECT_EQ(dlg_->driverState().macros.slots[static_cast<std::size_t>(before)].NameUtf8(),
              "Mine");
}

// The keyboard drives the window through the same tables as the pointer.
TEST_F(MainWindowTest, TabWalksThePageAndKeysActAsClicks) {
    Start();
    const auto send = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = dlg_->focusWidget() != nullptr ? dlg_->focusWidget() : dlg_.get();
        QTest::keyClick(target, key, modifiers);
        QApplication::processEvents();
    };
    const auto focusOn = [&](FocusList list, int index) {
        const std::size_t count = FocusOrderOf(layout(), dlg_->uiState().page.load()).size();
        for (std::size_t i = 0; i <= count; ++i) {
            const FocusStop* stop = dlg_->keyboard().Current();
            if (stop != nullptr && stop->list == list && stop->index == index)
                return true;
            send(Qt::Key_Tab);
        }
        return false;
    };
    const QImage before = Frame();
    // The window walks the model's Tab order, each list entered at its current value.
    FocusCursor model;
    model.Reset(FocusOrderOf(layout(), Page::Main));
    const auto isCurrent = [&](const FocusStop& stop) {
        return IsCurrentValue(stop, dlg_->driverState().config,
                              dlg_->driverState().currentProfile.load());
    };
    std::vector<FocusStop> walk;
    for (const FocusStop* next = model.Step(true, isCurrent);
         walk.empty() || !(*next == walk.front()); next = model.Step(true, isCurrent)) {
        ASSERT_LT(walk.size(), model.order().size());
        walk.push_back(*next);
        send(Qt::Key_Tab);
        const FocusStop* stop = dlg_->keyboard().Current();
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(*stop, *next);
    }
    ASSERT_GT(walk.size(), 2u);
    send(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(*dlg_->keyboard().Current(), walk[walk.size() - 2]);

    // The profiles are one stop, entered at profile 1: Right loads profile 2
    // and 3 as clicks on them do, and Tab leaves the list; the ring shows.
    ASSERT_TRUE(focusOn(FocusList::Main, 4));
    send(Qt::Key_Right);
    EXPECT_EQ(dlg_->driverState().currentProfile.load(), 2);
    send(Qt::Key_Right);
    EXPECT_EQ(dlg_->driverState().currentProfile.load(), 3);
    EXPECT_EQ(dlg_->keyboard().Current()->index, 6);
    send(Qt::Key_Tab);
    EXPECT_EQ(FocusGroupOf(*dlg_->keyboard().Current()), kOwnStop);
    send(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(dlg_->keyboard().Current()->index, 6);
    const SkinRegion& ring = layout().mainRegions[6];
    EXPECT_NE(Frame().pixel(ring.x + 1, ring.y + ring.height / 2),
              before.pixel(ring.x + 1, ring.y + ring.height / 2));

    // Return on button 2's field opens its function menu; Escape closes it.
    ASSERT_TRUE(focusOn(FocusList::Main, 26));
    send(Qt::Key_Return);
    EXPECT_TRUE(dlg_->uiState().functionMenuOpen);
    send(Qt::Key_Escape);
    EXPECT_FALSE(dlg_->uiState().functionMenuOpen);
    // The menu's keys reach it from the window: Down three times and Return
    // give button 2 the third function; the focus stays on its field.
    send(Qt::Key_Space);
    ASSERT_TRUE(dlg_->uiState().functionMenuOpen);
    for (int i = 0; i < 3; ++i)
        send(Qt::Key_Down);
    send(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg_->uiState().functionMenuOpen; }, 3000));
    {
        std::lock_guard lock(dlg_->driverState().profileLock);
        EXPECT_EQ(dlg_->driverState().config.buttonFunction[1], 3);
    }
    EXPECT_EQ(dlg_->keyboard().Current()->index, 26);

    // Ctrl+Tab switches pages; the advanced page's controls join the order.
    send(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(dlg_->uiState().page.load(), Page::Advanced);
    ASSERT_TRUE(focusOn(FocusList::ChildControl, 1));
    EXPECT_NE(dlg_->focusWidget(), nullptr);
    EXPECT_NE(dlg_->focusWidget(), dlg_.get());
    send(Qt::Key_Tab);
    EXPECT_NE(dlg_->keyboard().Current(), nullptr);
    send(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(dlg_->uiState().page.load(), Page::Color);
}

// Screen readers see each region of the shown page as a named child.
TEST_F(MainWindowTest, EveryReachableRegionIsANamedAccessibleChild) {
    Start();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(dlg_.get());
    ASSERT_NE(window, nullptr);
    const auto children = [&] {
        std::map<QString, QAccessibleInterface*> byName;
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            EXPECT_NE(child, nullptr) << i;
            if (child == nullptr)
                continue;
            EXPECT_EQ(window->indexOfChild(child), i);
            EXPECT_NE(child->role(), QAccessible::NoRole) << i;
            EXPECT_FALSE(child->text(QAccessible::Name).isEmpty()) << i;
            byName[child->text(QAccessible::Name)] = child;
        }
        return byName;
    };
    // The keyboard's stops, then the status line.
    EXPECT_EQ(window->childCount(),
              static_cast<int>(FocusOrderOf(layout(), Page::Main).size()) + 1);
    auto named = children();
    ASSERT_TRUE(named.count("Profile 1"));
    EXPECT_EQ(named["Profile 1"]->role(), QAccessible::RadioButton);
    EXPECT_TRUE(named["Profile 1"]->state().checked);
    EXPECT_FALSE(named["Profile 2"]->state().checked);
    ASSERT_TRUE(named.count("Main"));
    EXPECT_EQ(named["Main"]->role(), QAccessible::PageTab);
    EXPECT_TRUE(named["Main"]->state().selected);
    // A slot field is named by its button and the function it shows.
    const QString leftClick = QStringLiteral("Button 1: Left click");
    ASSERT_TRUE(named.count(leftClick));
    EXPECT_EQ(named[leftClick]->role(), QAccessible::ButtonMenu);
    EXPECT_TRUE(named[leftClick]->state().hasPopup);
    EXPECT_FALSE(named["Profile 1"]->state().hasPopup);
    // Their actions click them: a slot field shows its menu, a profile loads.
    ASSERT_NE(named[leftClick]->actionInterface(), nullptr);
    EXPECT_EQ(named[leftClick]->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::showMenuAction()});
    named["Profile 2"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(dlg_->driverState().currentProfile.load(), 2);
    EXPECT_TRUE(named["Profile 2"]->state().checked);
    named["Profile 1"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(named[leftClick]->rect().topLeft(),
              dlg_->mapToGlobal(QPoint(layout().mainRegions[25].x, layout().mainRegions[25].y)));

    // The status line is the last child: a text that says what the window
    // says, with the waiting button's number even while it blinks off.
    QAccessibleInterface* status = window->child(window->childCount() - 1);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    ASSERT_NE(status->textInterface(), nullptr);
    const int slot = dlg_->driverState().handshake.startButtonSlot.load();
    ASSERT_FALSE(dlg_->driverState().handshake.driverReady.load());
    const QString waiting =
        QStringLiteral("Configuration done,click key [%1] to start driver").arg(slot);
    EXPECT_EQ(status->text(QAccessible::Name), waiting);
    EXPECT_EQ(status->textInterface()->text(0, status->textInterface()->characterCount()), waiting);
    dlg_->uiState().statusNote = "Profile 4 for xmessage";
    EXPECT_EQ(status->text(QAccessible::Name),
              QStringLiteral("Profile 4 for xmessage: click key [%1]").arg(slot));
    dlg_->uiState().statusNote.clear();

    // The keyboard's focus shows in the state.
    QTest::keyClick(dlg_.get(), Qt::Key_Tab);
    const FocusStop* focused = dlg_->keyboard().Current();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(window->child(0)->state().focused);
    EXPECT_FALSE(window->child(1)->state().focused);

    // Regions that show only a picture are named in the interface language.
    const auto nameOf = [&](int region) {
        const std::vector<FocusStop> order = FocusOrderOf(layout(), Page::Main);
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i].list == FocusList::Main && order[i].index == region)
                return window->child(static_cast<int>(i))->text(QAccessible::Name);
        }
        return QString();
    };
    struct Named {
        int region;
        const char* english;
        const char* chinese;
    };
    const Named pictureOnly[] = {{12, "Minimise", "最小化"},
                                 {19, "Help", "帮助"},
                                 {25, "Button 1: Left click", "按键 1：左键单击"},
                                 {47, "DPI level 2 on", "DPI 档位 2 启用"},
                                 {66, "DPI level 2 step 2", "DPI 档位 2 第 2 级"}};
    for (const bool chinese : {false, true}) {
        if (chinese)
            Click(layout().mainRegions[17]);
        for (const Named& n : pictureOnly)
            EXPECT_EQ(nameOf(n.region), QString::fromUtf8(chinese ? n.chinese : n.english));
    }
    Click(layout().mainRegions[18]);

    // The advanced page: its fire slider carries the interval as its value.
    dlg_->driverState().config.fireTime = 120;
    Click(layout().mainRegions[10]);
    named = children();
    ASSERT_TRUE(named.count("Fire interval"));
    QAccessibleInterface* slider = named["Fire interval"];
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    ASSERT_NE(slider->valueInterface(), nullptr);
    EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), 120);
}

// Run by CTest under QT_SCALE_FACTOR (2 and 1.5): the window keeps its
// logical size and click regions and paints from the 2x pictures, so its
// frame is closer to the 2x picture brought to the frame's size than to the
// 1x picture scaled up, wherever the two differ.
using ScaledWindowTest = MainWindowTest;

TEST_F(ScaledWindowTest, TheFrameIsPaintedFromTheSharpPictures) {
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    if (factor.isEmpty())
        GTEST_SKIP() << "run under QT_SCALE_FACTOR";
    const qreal ratio = factor.toDouble();
    Start();
    ASSERT_DOUBLE_EQ(dlg_->devicePixelRatioF(), ratio);
    const QImage normal = Picture("main_normal.jpg");
    EXPECT_EQ(dlg_->size(), normal.size());
    const QImage frame = Frame();
    ASSERT_EQ(frame.size(), (QSizeF(normal.size()) * ratio).toSize());
    if (ratio > 1) {
        const QImage sharp =
            Picture("main_normal@2x.jpg")
                .scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage soft =
            normal.scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const auto distance = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b));
        };
        int telling = 0;
        int sharpCloser = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const int toSharp = distance(frame.pixel(x, y), sharp.pixel(x, y));
                const int toSoft = distance(frame.pixel(x, y), soft.pixel(x, y));
                if (std::abs(toSharp - toSoft) > 30) {
                    ++telling;
                    sharpCloser += toSharp < toSoft;
                }
            }
        }
        std::printf("pixels telling 2x from 1x: %d, closer to 2x: %d\n", telling, sharpCloser);
        EXPECT_GT(telling, 1000);
        EXPECT_GT(sharpCloser, telling * 9 / 10);
    }
    // Clicks still land on the regions in logical pixels.
    Click(layout().mainRegions[5]);
    EXPECT_EQ(dlg_->driverState().currentProfile.load(), 2);
}

TEST(SingleInstanceTest, ASecondCopyShowsTheFirstAndAStaleSocketIsReplaced) {
    ScratchDir dir;
    const QString name = QString::fromStdString((dir / "CPelorixApp").string());
    // A socket file that nobody listens on, as a crashed copy leaves it.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.toUtf8().constData());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    SingleInstance first(name);
    ASSERT_TRUE(first.Claim());
    int shows = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shows; });

    SingleInstance second(name);
    EXPECT_FALSE(second.Claim());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows == 1; }, 5000));
}

// Sets environment variables for one test and puts the old values back.
class EnvScope {
  public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvScope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SingleInstanceTest, WithoutARuntimeFolderTheSocketLiesInAPrivateFolderOfTheUser) {
    ScratchDir dir;
    namespace fs = std::filesystem;
    // Neither $XDG_RUNTIME_DIR nor Qt's own fallback, $TMPDIR/runtime-USER, is a folder.
    test::WriteFile(dir / "runtime", "");
    fs::create_directories(dir / "tmp");
    const QString user = QDir::home().dirName();
    EnvScope env;
    env.Set("XDG_RUNTIME_DIR", (dir / "runtime").string());
    env.Set("TMPDIR", (dir / "tmp").string());
    env.Set("XDG_CACHE_HOME", (dir / "cache").string());
    for (const char* name : {"runtime-root", "runtime-nobody"})
        test::WriteFile(dir / "tmp" / name, "");
    test::WriteFile(dir / "tmp" / ("runtime-" + user.toStdString()), "");

    const auto folder = dir / "cache" / "pelorix";
    const auto modeOf = [&] {
        struct stat st {};
        return ::lstat(folder.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777u;
    };
    EXPECT_EQ(SingleInstance::DefaultName().toStdString(), (folder / "CPelorixApp").string());
    EXPECT_EQ(modeOf(), 0700u);
    // A folder opened to others is closed again; a link in its place is refused.
    fs::permissions(folder, fs::perms::all);
    EXPECT_EQ(SingleInstance::DefaultName().toStdString(), (folder / "CPelorixApp").string());
    EXPECT_EQ(modeOf(), 0700u);
    fs::remove(folder);
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", folder);
    EXPECT_EQ(SingleInstance::DefaultName(), QString());
    SingleInstance unchecked(SingleInstance::DefaultName());
    EXPECT_TRUE(unchecked.Claim());
}

constexpr uid_t kNobody = 65534;

// A child process of another user (nobody) that runs body; root only.
pid_t ForkAsNobody(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(120);
        // Nothing may leave the child but its exit: not even an exception
        // back into the test runner.
        try {
            ::_exit(body());
        } catch (...) {
            ::_exit(121);
        }
    }
    return pid;
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    return address;
}

TEST(SingleInstanceTest, ASocketOfAnotherUserIsNeitherObeyedNorGivenWayTo) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process of another user";
    namespace fs = std::filesystem;
    ScratchDir dir;
    fs::permissions(dir.path(), fs::perms::all);

    // Another user listens under the name first.
    const std::string squatted = (dir / "CPelorixApp").string();
    const sockaddr_un squattedAddress = AddressOf(squatted);
    const pid_t squatter = ForkAsNobody([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&squattedAddress),
                   sizeof squattedAddress) != 0 ||
            ::listen(fd, 8) != 0)
            return 1;
        for (;;)
            ::close(::accept(fd, nullptr, nullptr));
    });
    ASSERT_GT(squatter, 0);
    const bool listening = test::WaitUntil([&] { return test::Listening(squatted); });
    SingleInstance mine(QString::fromStdString(squatted));
    const bool first = listening && mine.Claim();
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
    ASSERT_TRUE(listening);
    EXPECT_TRUE(first) << "gave way to another user's socket";

    // Another user asks a running copy to show itself: ignored; the same user: obeyed.
    const QString name = QString::fromStdString((dir / "own").string());
    SingleInstance running(name);
    ASSERT_TRUE(running.Claim());
    fs::permissions(dir / "own", fs::perms::all);  // let the stranger reach it at all
    int shows = 0;
    QObject::connect(&running, &SingleInstance::showRequested, [&] { ++shows; });
    const sockaddr_un ownAddress = AddressOf((dir / "own").string());
    const pid_t stranger = ForkAsNobody([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&ownAddress), sizeof ownAddress) != 0)
            return 1;
        const char show[] = "show\n";
        if (::write(fd, show, sizeof show - 1) != static_cast<ssize_t>(sizeof show - 1))
            return 2;
        char answer = 0;
        while (::read(fd, &answer, 1) > 0) {
        }
        return 0;
    });
    ASSERT_GT(stranger, 0);
    int status = -1;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ::waitpid(stranger, &status, WNOHANG) == stranger; }, 5000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    QTest::qWait(200);
    EXPECT_EQ(shows, 0);
    SingleInstance second(name);
    EXPECT_FALSE(second.Claim());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows == 1; }, 5000));
}

// A fresh build tree: the program, its skins, the factory config.ini and no
// macro files. Its first start under the offscreen platform reaches the
// upload; a message box would stop it before that.
TEST(FreshProgramFolderTest, TheFirstStartUploadsWithoutAnyMessageBox) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    const fs::path program = dir / "build";
    fs::create_directories(program);
    std::error_code ec;
    fs::create_hard_link(kBuild / "pelorix", program / "pelorix", ec);
    if (ec)
        fs::copy_file(kBuild / "pelorix", program / "pelorix");
    fs::create_directory_symlink(kBuild / "skins", program / "skins");
    fs::copy_file(fs::path(PELORIX_SOURCE_DIR) / "resources/program/config.ini",
                  program / "config.ini");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);

    const fs::path socket =
        fs::temp_directory_path() / ("pelorix-fresh-" + std::to_string(::getpid()) + ".sock");
    test::ChildProcess mouse((kBuild / "pelorix-virtual-mouse").string(), {socket.string()});
    ASSERT_TRUE(test::WaitUntil([&] { return test::Listening(socket); }));
    test::ChildProcess window((program / "pelorix").string(), {"--virtual-mouse", socket.string()},
                              {"QT_QPA_PLATFORM=offscreen", "PELORIX_ALLOW_ROOT=1",
                               "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                               "PELORIX_INJECTOR=log:" + (dir / "inject.log").string(),
                               "DBUS_SESSION_BUS_ADDRESS=", "XDG_CURRENT_DESKTOP="});
    // The last report of an upload is the fire interval (07 12 ...).
    EXPECT_TRUE(
        mouse.WaitForLine([](const std::string& line) { return line.starts_with("07 12"); }, 20s))
        << window.errorOutput();
    window.ReadToEnd(200ms);
    EXPECT_EQ(window.errorOutput().find("\xE6\x89\xBE\xE4\xB8\x8D\xE5\x88\xB0"),
              std::string::npos)  // 找不到配置文件
        << window.errorOutput();
    // Seeded from the default macro files (compared whole, printed only by name).
    const std::pair<const char*, const char*> seeded[] = {{"Macro_EN.dat", "INI_EN/defMacro.dat"},
                                                          {"Macro_CN.dat", "INI_CN/defMacro.dat"}};
    for (const auto& [name, from] : seeded) {
        EXPECT_TRUE(fs::exists(program / name)) << name;
        EXPECT_TRUE(test::ReadFile(program / name) == test::ReadFile(kBuild / "skins" / from))
            << name;
    }
    fs::remove(socket);
}

QImage Filled(int size, Qt::GlobalColor colour) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(PictureCacheTest, APictureReplacedOnDiskShowsWithinTheCheckInterval) {
    ScratchDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    ASSERT_TRUE(Filled(4, Qt::red).save(folder + "/p.png"));
    auto now = std::chrono::steady_clock::now();
    PictureCache cache(folder, [&] { return now; });
    cache.Preload({"p.png"});
    EXPECT_EQ(cache.Get("p.png").pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_TRUE(cache.Get("missing.jpg").isNull());

    // Written in place, with no notification read yet: paints in the same
    // second keep the decoded picture without looking at the file.
    ASSERT_TRUE(Filled(6, Qt::blue).save(folder + "/p.png"));
    now += PictureCache::kCheckInterval / 2;
    EXPECT_EQ(cache.Get("p.png").size(), QSize(4, 4));
    now += PictureCache::kCheckInterval / 2;
    EXPECT_EQ(cache.Get("p.png").size(), QSize(6, 6));
    EXPECT_EQ(cache.Get("p.png").pixel(0, 0), QColor(Qt::blue).rgb());

    // Replaced through a rename: the folder's notification makes the next use
    // take it, before the interval is over.
    ASSERT_TRUE(Filled(8, Qt::green).save(folder + "/q.png"));
    ASSERT_TRUE(QFile::remove(folder + "/p.png"));
    ASSERT_TRUE(QFile::rename(folder + "/q.png", folder + "/p.png"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache.Get("p.png").size() == QSize(8, 8); }, 5000));
}

// The largest difference of any colour channel between two images of one size.
int LargestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

TEST(SkinPainterTest, LabelsDrawWhatPlainTextDrawingDraws) {
    // Labels are drawn once into an image and blended from it after; blending
    // the image rounds once more than blending the glyphs, so a channel may
    // differ by one level, no more. Each is drawn twice: the second time comes
    // from the caches, over the first.
    PictureCache pictures;
    QFont latin;
    latin.setFamilies({"DejaVu Sans Mono", "monospace"});
    latin.setPixelSize(14);
    QFont chinese;
    chinese.setFamilies({"WenQuanYi Zen Hei", "Noto Sans CJK SC", "sans-serif"});
    chinese.setPixelSize(12);
    const SkinRegion region{10, 10, 180, 24};
    for (const QFont& font : {latin, chinese}) {
        SkinPainter skin(pictures);
        skin.SetFont(font);
        for (const char* text :
             {"OK,driver is working...", "驱动运行中...", "[↓]12", "Wheel 宏 x"}) {
            for (const bool left : {false, true}) {
                // 1.5 draws the glyphs themselves: an image would fall between device pixels.
                for (const qreal ratio : {1.0, 2.0, 1.5}) {
                    SCOPED_TRACE(::testing::Message() << text << " at " << ratio);
                    const DrawStep step{.kind = DrawStepKind::Text,
                                        .text = text,
                                        .region = region,
                                        .colour = kTextRed,
                                        .leftAligned = left};
                    QImage shaped;
                    ResetFrame(shaped, QSize(200, 200), ratio);
                    {
                        QPainter painter(&shaped);
                        skin.Execute(painter, {step});
                        skin.Execute(painter, {step});
                    }
                    QImage plain;
                    ResetFrame(plain, QSize(200, 200), ratio);
                    {
                        QPainter painter(&plain);
                        painter.setFont(font);
                        const QFontMetrics metrics(font);
                        const QString qtext = QString::fromUtf8(text);
                        const SkinPoint origin = TextOrigin(
                            region, metrics.horizontalAdvance(qtext), metrics.height(), left);
                        painter.setPen(QColor(255, 0, 0));
                        painter.drawText(QPoint(origin.x, origin.y + metrics.ascent()), qtext);
                        painter.drawText(QPoint(origin.x, origin.y + metrics.ascent()), qtext);
                    }
                    EXPECT_LE(LargestChannelDifference(shaped, plain), 1);
                    QImage black;
                    ResetFrame(black, QSize(200, 200), ratio);
                    EXPECT_GT(LargestChannelDifference(plain, black), 200);
                    // Every drawn pixel lies within the step's bounds.
                    const QRect bounds = skin.Bounds(step);
                    for (int y = 0; y < plain.height(); ++y) {
                        for (int x = 0; x < plain.width(); ++x) {
                            if (plain.pixel(x, y) != qRgb(0, 0, 0)) {
                                ASSERT_TRUE(
                                    bounds.contains(QPoint(qFloor(x / ratio), qFloor(y / ratio))))
                                    << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(SkinPainterTest, ATextWhollyInAnotherScriptIsDrawnWithFullHinting) {
    // The language button's "中文" in the Latin label font comes from a
    // fallback font; full hinting keeps FreeType's auto-hinter from reading
    // megabytes of it.
    PictureCache pictures;
    QFont latin;
    latin.setFamilies({"DejaVu Sans Mono", "monospace"});
    latin.setPixelSize(14);
    QFont hinted = latin;
    hinted.setHintingPreference(QFont::PreferFullHinting);
    SkinPainter skin(pictures);
    skin.SetFont(latin);
    const SkinRegion region{10, 10, 40, 24};
    const DrawStep step{
        .kind = DrawStepKind::Text, .text = "中文", .region = region, .colour = kTextWhite};
    QImage shaped = Filled(60, Qt::black);
    {
        QPainter painter(&shaped);
        skin.Execute(painter, {step});
    }
    QImage plain = Filled(60, Qt::black);
    {
        QPainter painter(&plain);
        painter.setFont(hinted);
        painter.setPen(Qt::white);
        const QFontMetrics metrics(latin);
        const SkinPoint origin = TextOrigin(region, QFontMetrics(hinted).horizontalAdvance("中文"),
                                            metrics.height(), false);
        painter.drawText(QPoint(origin.x, origin.y + metrics.ascent()), "中文");
    }
    EXPECT_EQ(shaped, plain);
    EXPECT_NE(plain, Filled(60, Qt::black));
}

TEST(WindowShapeTest, TheCachedShapeServesUntilTheMaskChanges) {
    ScratchDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const QString mask = folder + "/mask.png";
    const QString cache = folder + "/mask.region";
    QImage left = Filled(8, Qt::white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 3; ++x)
            left.setPixel(x, y, qRgb(0, 0, 0));
    ASSERT_TRUE(left.save(mask));
    const WindowShape built = LoadWindowShape(mask, cache);
    EXPECT_EQ(built.size, QSize(8, 8));
    EXPECT_EQ(built.region, QRegion(0, 0, 3, 8));
    ASSERT_TRUE(QFile::exists(cache));

    // Same name, size and time but undecodable bytes: only the cache can answer.
    const auto path = std::filesystem::path(mask.toStdString());
    const auto size = std::filesystem::file_size(path);
    const auto time = std::filesystem::last_write_time(path);
    {
        QFile file(mask);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(QByteArray(static_cast<qsizetype>(size), 'x')),
                  static_cast<qint64>(size));
    }
    std::filesystem::last_write_time(path, time);
    EXPECT_EQ(LoadWindowShape(mask, cache).region, QRegion(0, 0, 3, 8));

    // A new mask (a new file, another time) is built again.
    QImage top = Filled(8, Qt::white);
    for (int x = 0; x < 8; ++x)
        top.setPixel(x, 0, qRgb(0, 0, 0));
    ASSERT_TRUE(QFile::remove(mask));
    ASSERT_TRUE(top.save(mask));
    EXPECT_EQ(LoadWindowShape(mask, cache).region, QRegion(0, 0, 8, 1));
    EXPECT_EQ(LoadWindowShape(mask, cache).region, QRegion(0, 0, 8, 1));
    EXPECT_TRUE(LoadWindowShape(folder + "/none.png", cache).size.isEmpty());
}

// A picture with its "@2x" twin: the 1x one plain red, the twin a
// checkerboard of single pixels that no upscale of the red could produce.
struct TwinPictures {
    TwinPictures() {
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        QImage board(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x)
                board.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 255) : qRgb(0, 255, 0));
        }
        EXPECT_TRUE(red.save(folder() + "/p.png"));
        EXPECT_TRUE(board.save(folder() + "/p@2x.png"));
        EXPECT_TRUE(red.save(folder() + "/single.png"));
    }
    QString folder() const { return QString::fromStdString(dir.path().string()); }
    ScratchDir dir;
};

TEST(PictureCacheTest, AHigherRatioTakesTheTwinWhereThereIsOne) {
    TwinPictures files;
    PictureCache cache(files.folder());
    const QImage& sharp = cache.GetForRatio("p.png", 2);
    EXPECT_EQ(sharp.size(), QSize(8, 8));
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
    EXPECT_EQ(cache.GetForRatio("p.png", 1.25).size(), QSize(8, 8));
    EXPECT_EQ(cache.GetForRatio("p.png", 1).size(), QSize(4, 4));
    // Without a twin the 1x picture serves every ratio.
    const QImage& single = cache.GetForRatio("single.png", 2);
    EXPECT_EQ(single.size(), QSize(4, 4));
    EXPECT_EQ(single.devicePixelRatio(), 1);
    EXPECT_TRUE(cache.GetForRatio("missing.png", 2).isNull());
}

TEST(SkinPainterTest, FramesAtAHigherRatioCopyFromTheTwinPixelForPixel) {
    TwinPictures files;
    PictureCache cache(files.folder());
    DrawStep copy;
    copy.picture = "p.png";
    copy.source = SkinRegion{1, 1, 2, 2};
    copy.target = SkinPoint{3, 3};
    const QFont font;

    QImage frame;
    ResetFrame(frame, QSize(6, 6), 1);
    ExecuteFrame(frame, {copy}, cache, font);
    EXPECT_EQ(frame.size(), QSize(6, 6));
    EXPECT_EQ(frame.pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(frame.pixel(4, 4), qRgb(255, 0, 0));
    EXPECT_EQ(frame.pixel(5, 5), qRgb(0, 0, 0));

    // Twice the pixels: the target's 4x4 device pixels are the twin's source
    // pixels (2..5, 2..5) unchanged, and nothing spills over.
    ResetFrame(frame, QSize(6, 6), 2);
    ExecuteFrame(frame, {copy}, cache, font);
    ASSERT_EQ(frame.size(), QSize(12, 12));
    EXPECT_EQ(frame.devicePixelRatio(), 2);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 6 && x < 10 && y >= 6 && y < 10;
            const QRgb expected =
                !inside ? qRgb(0, 0, 0) : ((x - 4 + y - 4) % 2 ? qRgb(0, 0, 255) : qRgb(0, 255, 0));
            EXPECT_EQ(frame.pixel(x, y), expected) << x << "," << y;
        }
    }

    // A fractional ratio scales the twin down: green and blue, never red.
    ResetFrame(frame, QSize(6, 6), 1.5);
    ExecuteFrame(frame, {copy}, cache, font);
    ASSERT_EQ(frame.size(), QSize(9, 9));
    const QRgb middle = frame.pixel(6, 6);
    EXPECT_LT(qRed(middle), 40);
    EXPECT_GT(qGreen(middle) + qBlue(middle), 200);
}

TEST(PictureCacheTest, KeptPartsDrawWhatTheWholePictureDraws) {
    // Every pixel of each picture its own colour, so a part read from the
    // wrong place shows.
    ScratchDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    for (const auto& [name, size] : {std::pair{"p.png", 6}, std::pair{"p@2x.png", 12}}) {
        QImage picture(size, size, QImage::Format_RGB32);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                picture.setPixel(x, y, qRgb(x * 20, y * 20, 100));
        }
        ASSERT_TRUE(picture.save(folder + "/" + name));
    }
    auto copy = [](SkinRegion source, SkinPoint target) {
        return DrawStep{.picture = "p.png", .source = source, .target = target};
    };
    const std::vector<DrawStep> steps = {
        copy({1, 1, 2, 2}, {0, 0}),  // a kept part whole
        copy({2, 1, 1, 2}, {3, 3}),  // inside a kept part
        copy({3, 3, 3, 3}, {2, 2}),  // outside every part: the whole picture serves
    };
    const QRegion clip = QRegion(0, 0, 6, 6) - QRegion(1, 1, 1, 4);
    for (const qreal ratio : {1.0, 2.0}) {
        for (const bool clipped : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "ratio " << ratio << (clipped ? ", clipped" : ""));
            auto draw = [&](PictureCache& pictures) {
                QImage frame;
                ResetFrame(frame, QSize(6, 6), ratio);
                QPainter painter(&frame);
                SkinPainter(pictures).Execute(painter, steps, clipped ? &clip : nullptr);
                return frame;
            };
            PictureCache whole(folder);
            PictureCache parted(folder);
            parted.KeepParts("p.png", {QRect(1, 1, 2, 2), QRect(4, 0, 2, 2)});
            EXPECT_EQ(draw(parted), draw(whole));
            // Named whole, a picture comes whole.
            EXPECT_EQ(parted.Get("p.png"), whole.Get("p.png"));
        }
    }
}

TEST(MainFrameTest, BlackWhereNoPictureCoversThePaintedRegion) {
    // Painted over stale white pixels: the page's picture where it reaches,
    // black everywhere else.
    ScratchDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    ASSERT_TRUE(Filled(4, Qt::red).save(folder + "/p.png"));
    struct Case {
        const char* name;
        const char* picture;
        SkinRegion source;
        QRect red;
    };
    const Case cases[] = {
        {"the picture covers the copy", "p.png", {0, 0, 4, 4}, QRect(1, 1, 4, 4)},
        {"a copy larger than the picture", "p.png", {0, 0, 6, 6}, QRect(1, 1, 4, 4)},
        {"a missing picture", "none.png", {0, 0, 6, 6}, QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureCache pictures(folder);
        MainFrame frame(pictures);
        QImage screen = Filled(8, Qt::white);
        {
            QPainter painter(&screen);
            frame.Paint(
                painter, QRegion(0, 0, 7, 8),
                frame.Plan({DrawStep{.picture = c.picture, .source = c.source, .target = {1, 1}}}));
        }
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const QRgb expected = x == 7                 ? qRgb(255, 255, 255)
                                      : c.red.contains(x, y) ? qRgb(255, 0, 0)
                                                             : qRgb(0, 0, 0);
                EXPECT_EQ(screen.pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(MainFrameTest, OnlyACopyThatDrawsHidesTheOneBelow) {
    // The page's red picture, then a green copy over part of it and a copy
    // from a missing picture over all of it: what the missing one would
    // cover keeps the red.
    ScratchDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    ASSERT_TRUE(Filled(8, Qt::red).save(folder + "/page.png"));
    ASSERT_TRUE(Filled(8, Qt::green).save(folder + "/lit.png"));
    PictureCache pictures(folder);
    MainFrame frame(pictures);
    QImage screen = Filled(8, Qt::white);
    {
        QPainter painter(&screen);
        frame.Paint(painter, QRegion(0, 0, 8, 8),
                    frame.Plan({DrawStep{.picture = "page.png", .source = {0, 0, 8, 8}},
                                DrawStep{.picture = "lit.png", .source = {0, 0, 4, 8}},
                                DrawStep{.picture = "none.png", .source = {0, 0, 8, 8}}}));
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(screen.pixel(x, y), x < 4 ? qRgb(0, 255, 0) : qRgb(255, 0, 0))
                << x << "," << y;
    }
}

TEST(MainFrameTest, APlannedFrameIsWhatItsInputsCompose) {
    // Frames are remembered by their inputs: going back and forth, and after
    // a change of anything else, each plan holds what the inputs compose.
    SkinLayout layout = testing::TestLayout();
    PictureCache pictures;
    MainFrame frame(pictures);
    FrameInputs off{.layout = layout};
    off.config.SetFactoryValues();
    FrameInputs on = off;
    on.hoverMain = 25;
    FrameInputs dpi = on;
    dpi.config.dpiLevel = 2;
    FrameInputs blink = off;
    blink.statusBlinkOn = true;
    for (const FrameInputs* in : {&off, &on, &off, &on, &dpi, &off, &blink, &on, &dpi, &off})
        EXPECT_EQ(frame.Plan(*in)->steps, ComposeMainFrame(*in));
    // The same inputs twice in a row: the frame planned the first time.
    EXPECT_EQ(frame.Plan(on), frame.Plan(on));
    // A new font plans again (the texts' bounds change with it).
    const FrameRef before = frame.Plan(on);
    QFont font;
    font.setPixelSize(21);
    frame.SetFont(font);
    const FrameRef after = frame.Plan(on);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->steps, before->steps);
    // The layout read again in place (another language, then back).
    layout.mainRegions[25].x += 7;
    frame.ForgetPlans();
    EXPECT_EQ(frame.Plan(on)->steps, ComposeMainFrame(on));
}

TEST(MainFrameTest, NearbyRectanglesPaintedTogetherKeepTheGapBetweenThem) {
    // Two rectangles one pixel apart are painted as one, but the column
    // between them is not part of the paint and keeps its stale white.
    ScratchDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    ASSERT_TRUE(Filled(8, Qt::red).save(folder + "/p.png"));
    PictureCache pictures(folder);
    MainFrame frame(pictures);
    QImage screen = Filled(8, Qt::white);
    {
        QPainter painter(&screen);
        frame.Paint(painter, QRegion(0, 0, 3, 8) | QRegion(4, 0, 3, 8),
                    frame.Plan({DrawStep{.picture = "p.png", .source = {0, 0, 8, 8}}}));
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const QRgb expected = x == 3 || x == 7 ? qRgb(255, 255, 255) : qRgb(255, 0, 0);
            EXPECT_EQ(screen.pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(MainFrameTest, APaintLeavesThePainterAsItFoundIt) {
    // The window draws the focus ring after the frame: a paint of several
    // rectangles must not leave the last one's clip behind, or the ring shows
    // only inside that rectangle (on a real display every paint of the shaped
    // window is one).
    ScratchDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    ASSERT_TRUE(Filled(8, Qt::red).save(folder + "/p.png"));
    PictureCache pictures(folder);
    MainFrame frame(pictures);
    QImage screen = Filled(8, Qt::white);
    QPainter painter(&screen);
    frame.Paint(painter, QRegion(0, 0, 2, 8) | QRegion(6, 6, 2, 2),
                frame.Plan({DrawStep{.picture = "p.png", .source = {0, 0, 8, 8}}}));
    EXPECT_FALSE(painter.hasClipping());
    painter.fillRect(QRect(3, 0, 2, 8), Qt::blue);
    painter.end();
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(screen.pixel(3, y), qRgb(0, 0, 255)) << y;
}

TEST(WindowCommandLineTest, HideStaysOneWordAndUnknownOptionsAreErrors) {
    using Action = WindowCommandLine::Action;
    struct Case {
        QStringList args;
        Action action;
        bool hidden;
    };
    const Case cases[] = {
        {{}, Action::Start, false},
        {{"-HIDE"}, Action::Start, true},
        {{"--HIDE"}, Action::Start, true},
        {{"HIDE"}, Action::Start, true},
        {{"--virtual-mouse", "/s", "-HIDE"}, Action::Start, true},
        {{"--virtual-mouse=/s"}, Action::Start, false},
        {{"-hide"}, Action::UsageError, false},
        {{"-HIDDEN"}, Action::UsageError, false},
        {{"--frobnicate"}, Action::UsageError, false},
        {{"extra"}, Action::UsageError, false},
        {{"--virtual-mouse"}, Action::UsageError, false},
        {{"--help"}, Action::Help, false},
        {{"-h"}, Action::Help, false},
        {{"--version"}, Action::Version, false},
    };
    for (const auto& c : cases) {
        const WindowCommandLine line = ParseWindowCommandLine(QStringList{"pelorix"} + c.args);
        const std::string joined = c.args.join(' ').toStdString();
        EXPECT_EQ(line.action, c.action) << joined;
        EXPECT_EQ(line.action == Action::UsageError, !line.problem.empty()) << joined;
        if (c.action == Action::Start) {
            EXPECT_EQ(line.startHidden, c.hidden) << joined;
        }
    }
    EXPECT_EQ(ParseWindowCommandLine({"pelorix", "--virtual-mouse=/run/m"}).virtualSocket,
              "/run/m");
    EXPECT_TRUE(ParseWindowCommandLine({"pelorix", "-HIDE", "--verbose"}).verbose);
    EXPECT_FALSE(ParseWindowCommandLine({"pelorix", "-HIDE"}).verbose);
}

// Qt aborts when it cannot open a display; the program says what to do and
// fails, without Qt's advice to reinstall (what Qt tried only with --verbose).
TEST(WindowCommandLineTest, WithoutADisplayTheWindowSaysWhatToDoAndExitsWithOne) {
    for (const bool verbose : {false, true}) {
        test::ChildProcess window(
            (kBuild / "pelorix").string(),
            verbose ? std::vector<std::string>{"--verbose"} : std::vector<std::string>{},
            {"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY=", "PELORIX_ALLOW_ROOT=1"});
        EXPECT_EQ(window.WaitForExit(20s), 1);
        const std::string said = window.errorOutput();
        EXPECT_NE(said.find("cannot open a display"), std::string::npos) << said;
        EXPECT_NE(said.find("start it from a desktop session, or try `xvfb-run make run`"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("Reinstalling") != std::string::npos, verbose) << said;
    }
}

}  // namespace
}  // namespace pelorix
