// The D-Bus service, pelorixctl's status/switch/dpi and the desktop
// notifications, on the private session bus of dbus-run-session: the service
// over a fake control, then the real window against the virtual mouse with a
// fake notification server on the same bus.

#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/bus/bus_service.h"
#include "app/modal_answer.h"
#include "app/window/event_loop_pump.h"
#include "app/window/pelorix_dlg.h"
#include "app/window/plx_menu.h"
#include "app/window/tray_icon.h"
#include "app/window/window_bus_control.h"
#include "child_process.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "program_folder.h"
#include "test_support.h"
#include "window_start.h"

namespace pelorix {

// Records PropertiesChanged of the service.
class PropertiesRecorder : public QObject {
    Q_OBJECT
  public:
    explicit PropertiesRecorder(QDBusConnection bus) {
        bus.connect(QString(), QString::fromLatin1(kBusObjectPath),
                    QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("PropertiesChanged"), this,
                    SLOT(Changed(QString, QVariantMap, QStringList)));
    }
    std::vector<QVariantMap> changes;

  public Q_SLOTS:
    void Changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface == QString::fromLatin1(kBusInterface))
            changes.push_back(changed);
    }
};

// A notification server that keeps what it was asked to show.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Shown {
        quint32 replacesId;
        QString summary;
        QString body;
        quint32 id;
    };
    std::vector<Shown> shown;

  public Q_SLOTS:
    quint32 Notify(const QString&, quint32 replacesId, const QString&, const QString& summary,
                   const QString& body, const QStringList&, const QVariantMap&, int) {
        const quint32 id = replacesId != 0 ? replacesId : ++lastId_;
        shown.push_back({replacesId, summary, body, id});
        return id;
    }

  private:
    quint32 lastId_ = 40;
};

namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ScratchDir;

const std::filesystem::path kBuild = PELORIX_BUILD_DIR;

// A connection of its own, so calls go through the bus daemon as a script's do.
QDBusConnection ClientBus() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("pelorix-test-client"));
}

// Calls without blocking the event loop that the service in this process answers from.
QDBusMessage Call(const QString& interface, const QString& method, const QVariantList& args) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromLatin1(kBusServiceName),
                                       QString::fromLatin1(kBusObjectPath), interface, method);
    message.setArguments(args);
    QDBusPendingCall call = ClientBus().asyncCall(message, 5000);
    if (!QTest::qWaitFor([&] { return call.isFinished(); }, 6000))
        return {};
    return call.reply();
}

QDBusMessage CallService(const char* method, const QVariantList& args) {
    return Call(QString::fromLatin1(kBusInterface), QString::fromLatin1(method), args);
}

QVariantMap AllProperties() {
    const QDBusMessage reply = Call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("GetAll"), {QString::fromLatin1(kBusInterface)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().first());
}

class FakeControl : public BusControl {
  public:
    BusStatus Status() const override { return status; }
    void ChooseProfile(int profile) override {
        calls.push_back("ChooseProfile " + std::to_string(profile));
        status.profile = profile;
        status.chosenProfile = profile;
        status.ruleApplication.clear();
    }
    void SetDpiLevel(int level) override {
        calls.push_back("SetDpiLevel " + std::to_string(level));
        status.dpiLevel = level;
    }
    void StepDpi(int direction) override {
        calls.push_back("StepDpi " + std::to_string(direction));
        status.dpiLevel += direction;
    }
    BusStatus status{.profile = 2,
                     .chosenProfile = 2,
                     .ruleApplication = {},
                     .dpiLevel = 1,
                     .dpiSteps = {1, 2, 3, 4},
                     .dpiEnabled = {true, true, false, true},
                     .lighting = 2,
                     .lightingOff = false,
                     .driverState = kDriverWaitingForClick,
                     .driver = kDriverRun,
                     .settingsPath = "/home/user/.config/pelorix/config.ini"};
    std::vector<std::string> calls;
};

// The service served from Qt's loop, as in the window.
class BusServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string problem;
        ASSERT_TRUE(service_.Register(loop_, &problem)) << problem;
    }
    void TearDown() override { service_.Unregister(); }
    FakeControl control_;
    EventLoop loop_;
    EventLoopPump pump_{loop_};
    BusService service_{control_};
};

TEST_F(BusServiceTest, PropertiesShowTheControlsState) {
    const QVariantMap all = AllProperties();
    EXPECT_EQ(all.value(QStringLiteral("Profile")).toInt(), 2);
    EXPECT_EQ(all.value(QStringLiteral("ChosenProfile")).toInt(), 2);
    EXPECT_FALSE(all.value(QStringLiteral("ChosenByRule")).toBool());
    EXPECT_EQ(all.value(QStringLiteral("DpiLevel")).toInt(), 1);
    EXPECT_EQ(qdbus_cast<QList<int>>(all.value(QStringLiteral("DpiSteps"))),
              (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(qdbus_cast<QList<bool>>(all.value(QStringLiteral("DpiEnabled"))),
              (QList<bool>{true, true, false, true}));
    EXPECT_EQ(all.value(QStringLiteral("Lighting")).toInt(), 2);
    EXPECT_FALSE(all.value(QStringLiteral("LightingOff")).toBool());
    EXPECT_EQ(all.value(QStringLiteral("DriverState")).toString(),
              QStringLiteral("waiting-for-click"));
    EXPECT_EQ(all.value(QStringLiteral("Driver")).toString(), QStringLiteral("run"));
}

TEST_F(BusServiceTest, MethodsReachTheControlAndSignalOnlyWhatChanged) {
    PropertiesRecorder recorder(ClientBus());
    for (const auto& [method, argument] :
         std::vector<std::pair<const char*, int>>{{"ChooseProfile", 4}, {"SetDpiLevel", 3}}) {
        const QDBusMessage reply = CallService(method, {argument});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    EXPECT_EQ(control_.calls, (std::vector<std::string>{"ChooseProfile 4", "SetDpiLevel 3"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.changes.size() >= 2; }, 3000));
    EXPECT_EQ(recorder.changes[0],
              (QVariantMap{{QStringLiteral("Profile"), 4}, {QStringLiteral("ChosenProfile"), 4}}));
    EXPECT_EQ(recorder.changes[1], (QVariantMap{{QStringLiteral("DpiLevel"), 3}}));

    // A change the control makes by itself (the mouse's button) is signalled at the next refresh.
    control_.status.lightingOff = true;
    service_.Refresh();
    service_.Refresh();  // nothing new: no signal
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.changes.size() >= 3; }, 3000));
    QTest::qWait(200);
    ASSERT_EQ(recorder.changes.size(), 3u);
    EXPECT_EQ(recorder.changes[2], (QVariantMap{{QStringLiteral("LightingOff"), true}}));
}

TEST_F(BusServiceTest, BadArgumentsAreRefusedWithTheReason) {
    struct Case {
        const char* method;
        int argument;
        const char* reason;
    };
    for (const Case& c :
         {Case{"ChooseProfile", 0, "profiles are 1 to 5"},
          Case{"ChooseProfile", 6, "profiles are 1 to 5"},
          Case{"SetDpiLevel", -1, "levels are 0 to 3"}, Case{"SetDpiLevel", 4, "levels are 0 to 3"},
          Case{"SetDpiLevel", 2, "switched off"}, Case{"StepDpi", 0, "use -1 (down) or 1 (up)"},
          Case{"StepDpi", 2, "use -1 (down) or 1 (up)"}}) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.argument));
        const QDBusMessage reply = CallService(c.method, {c.argument});
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        EXPECT_TRUE(reply.errorMessage().contains(QString::fromLatin1(c.reason)))
            << reply.errorMessage().toStdString();
    }
    EXPECT_TRUE(control_.calls.empty());
}

TEST_F(BusServiceTest, ARuleAndTheHandChoiceShowAsTheControlTellsThem) {
    // The switcher uploaded a rule's profile.
    control_.status.profile = 5;
    control_.status.ruleApplication = "org.gimp.GIMP";
    service_.Refresh();
    QVariantMap all = AllProperties();
    EXPECT_EQ(all.value(QStringLiteral("Profile")).toInt(), 5);
    EXPECT_EQ(all.value(QStringLiteral("ChosenProfile")).toInt(), 2);
    EXPECT_TRUE(all.value(QStringLiteral("ChosenByRule")).toBool());
    EXPECT_EQ(all.value(QStringLiteral("RuleApplication")).toString(),
              QStringLiteral("org.gimp.GIMP"));

    CallService("ChooseProfile", {3});
    all = AllProperties();
    EXPECT_EQ(all.value(QStringLiteral("ChosenProfile")).toInt(), 3);
    EXPECT_FALSE(all.value(QStringLiteral("ChosenByRule")).toBool());
}

TEST_F(BusServiceTest, FocusedApplicationsReachTheHook) {
    std::vector<FocusedApp> seen;
    service_.focusedAppHook = [&](const FocusedApp& app) { seen.push_back(app); };
    const QDBusMessage reply = CallService(
        "ReportFocusedApplication", {QStringLiteral("org.gimp.GIMP"), QStringLiteral("gimp-2.10")});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(seen, (std::vector<FocusedApp>{{"org.gimp.GIMP", "gimp-2.10"}}));
}

// text repeated until it is count times as long.
QString Repeated(const QString& text, int count) {
    return text.repeated(count);
}

TEST_F(BusServiceTest, StringsLongerThanTheLimitAreRefusedAndNeverReachTheHook) {
    std::vector<FocusedApp> seen;
    service_.focusedAppHook = [&](const FocusedApp& app) { seen.push_back(app); };
    const QString e = QString::fromUtf8("\u00e9");         // 2 bytes in UTF-8
    const QString han = QString::fromUtf8("\u4e2d");       // 3 bytes
    const QString face = QString::fromUtf8("\U0001F600");  // 4 bytes, two UTF-16 units
    const QString a = QStringLiteral("a");
    struct Case {
        QString appId;
        QString executable;
        const char* refused;  // the argument named in the refusal, or nullptr
    };
    // The limit counts UTF-8 bytes, as the strings travel, not characters.
    const Case cases[] = {
        {Repeated(a, 1024), Repeated(a, 1024), nullptr},
        {Repeated(a, 1025), QString(), "appId"},
        {QString(), Repeated(a, 1025), "executable"},
        {Repeated(e, 512), QString(), nullptr},
        {Repeated(e, 513), QString(), "appId"},
        {Repeated(han, 341) + a, Repeated(face, 256), nullptr},
        {Repeated(han, 342), QString(), "appId"},
        {QString(), Repeated(face, 256) + a, "executable"},
    };
    std::vector<FocusedApp> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.appId.toUtf8().size() << " / "
                                        << c.executable.toUtf8().size() << " bytes");
        const QDBusMessage reply = CallService("ReportFocusedApplication", {c.appId, c.executable});
        if (c.refused == nullptr) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
                << reply.errorMessage().toStdString();
            expected.push_back({c.appId.toStdString(), c.executable.toStdString()});
            continue;
        }
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        EXPECT_EQ(reply.errorMessage(),
                  QString::fromLatin1(c.refused) + QStringLiteral(" is longer than 1024 bytes"));
    }
    EXPECT_EQ(seen, expected);
}

// The program folder of a window or pelorixctl, and the virtual mouse.
class MouseFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        test::PrepareProgramFolder(kBuild, dir_.path());
        mouse_ = test::StartVirtualMouse(kBuild, "bus", socket_);
        ASSERT_TRUE(mouse_);
    }

    // Runs pelorixctl while this process's event loop keeps answering the bus.
    struct CtlRun {
        int status = -1;
        std::string out;
        std::string err;
    };
    CtlRun Ctl(std::vector<std::string> args, std::vector<std::string> env = {}) {
        if (std::find(args.begin(), args.end(), "--settings") == args.end())
            args.insert(args.end(), {"--settings", settings().string()});
        args.insert(args.end(), {"--virtual-mouse", socket_.string()});
        ChildProcess ctl((kBuild / "pelorixctl").string(), args, env);
        CtlRun run;
        if (!QTest::qWaitFor([&] { return ctl.Exited(); }, 15000))
            return run;
        ctl.ReadToEnd();
        run.status = *ctl.WaitForExit();
        for (const std::string& line : ctl.lines())
            run.out += line + "\n";
        run.err = ctl.errorOutput();
        return run;
    }
    // The DPI reports (command 09) the mouse received from now on, as "level byte".
    std::vector<std::string> NewDpiReports() {
        std::vector<std::string> reports;
        while (auto line = mouse_->ReadLine(100ms)) {
            if (line->rfind("07 09 ", 0) == 0)
                reports.push_back(line->substr(6, 5));
        }
        return reports;
    }
    // The reports of a command (such as "07 10" or "07 12") the mouse received from now on.
    std::vector<std::string> NewReports(const std::string& command) {
        std::vector<std::string> reports;
        while (auto line = mouse_->ReadLine(100ms)) {
            if (line->rfind(command, 0) == 0)
                reports.push_back(line->substr(0, 11));
        }
        return reports;
    }
    std::filesystem::path settings() const { return dir_ / "config.ini"; }
    std::string Setting(const char* section, const char* key) const {
        return ReadProfileString(settings(), section, key, 32);
    }

    ScratchDir dir_;
    std::filesystem::path socket_;
    std::unique_ptr<ChildProcess> mouse_;
};

using DirectCtlTest = MouseFixture;

TEST_F(DirectCtlTest, WithoutAWindowTheCommandsActOnTheMouse) {
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(kBusServiceName)));
    // Once on the private bus nobody serves, once with no bus at all.
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{},
          std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=disabled:"}}) {
        SCOPED_TRACE(env.empty() ? "bus" : "no bus");
        WriteProfileString(settings(), "Init", "CurConfig", "1");
        WriteProfileString(settings(), "Config2", "DPI_LEVEL", "1");
        NewDpiReports();
        CtlRun run = Ctl({"switch", "2"}, env);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Setting("Init", "CurConfig"), "2");
        // Profile 2's level 1: step 2, lighting 1.
        EXPECT_EQ(NewDpiReports(), (std::vector<std::string>{"01 A1"}));

        run = Ctl({"dpi", "3"}, env);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(NewDpiReports(), (std::vector<std::string>{"03 C1"}));
        EXPECT_EQ(Setting("Config2", "DPI_LEVEL"), "3");
        run = Ctl({"dpi", "down"}, env);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(NewDpiReports(), (std::vector<std::string>{"02 B1"}));
        EXPECT_EQ(Setting("Config2", "DPI_LEVEL"), "2");

        run = Ctl({"status", "--json"}, env);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto status = nlohmann::json::parse(run.out);
        EXPECT_EQ(status["source"], "settings");
        EXPECT_EQ(status["profile"], 2);
        EXPECT_EQ(status["dpiLevel"], 2);
        EXPECT_EQ(status["lighting"], 1);
        EXPECT_EQ(status["driverState"], "not-running");
    }
    WriteProfileString(settings(), "Config2", "DPI_SET_EN4", "0");
    const CtlRun off = Ctl({"dpi", "3"});
    EXPECT_EQ(off.status, 1);
    EXPECT_NE(off.err.find("switched off"), std::string::npos) << off.err;
    EXPECT_TRUE(NewDpiReports().empty());
    EXPECT_EQ(Ctl({"dpi", "7"}).status, 2);
    EXPECT_EQ(Ctl({"switch", "6"}).status, 2);

    mouse_.reset();  // unplugged
    const CtlRun gone = Ctl({"status", "--json"});
    EXPECT_EQ(nlohmann::json::parse(gone.out)["driverState"], "no-mouse");
}

class WindowBusTest : public MouseFixture {
  protected:
    // The window up, the mouse waiting for its click.
    void Open() {
        ASSERT_NO_FATAL_FAILURE(test::OpenWindow(dlg_, dir_.path(), socket_));
        ASSERT_NE(dlg_->busControl(), nullptr);
    }
    void Start() {
        ASSERT_NO_FATAL_FAILURE(Open());
        // The start button confirms the upload: the DPI button's events reach the program.
        ASSERT_TRUE(mouse_->WriteLine("click " + std::to_string(deviceButtonNumber[5])));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dlg_->driverState().handshake.driverReady.load(); }, 5000));
        NewDpiReports();
    }
    void TearDown() override {
        if (dlg_ && !dlg_->closing())
            dlg_->CloseMainWindow();
        dlg_.reset();
    }
    std::unique_ptr<CPelorixDlg> dlg_;
};

TEST_F(WindowBusTest, CtlCommandsGoThroughTheRunningWindow) {
    Start();
    PropertiesRecorder recorder(ClientBus());
    CtlRun run = Ctl({"status", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto status = nlohmann::json::parse(run.out);
    EXPECT_EQ(status["source"], "window");
    EXPECT_EQ(status["profile"], 1);
    EXPECT_EQ(status["driverState"], "working");
    EXPECT_EQ(status["dpiSteps"], nlohmann::json::array({1, 2, 3, 4}));

    run = Ctl({"switch", "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dlg_->driverState().currentProfile.load(), 3);
    EXPECT_EQ(Setting("Init", "CurConfig"), "3");
    // The upload went out: profile 3's level 2, step 2, lighting 2.
    EXPECT_EQ(NewDpiReports(), (std::vector<std::string>{"02 A2"}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !recorder.changes.empty() &&
                   recorder.changes.back().value(QStringLiteral("Profile")) == 3;
        },
        3000));

    run = Ctl({"dpi", "up"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(NewDpiReports(), (std::vector<std::string>{"03 C2"}));
    EXPECT_EQ(Setting("Config3", "DPI_LEVEL"), "3");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return recorder.changes.back().value(QStringLiteral("DpiLevel")) == 3; }, 3000));
    run = Ctl({"dpi", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(NewDpiReports(), (std::vector<std::string>{"00 82"}));
}

// set through the running window: the file changes, the window loads and
// uploads the profile as its Apply does; a file the window does not use is
// not changed behind its back.
TEST_F(WindowBusTest, SetChangesTheProfileAndTheWindowUploadsIt) {
    Start();
    CtlRun run = Ctl({"set", "button", "3", "copy"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Profile 1: K3=31 (Copy)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Uploaded through the running Pelorix (the window)."), std::string::npos)
        << run.out;
    EXPECT_EQ(Setting("Config1", "K3"), "31");
    EXPECT_EQ(dlg_->driverState().config.buttonFunction[2], 31);
    const std::vector<std::string> buttons = NewReports("07 10");
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), "07 10 03 1F"), buttons.end());

    // Another profile becomes the current one, as choosing it and applying does.
    run = Ctl({"set", "--profile", "4", "fire", "80"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(NewReports("07 12"), (std::vector<std::string>{"07 12 0A 00"}));
    EXPECT_EQ(dlg_->driverState().currentProfile.load(), 4);
    EXPECT_EQ(Setting("Init", "CurConfig"), "4");

    const std::filesystem::path other = dir_ / "other.ini";
    std::filesystem::copy_file(settings(), other);
    const std::string before = test::ReadFile(other);
    run = Ctl({"set", "--settings", other.string(), "fire", "120"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("the running Pelorix uses " + settings().string()), std::string::npos)
        << run.err;
    EXPECT_EQ(test::ReadFile(other), before);
    EXPECT_TRUE(NewReports("07 12").empty());
    run = Ctl({"set", "--settings", other.string(), "--no-upload", "fire", "120"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadProfileString(other, "Config4", "FIRE_TIME", 8), "120");
    EXPECT_TRUE(NewReports("07 12").empty());
}

TEST_F(WindowBusTest, WhileTheWindowDrivesASecondDriverIsRefused) {
    Start();
    const CtlRun run = Ctl({"run"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("driven by the Pelorix window (process " + std::to_string(getpid())),
              std::string::npos)
        << run.err;
    // A one-shot command without the service would be a second sender as well.
    const CtlRun upload = Ctl({"upload", "--profile", "2"}, {"DBUS_SESSION_BUS_ADDRESS=disabled:"});
    EXPECT_EQ(upload.status, 1);
    EXPECT_NE(upload.err.find("driven by the Pelorix window"), std::string::npos) << upload.err;
    EXPECT_TRUE(NewDpiReports().empty());
    ASSERT_TRUE(mouse_->WriteLine("senders"));
    EXPECT_TRUE(mouse_->WaitForLine("senders=1"));
}

TEST_F(WindowBusTest, TheStatusBlinkDoesNoBusWorkAStateChangeIsSignalled) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(dlg_->driverState().handshake.blinkThreadRunning.load());
    PropertiesRecorder recorder(ClientBus());
    // Changed behind the window's back: only a change notification reads it.
    dlg_->driverState().lightingOff.store(true);
    QTest::qWait(1300);  // blink ticks every 500 ms
    EXPECT_TRUE(recorder.changes.empty());

    // The mouse's click is a change of the driver state, read with the other.
    ASSERT_TRUE(mouse_->WriteLine("click " + std::to_string(deviceButtonNumber[5])));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.changes.empty(); }, 5000));
    EXPECT_EQ(recorder.changes.front(),
              (QVariantMap{{QStringLiteral("DriverState"), QStringLiteral("working")},
                           {QStringLiteral("LightingOff"), true}}));
}

TEST_F(WindowBusTest, ChangesFromOutsideTheWindowNotifyOnceInTheCurrentLanguage) {
    FakeNotificationServer server;
    QDBusConnection serverBus = QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("pelorix-test-notifications"));
    ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    Start();
    dlg_->SwitchLanguage(Language::Chinese);
    PropertiesRecorder recorder(ClientBus());
    auto clickDpiButton = [&] {  // slot 6 holds DPI cycle
        ASSERT_TRUE(mouse_->WriteLine("click " + std::to_string(deviceButtonNumber[5])));
    };

    clickDpiButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.empty(); }, 3000));
    QTest::qWait(300);
    ASSERT_EQ(server.shown.size(), 1u);
    EXPECT_EQ(server.shown[0].body, QStringLiteral("DPI 档位 2"));
    EXPECT_EQ(server.shown[0].replacesId, 0u);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !recorder.changes.empty() &&
                   recorder.changes.back().value(QStringLiteral("DpiLevel")) == 1;
        },
        3000));

    dlg_->SwitchLanguage(Language::English);
    clickDpiButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() >= 2; }, 3000));
    // A rule's switch, as the focus reported over the bus chooses it.
    dlg_->host().SetAppRules({{AppMatchKind::WindowClass, "firefox-esr", 4}});
    CallService("ReportFocusedApplication", {QStringLiteral("firefox-esr"), QString()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.size() >= 3; }, 3000));
    QTest::qWait(300);
    ASSERT_EQ(server.shown.size(), 3u);
    EXPECT_EQ(server.shown[1].body, QStringLiteral("DPI level 3"));
    EXPECT_EQ(server.shown[2].body, QStringLiteral("Profile 4 for firefox-esr"));
    // Each replaces the one before instead of stacking.
    EXPECT_EQ(server.shown[1].replacesId, server.shown[0].id);
    EXPECT_EQ(server.shown[2].replacesId, server.shown[0].id);
    EXPECT_TRUE(AllProperties().value(QStringLiteral("ChosenByRule")).toBool());
    EXPECT_EQ(AllProperties().value(QStringLiteral("RuleApplication")).toString(),
              QStringLiteral("firefox-esr"));

    // Changes made through the service are the caller's own: no notification.
    CallService("StepDpi", {1});
    // Turned off from the window's menu: no notification, and the setting is
    // kept in a section of its own.
    CPlxMenu menu(QStringLiteral("Pelorix"));
    dlg_->busControl()->AddMenuEntry(menu, Language::English);
    ASSERT_FALSE(menu.actions().isEmpty());
    EXPECT_EQ(menu.actions().back()->text(), QStringLiteral("Turn Notifications Off"));
    ASSERT_TRUE(dlg_->busControl()->HandleMenuCommand(CommandIdOf(menu.actions().back())));
    EXPECT_FALSE(dlg_->busControl()->notifier().enabled());
    clickDpiButton();
    QTest::qWait(500);
    EXPECT_EQ(server.shown.size(), 3u);
    EXPECT_EQ(Setting("Notifications", "Enabled"), "0");

    // The tray icon's menu has the same toggle, showing the state it would change.
    auto* tray = dlg_->findChild<CTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    tray->Add(QStringLiteral("Pelorix"), Language::Chinese);
    QAction* toggle = tray->menu()->actions().back();
    EXPECT_EQ(toggle->text(), QStringLiteral("开启桌面通知"));
    toggle->trigger();
    EXPECT_TRUE(dlg_->busControl()->notifier().enabled());
    EXPECT_EQ(Setting("Notifications", "Enabled"), "1");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tray->menu()->actions().back()->text() == QStringLiteral("关闭桌面通知"); },
        3000));
    tray->Remove();

    serverBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("pelorix-test-notifications"));
}

// Resident memory of this process (the window, its bus connections and the client).
long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Calls ReportFocusedApplication once for each pair, a batch in flight at a
// time, and waits for every answer.
std::vector<QDBusMessage> ReportFocus(const std::vector<std::pair<QString, QString>>& apps) {
    constexpr std::size_t kInFlight = 50;
    std::vector<QDBusMessage> replies;
    for (std::size_t first = 0; first < apps.size(); first += kInFlight) {
        std::vector<QDBusPendingCall> calls;
        for (std::size_t i = first; i < std::min(apps.size(), first + kInFlight); ++i) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                QString::fromLatin1(kBusServiceName), QString::fromLatin1(kBusObjectPath),
                QString::fromLatin1(kBusInterface), QStringLiteral("ReportFocusedApplication"));
            message << apps[i].first << apps[i].second;
            calls.push_back(ClientBus().asyncCall(message, 10000));
        }
        // Unanswered calls leave the replies short, which the callers check.
        if (!QTest::qWaitFor(
                [&] {
                    return std::all_of(calls.begin(), calls.end(),
                                       [](const QDBusPendingCall& c) { return c.isFinished(); });
                },
                12000)) {
            return replies;
        }
        for (const QDBusPendingCall& call : calls)
            replies.push_back(call.reply());
    }
    return replies;
}

// The longest string argument the service takes, in UTF-8 bytes.
constexpr qsizetype kLimit = 1024;

// Names of exactly the limit's length, each one different.
QString LimitSizedName(const char* prefix, int n) {
    QString name = QString::fromLatin1(prefix) + QString::number(n) + QLatin1Char('-');
    return name + QString(kLimit - name.size(), QLatin1Char('x'));
}

TEST_F(WindowBusTest, AFloodOfLimitSizedNamesLeavesMemoryFlatAndLongerOnesAreRefused) {
    // A rule whose name is as long as a name may be.
    const QString ruleName = LimitSizedName("rule", 0);
    WriteProfileString(settings(), "AppProfiles", "Count", "2");
    WriteProfileString(settings(), "AppProfiles", "Rule1", "class,3," + ruleName.toStdString());
    WriteProfileString(settings(), "AppProfiles", "Rule2", "exe,4,short-exe");
    Start();
    std::vector<std::pair<QString, QString>> apps;
    for (int n = 0; n < 1100; ++n)
        apps.emplace_back(LimitSizedName("app", n), LimitSizedName("exe", n));
    // The first calls set up what every call uses (Qt's method tables, buffers).
    const std::vector<std::pair<QString, QString>> warmUp(apps.begin(), apps.begin() + 100);
    for (const QDBusMessage& reply : ReportFocus(warmUp))
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    QTest::qWait(500);  // the switcher's settle time passes
    const long before = ResidentBytes();
    const std::vector<std::pair<QString, QString>> flood(apps.begin() + 100, apps.end());
    const std::vector<QDBusMessage> replies = ReportFocus(flood);
    QTest::qWait(500);
    const long after = ResidentBytes();
    ASSERT_EQ(replies.size(), 1000u);
    EXPECT_TRUE(std::all_of(replies.begin(), replies.end(), [](const QDBusMessage& reply) {
        return reply.type() == QDBusMessage::ReplyMessage;
    }));
    std::cout << "1000 calls of limit-sized names: resident " << before << " -> " << after
              << " bytes\n";
    // Freed memory waits in the sanitizer's quarantine: only a plain build
    // shows what the program keeps.
    if (!test::kUnderAddressSanitizer) {
        EXPECT_LT(after - before, 2L << 20);
    }

    // A name at the limit still chooses its rule's profile.
    ReportFocus({{ruleName, QString()}});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dlg_->driverState().uploadedProfile.load() == 3; }, 3000));
    EXPECT_TRUE(AllProperties().value(QStringLiteral("ChosenByRule")).toBool());

    // One byte more, or 8 MB more, is refused at once as a whole: the
    // executable beside it, which has a rule of its own, is not looked at.
    ReportFocus({{LimitSizedName("app", 7), QString()}});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dlg_->driverState().uploadedProfile.load() == 1; }, 3000));
    for (const QString& tooLong :
         {ruleName + QLatin1Char('x'), ruleName + QString(8 << 20, QLatin1Char('x'))}) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<QDBusMessage> refused =
            ReportFocus({{tooLong, QStringLiteral("short-exe")}});
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        EXPECT_LT(timer.elapsed(), 3000);
        QTest::qWait(400);
        EXPECT_EQ(dlg_->driverState().uploadedProfile.load(), 1);
    }
}

// pelorixctl run as the driver: the same service, so every client sees one truth.
class RunBusTest : public MouseFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MouseFixture::SetUp());
        // Profile 3 types Ctrl+C on slot 3, which is then also its start button.
        MouseConfig config;
        LoadProfile(settings(), 3, false, LanguageFromSetting(ReadLanguageSetting(settings())),
                    config);
        config.buttonFunction[2] = 31;
        ASSERT_TRUE(SaveProfile(settings(), 3, config));
    }
    void TearDown() override {
        if (driver_ && driver_->Signal(SIGTERM))
            driver_->WaitForExit();
    }
    void StartRun() {
        driver_ = std::make_unique<ChildProcess>(
            (kBuild / "pelorixctl").string(),
            std::vector<std::string>{"run", "--settings", settings().string(), "--virtual-mouse",
                                     socket_.string()},
            // No desktop: the tester's pointer settings stay untouched, and
            // the application in front comes over the bus alone.
            std::vector<std::string>{"PELORIX_INJECTOR=log:" + log_.string(),
                                     "XDG_CURRENT_DESKTOP=", "DISPLAY=", "WAYLAND_DISPLAY="});
        ASSERT_TRUE(driver_->started());
    }
    // Clicks the start button the driver names; the driver must tell the confirmation.
    void ClickStartButton() {
        const auto prompt = driver_->WaitForLine("Click button [");
        ASSERT_TRUE(prompt) << driver_->errorOutput();
        const int slot = std::stoi(prompt->substr(std::string("Click button [").size()));
        ASSERT_TRUE(mouse_->WriteLine(
            "click " + std::to_string(deviceButtonNumber[static_cast<std::size_t>(slot - 1)])));
        ASSERT_EQ(driver_->ReadLine(), "The mouse confirmed: its PC-side functions are working.");
    }
    nlohmann::json Status() {
        const CtlRun run = Ctl({"status", "--json"});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.status == 0 ? nlohmann::json::parse(run.out) : nlohmann::json();
    }
    std::vector<std::string> Injected() {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::filesystem::path log_ = dir_ / "inject.log";
    std::unique_ptr<ChildProcess> driver_;
};

TEST_F(RunBusTest, ClientsGoThroughTheRunningDriverAndASecondDriverIsRefused) {
    ASSERT_NO_FATAL_FAILURE(StartRun());
    ASSERT_EQ(driver_->ReadLine(), "Uploaded profile 1 to " + socket_.string() + ".")
        << driver_->errorOutput();
    ASSERT_NO_FATAL_FAILURE(ClickStartButton());
    NewDpiReports();

    nlohmann::json status = Status();
    EXPECT_EQ(status["source"], "run");
    // Serving the bus and watching logind and udev takes no thread beyond the
    // front end's own, the listener's and the executor's.
    const auto tasks =
        std::filesystem::directory_iterator("/proc/" + std::to_string(driver_->pid()) + "/task");
    EXPECT_LE(std::distance(begin(tasks), end(tasks)), 3);
    EXPECT_EQ(status["driverState"], "working");
    EXPECT_EQ(status["profile"], 1);
    const CtlRun text = Ctl({"status"});
    EXPECT_NE(text.out.find("Profile: 1 (chosen by hand)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Driver: working (pelorixctl run)"), std::string::npos) << text.out;

    // The switch goes through the driver: the mouse, the driver and the file agree.
    CtlRun run = Ctl({"switch", "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Setting("Init", "CurConfig"), "3");
    EXPECT_EQ(NewDpiReports(), (std::vector<std::string>{"02 A2"}));
    EXPECT_EQ(driver_->ReadLine(), "Uploaded profile 3, chosen by a script.");
    ASSERT_NO_FATAL_FAILURE(ClickStartButton());
    status = Status();
    EXPECT_EQ(status["profile"], 3);
    EXPECT_EQ(status["driverState"], "working");
    // The next press performs profile 3's function.
    ASSERT_TRUE(mouse_->WriteLine("click 3"));
    const std::vector<std::string> copy = {"key 17 down", "key 67 down", "key 67 up", "key 17 up"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return Injected().size() >= copy.size(); }, 5000));
    EXPECT_EQ(Injected(), copy);

    run = Ctl({"dpi", "up"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(NewDpiReports(), (std::vector<std::string>{"03 C2"}));
    EXPECT_EQ(Setting("Config3", "DPI_LEVEL"), "3");

    // set goes through the driver too, and the driver uploads the new value.
    run = Ctl({"set", "fire", "80"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(pelorixctl run)"), std::string::npos) << run.out;
    EXPECT_EQ(NewReports("07 12"), (std::vector<std::string>{"07 12 0A 00"}));
    EXPECT_EQ(Setting("Config3", "FIRE_TIME"), "80");
    EXPECT_EQ(driver_->ReadLine(), "Uploaded profile 3, chosen by a script.");
    ASSERT_NO_FATAL_FAILURE(ClickStartButton());

    // Neither a second driver nor a one-shot command that cannot reach this one sends anything.
    run = Ctl({"run"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("driven by pelorixctl run (process"), std::string::npos) << run.err;
    run = Ctl({"dpi", "0"}, {"DBUS_SESSION_BUS_ADDRESS=disabled:"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("driven by pelorixctl run"), std::string::npos) << run.err;
    run = Ctl({"status", "--json"}, {"DBUS_SESSION_BUS_ADDRESS=disabled:"});
    EXPECT_EQ(nlohmann::json::parse(run.out)["driverState"], "unreachable");
    EXPECT_TRUE(NewDpiReports().empty());
    ASSERT_TRUE(mouse_->WriteLine("senders"));
    EXPECT_TRUE(mouse_->WaitForLine("senders=1"));

    // The window does not take the mouse over either: it says who has it and ends.
    std::unique_ptr<CPelorixDlg> dlg;
    StartOptions options;
    options.programFolder = dir_.path().string();
    options.virtualSocket = socket_.string();
    dlg = std::make_unique<CPelorixDlg>(options);
    bool started = true;
    const QString box = test::AnswerMessageBox([&] { started = dlg->OnInitDialog(); });
    EXPECT_FALSE(started);
    EXPECT_TRUE(box.contains(QStringLiteral("driven by pelorixctl run"))) << box.toStdString();
    dlg.reset();

    ASSERT_TRUE(driver_->Signal(SIGTERM));
    EXPECT_EQ(driver_->WaitForExit(), 0) << driver_->errorOutput();
    driver_.reset();
    status = Status();
    EXPECT_EQ(status["source"], "settings");
    EXPECT_EQ(status["profile"], 3);
    EXPECT_EQ(status["driverState"], "not-running");
}

// pelorixctl run follows the application rules with what compositor scripts
// report: the rule's profile goes to the mouse unsaved, the status tells
// which rule holds it, and an application without a rule brings the hand
// choice back.
TEST_F(RunBusTest, TheApplicationReportedOverTheBusChoosesItsRulesProfile) {
    ASSERT_TRUE(SaveAppRules(settings(), {{AppMatchKind::WindowClass, "org.gimp.GIMP", 3}}));
    ASSERT_NO_FATAL_FAILURE(StartRun());
    ASSERT_EQ(driver_->ReadLine(), "Uploaded profile 1 to " + socket_.string() + ".")
        << driver_->errorOutput();
    ASSERT_NO_FATAL_FAILURE(ClickStartButton());
    NewDpiReports();

    QDBusMessage reply = CallService("ReportFocusedApplication",
                                     {QStringLiteral("org.gimp.GIMP"), QStringLiteral("gimp")});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(driver_->ReadLine(), "Uploaded profile 3 for org.gimp.GIMP, which is in front.");
    // Profile 3's slot 3 is served by the PC: the mouse waits for its click again.
    ASSERT_NO_FATAL_FAILURE(ClickStartButton());
    EXPECT_EQ(NewDpiReports(), (std::vector<std::string>{"02 A2"}));
    nlohmann::json status = Status();
    EXPECT_EQ(status["profile"], 3);
    EXPECT_EQ(status["chosenByRule"], true);
    EXPECT_EQ(status["ruleApplication"], "org.gimp.GIMP");
    EXPECT_EQ(status["chosenProfile"], 1);
    EXPECT_EQ(Setting("Init", "CurConfig"), "1");

    reply = CallService("ReportFocusedApplication", {QStringLiteral("xterm"), QString()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(driver_->ReadLine(),
              "Uploaded profile 1 again: the application in front has no rule.");
    status = Status();
    EXPECT_EQ(status["profile"], 1);
    EXPECT_EQ(status["chosenByRule"], false);
}

}  // namespace
}  // namespace pelorix

#include "bus_test.moc"
