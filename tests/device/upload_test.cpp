#include "device/upload.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <optional>

#include "config/private_profile.h"
#include "config/settings_file.h"
#include "device/recording_hid.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::ScratchDir;
using Bytes = std::vector<std::uint8_t>;

struct FakePointer : PointerSettings {
    std::optional<int> speed = 10;
    std::optional<int> lines = 3;
    std::optional<int> MouseSpeed() override { return speed; }
    bool SetMouseSpeed(int s) override {
        speed = s;
        return true;
    }
    std::optional<int> ScrollLines() override { return lines; }
    bool SetScrollLines(int l) override {
        lines = l;
        return true;
    }
};

MouseConfig Factory() {
    MouseConfig config;
    config.SetFactoryValues();
    return config;
}

// Runs an upload against a recording device with 9-byte feature reports.
struct UploadRig {
    ScratchDir dir;
    RecordingHidHandle device;
    FeatureReportSender sender{&device, 9};
    HandshakeState handshake;
    FakePointer pointer;
    MouseConfig config = Factory();
    int blinksStarted = 0;
    int invalidations = 0;

    UploadContext Context(int profile = 1) {
        UploadContext c;
        c.settingsPath = dir / "config.ini";
        c.currentProfile = profile;
        c.config = &config;
        c.handshake = &handshake;
        c.sender = &sender;
        c.pointer = &pointer;
        c.invalidate = [this] { ++invalidations; };
        c.startBlink = [this] { ++blinksStarted; };
        return c;
    }
    // The first four bytes of each report sent.
    std::vector<Bytes> Heads() const {
        std::vector<Bytes> heads;
        for (const auto& r : device.sent)
            heads.emplace_back(r.begin(), r.begin() + 4);
        return heads;
    }
};

TEST(UploadTest, FactoryProfileSendsTheKnownReports) {
    UploadRig rig;
    UploadConfiguration(rig.Context());
    const std::vector<Bytes> expected = {
        {7, 0x10, 1, 1},    {7, 0x10, 2, 2}, {7, 0x10, 3, 3},    {7, 0x10, 5, 5}, {7, 0x10, 4, 4},
        {7, 0x10, 6, 0x1F}, {7, 0x11, 0, 0}, {7, 0x09, 0, 0x90}, {7, 0x12, 6, 0},
    };
    EXPECT_EQ(rig.Heads(), expected);
    for (const auto& r : rig.device.sent) {
        ASSERT_EQ(r.size(), 9u);
        EXPECT_EQ(Bytes(r.begin() + 4, r.end()), Bytes(5, 0));
    }
    // Slot 6 (DPI cycle) is served by the PC: the handshake waits for it.
    EXPECT_FALSE(rig.handshake.driverReady);
    EXPECT_EQ(rig.handshake.startButtonSlot, 6);
    EXPECT_TRUE(rig.handshake.statusBlinkOn);
    EXPECT_EQ(rig.blinksStarted, 1);
    EXPECT_EQ(rig.config.buttonDpiAction, (std::array<int32_t, 6>{0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(rig.invalidations, 1);
    EXPECT_EQ(rig.pointer.speed, 8);
    EXPECT_EQ(rig.pointer.lines, 3);
}

TEST(UploadTest, ReportBytesFollowTheProfile) {
    struct Case {
        const char* name;
        void (*edit)(MouseConfig&);
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        {"codes without a device code send no button report; 27 makes the mouse report",
         [](MouseConfig& c) { c.buttonFunction = {1, 7, 20, 53, -1, 27}; },
         {{7, 0x10, 1, 1},
          {7, 0x10, 6, 0x1F},
          {7, 0x11, 0, 0},
          {7, 0x09, 0, 0x90},
          {7, 0x12, 6, 0}}},
        {"slots 4 and 5 carry device buttons 5 and 4; submenu codes map onto device codes",
         [](MouseConfig& c) { c.buttonFunction = {1, 11, 16, 21, 25, 0}; },
         {{7, 0x10, 1, 1},
          {7, 0x10, 2, 7},
          {7, 0x10, 3, 12},
          {7, 0x10, 5, 13},
          {7, 0x10, 4, 17},
          {7, 0x10, 6, 0},
          {7, 0x11, 0, 0},
          {7, 0x09, 0, 0x90},
          {7, 0x12, 6, 0}}},
        {"DPI-and-lighting byte, wheel, fire time 300",
         [](MouseConfig& c) {
             c.buttonFunction = {1, 2, 3, 5, 4, 0};
             c.dpiLevel = 2;
             c.dpiStep = {0, 0, 2, 0};
             c.ledStatus = 1;
             c.wheelStatus = 257;
             c.fireTime = 300;
         },
         {{7, 0x10, 1, 1},
          {7, 0x10, 2, 2},
          {7, 0x10, 3, 3},
          {7, 0x10, 5, 5},
          {7, 0x10, 4, 4},
          {7, 0x10, 6, 0},
          {7, 0x11, 1, 0},
          {7, 0x09, 2, 0xA1},
          {7, 0x12, 0x25, 0}}},
        {"fire time 7 sends 0; -8 rounds toward zero and sends FF",
         [](MouseConfig& c) {
             c.buttonFunction = {1, 2, 3, 5, 4, 0};
             c.fireTime = -8;
         },
         {{7, 0x10, 1, 1},
          {7, 0x10, 2, 2},
          {7, 0x10, 3, 3},
          {7, 0x10, 5, 5},
          {7, 0x10, 4, 4},
          {7, 0x10, 6, 0},
          {7, 0x11, 0, 0},
          {7, 0x09, 0, 0x90},
          {7, 0x12, 0xFF, 0}}},
        {"a DPI level beyond the table sends step 0",
         [](MouseConfig& c) {
             c.buttonFunction = {0, 0, 0, 0, 0, 0};
             c.dpiLevel = 9;
             c.ledStatus = 3;
         },
         {{7, 0x10, 1, 0},
          {7, 0x10, 2, 0},
          {7, 0x10, 3, 0},
          {7, 0x10, 5, 0},
          {7, 0x10, 4, 0},
          {7, 0x10, 6, 0},
          {7, 0x11, 0, 0},
          {7, 0x09, 9, 0x83},
          {7, 0x12, 6, 0}}},
    };
    for (const auto& c : cases) {
        UploadRig rig;
        c.edit(rig.config);
        UploadConfiguration(rig.Context());
        EXPECT_EQ(rig.Heads(), c.expected) << c.name;
    }
    UploadRig seven;
    seven.config.fireTime = 7;
    UploadConfiguration(seven.Context());
    EXPECT_EQ(seven.Heads().back(), (Bytes{7, 0x12, 0, 0}));
}

TEST(UploadTest, HandshakeStartsOnTheFirstPcSlotAndBlinksOnce) {
    UploadRig rig;
    rig.config.buttonFunction = {1, 31, 3, 4, 41, 2};
    UploadConfiguration(rig.Context());
    EXPECT_FALSE(rig.handshake.driverReady);
    EXPECT_EQ(rig.handshake.startButtonSlot, 2);
    EXPECT_EQ(rig.blinksStarted, 1);

    // A second upload of the same wait starts no second blink but moves the slot.
    rig.config.buttonFunction = {1, 2, 3, 37, 5, 6};
    UploadConfiguration(rig.Context());
    EXPECT_EQ(rig.handshake.startButtonSlot, 4);
    EXPECT_EQ(rig.blinksStarted, 1);

    // Every slot served by the mouse: ready at once, no blink.
    UploadRig plain;
    plain.config.buttonFunction = {1, 2, 3, 5, 4, 11};
    UploadConfiguration(plain.Context());
    EXPECT_TRUE(plain.handshake.driverReady);
    EXPECT_EQ(plain.blinksStarted, 0);

    // A blink already running (started by a page switch) is not started again.
    UploadRig running;
    running.handshake.blinkThreadRunning = true;
    UploadConfiguration(running.Context());
    EXPECT_EQ(running.blinksStarted, 0);
    EXPECT_TRUE(running.handshake.blinkStarted);
}

TEST(UploadTest, WritesSnapshotProfileAndCurrentProfileNumber) {
    UploadRig rig;
    rig.config.buttonFunction = {1, 2, 3, 5, 4, 33};
    rig.config.fireTime = 120;
    UploadConfiguration(rig.Context(3));
    const auto path = rig.dir / "config.ini";
    EXPECT_EQ(ReadCurrentProfile(path), 3);
    for (int section : {3, ACTIVE_SNAPSHOT_SECTION}) {
        MouseConfig saved;
        LoadProfile(path, section, false, Language::English, saved);
        EXPECT_EQ(saved.buttonFunction[5], 33) << section;
        EXPECT_EQ(saved.fireTime, 120) << section;
    }
    EXPECT_EQ(rig.config.appliedDpiStep, rig.config.dpiStep);
    EXPECT_EQ(rig.config.appliedLed, rig.config.ledStatus);
}

TEST(UploadTest, OneFileReplacementPerUpload) {
    // Each atomic save is a rename onto config.ini (and its flushes): count them.
    UploadRig rig;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, rig.dir.path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    UploadConfiguration(rig.Context(2));
    int renames = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_MOVED_TO) != 0 && std::string(event->name) == "config.ini")
                ++renames;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(ReadCurrentProfile(rig.dir / "config.ini"), 2);
}

TEST(UploadTest, DesktopValuesOnlyWhereTheDesktopAnswers) {
    UploadRig rig;
    rig.config.pointerSpeed = 200;
    rig.config.wheelSpeed = 9;
    UploadConfiguration(rig.Context());
    EXPECT_EQ(rig.pointer.speed, 18);
    EXPECT_EQ(rig.pointer.lines, 10);

    UploadRig none;
    none.pointer.speed.reset();
    none.pointer.lines.reset();
    UploadConfiguration(none.Context());
    EXPECT_FALSE(none.pointer.speed);
    EXPECT_FALSE(none.pointer.lines);
    EXPECT_EQ(none.device.sent.size(), 9u);  // the reports go out all the same
}

TEST(FeatureReportTest, ClosingReportAndLengthLimits) {
    RecordingHidHandle device;
    FeatureReportSender sender(&device, 9);
    FakePointer pointer;
    pointer.speed = 18;
    sender.Send(CMD_SET_DPI, 3, 0xB3);
    SendClosingSequence(sender, &pointer);
    EXPECT_EQ(device.sent.back(), (Bytes{7, 0x20, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(pointer.speed, 10);  // nothing remembered: the default

    // The desktop's own speed, remembered before an upload changed it, comes back.
    FakePointer desktop;
    desktop.speed = 15;
    desktop.RememberDesktopSpeed();
    desktop.SetMouseSpeed(3);
    SendClosingSequence(sender, &desktop);
    EXPECT_EQ(desktop.speed, 15);

    // A declared length above 256 is not sent, and said once.
    RecordingHidHandle big;
    std::vector<std::string> log;
    FeatureReportSender tooLong(&big, 257, [&log](const std::string& m) { log.push_back(m); });
    EXPECT_FALSE(tooLong.Send(CMD_SET_WHEEL, 0, 0));
    EXPECT_FALSE(tooLong.Send(CMD_SET_WHEEL, 0, 0));
    EXPECT_TRUE(big.sent.empty());
    EXPECT_EQ(log.size(), 1u);

    FeatureReportSender exact(&big, 256);
    EXPECT_TRUE(exact.Send(CMD_CLOSING, 0, 0));
    EXPECT_EQ(big.sent.back().size(), 256u);

    // Without a device nothing is sent and nothing fails loudly.
    FeatureReportSender none(nullptr, 9);
    EXPECT_FALSE(none.Send(CMD_CLOSING, 0, 0));
    SendClosingSequence(none, nullptr);
}

}  // namespace
}  // namespace pelorix
