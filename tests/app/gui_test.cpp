// The main window under Qt's offscreen platform, against the real virtual
// mouse: clicks on skin regions drive pages and settings, and rendered frames
// are checked at chosen pixels against the skin pictures.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/command_line.h"
#include "app/macro_page.h"
#include "app/pelorix_dlg.h"
#include "app/picture_cache.h"
#include "app/single_instance.h"
#include "app/skin_painter.h"
#include "app/window_shape.h"
#include "child_process.h"
#include "config/settings_file.h"
#include "macros/macro_file.h"
#include "test_support.h"

namespace pelorix {
namespace {

using namespace std::chrono_literals;
using test::ScratchDir;

const std::filesystem::path kBuild = PELORIX_BUILD_DIR;

bool Listening(const std::filesystem::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A program folder of its own (settings written by the test, the built skin
// linked in) and a virtual mouse on a socket.
class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory_symlink(kBuild / "skins", dir_ / "skins");
        std::filesystem::copy_file(kBuild / "config.ini", dir_ / "config.ini");
        std::filesystem::copy_file(kBuild / "skins/INI_EN/defMacro.dat", dir_ / "Macro_EN.dat");
        std::filesystem::copy_file(kBuild / "skins/INI_CN/defMacro.dat", dir_ / "Macro_CN.dat");
        ::setenv("PELORIX_INJECTOR", ("log:" + (dir_ / "inject.log").string()).c_str(), 1);
        // Socket paths are short (108 bytes): not under the long scratch folder name.
        static int counter = 0;
        socket_ =
            std::filesystem::temp_directory_path() / ("pelorix-gui-" + std::to_string(::getpid()) +
                                                      "-" + std::to_string(++counter) + ".sock");
        mouse_ = std::make_unique<test::ChildProcess>((kBuild / "pelorix-virtual-mouse").string(),
                                                      std::vector<std::string>{socket_.string()},
                                                      std::vector<std::string>{});
        ASSERT_TRUE(test::WaitUntil([&] { return Listening(socket_); }));
    }

    void Start() {
        StartOptions options;
        options.programFolder = dir_.path().string();
        options.virtualSocket = socket_.string();
        dlg_ = std::make_unique<CPelorixDlg>(options);
        ASSERT_TRUE(dlg_->OnInitDialog());
        dlg_->show();
        QApplication::processEvents();
    }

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
    QTest::qWait(700);  // the blink's last sleep ends and its repaint is done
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
    for (const int region : {25, 26, 47, 4, 9}) {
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

TEST(SkinPainterTest, ShapedLabelsDrawExactlyWhatPlainTextDrawingDraws) {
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
                SCOPED_TRACE(text);
                const DrawStep step{.kind = DrawStepKind::Text,
                                    .text = text,
                                    .region = region,
                                    .colour = kTextRed,
                                    .leftAligned = left};
                QImage shaped = Filled(200, Qt::black);
                {
                    QPainter painter(&shaped);
                    skin.Execute(painter, {step});
                    skin.Execute(painter, {step});  // the second draw comes from the cache
                }
                QImage plain = Filled(200, Qt::black);
                {
                    QPainter painter(&plain);
                    painter.setFont(font);
                    const QFontMetrics metrics(font);
                    const QString qtext = QString::fromUtf8(text);
                    const SkinPoint origin = TextOrigin(region, metrics.horizontalAdvance(qtext),
                                                        metrics.height(), left);
                    painter.setPen(QColor(255, 0, 0));
                    painter.drawText(QPoint(origin.x, origin.y + metrics.ascent()), qtext);
                    painter.drawText(QPoint(origin.x, origin.y + metrics.ascent()), qtext);
                }
                EXPECT_EQ(shaped, plain);
                // Every drawn pixel lies within the step's bounds.
                const QRect bounds = skin.Bounds(step);
                for (int y = 0; y < plain.height(); ++y) {
                    for (int x = 0; x < plain.width(); ++x) {
                        if (plain.pixel(x, y) != qRgb(0, 0, 0)) {
                            ASSERT_TRUE(bounds.contains(x, y)) << x << "," << y;
                        }
                    }
                }
            }
        }
    }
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

TEST(HiddenStartTest, TheFourCharactersAfterTheLastDashDecide) {
    const std::pair<const char*, bool> cases[] = {
        {"-HIDE", true},     {"HIDE", true},   {"--virtual -HIDE", true},
        {"-HIDEX", true},    {"-hide", false}, {"-HIDDEN", false},
        {"-HIDE -x", false}, {"", false},      {"xHIDE", false},
    };
    for (const auto& [line, hidden] : cases)
        EXPECT_EQ(HiddenStartRequested(line), hidden) << line;
}

}  // namespace
}  // namespace pelorix

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
