/*
 * Uploads mouse profiles to a recording device and checks the reports that come out, along with
 * the handshake state and the config fields the upload writes. A rig ties one config, sender and
 * handshake to one device, so a second upload on the same rig meets the state the first one left.
 * Planning is checked apart from sending: it must give the same reports while config and device
 * stay as they were. The last test drives the sender alone, for padding, the length limit and a
 * null device.
 */
#include "device/upload.h"

#include <gtest/gtest.h>

#include "device/recording_hid.h"

namespace pelorix {
namespace {

using Bytes = std::vector<std::uint8_t>;

MouseConfig Factory() {
    MouseConfig config;
    config.SetFactoryValues();
    return config;
}

// Runs an upload against a recording device with 9-byte feature reports.
struct UploadRig {
    RecordingHidHandle device;
    // Points at the device member above, so the device has to be declared first to outlive the
    // sender.
    FeatureReportSender sender{&device, 9};
    HandshakeState handshake;
    MouseConfig config = Factory();
    int blinksStarted = 0;

    ProfileUpload Upload() {
        // The callback only counts, so no blink runs and a test can tell how often the upload
        // asked for one.
        return SendProfileUpload(config, sender, handshake, [this] { ++blinksStarted; });
    }
    // The first four bytes of each report sent.
    std::vector<Bytes> Heads() const {
        std::vector<Bytes> heads;
        for (const auto& r : device.sent)
            heads.emplace_back(r.begin(), r.begin() + 4);
        return heads;
    }
};

// Button reports go out for slots 1, 2, 3, 5, 4, 6 in that order, then commands 11, 09 and 12 in
// hex. Slot 6 carries 1F, the code that makes the mouse report the button to the PC.
TEST(UploadTest, FactoryProfileSendsTheKnownReports) {
    UploadRig rig;
    rig.Upload();
    const std::vector<Bytes> expected = {
        {7, 0x10, 1, 1},    {7, 0x10, 2, 2}, {7, 0x10, 3, 3},    {7, 0x10, 5, 5}, {7, 0x10, 4, 4},
        {7, 0x10, 6, 0x1F}, {7, 0x11, 0, 0}, {7, 0x09, 0, 0x90}, {7, 0x12, 6, 0},
    };
    EXPECT_EQ(rig.Heads(), expected);
    for (const auto& r : rig.device.sent) {
        ASSERT_EQ(r.size(), 9u);
        // The five bytes after the head are zero padding, which Heads leaves out and no other
        // check on this upload would see.
        EXPECT_EQ(Bytes(r.begin() + 4, r.end()), Bytes(5, 0));
    }
    // Slot 6 (DPI cycle) is served by the PC: the handshake waits for it.
    EXPECT_FALSE(rig.handshake.driverReady);
    EXPECT_EQ(rig.handshake.startButtonSlot, 6);
    EXPECT_TRUE(rig.handshake.statusBlinkOn);
    EXPECT_EQ(rig.blinksStarted, 1);
    EXPECT_EQ(rig.config.buttonDpiAction, (std::array<int32_t, 6>{0, 0, 0, 0, 0, 2}));
}

// Each row edits a factory profile and lists the reports complete and in order, so a missing or an
// extra report fails as well as a wrong byte.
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
             // Level 2 picks the third entry, step 2. The last byte of the 09 report packs it with
             // the LED status: 0x80 + (2 << 4) + 1 = 0xA1.
             c.dpiStep = {0, 0, 2, 0};
             c.ledStatus = 1;
             // 257 is 0x101, and the report carries only its low byte, 01.
             c.wheelStatus = 257;
             // 300 / 8 is 37 with the remainder dropped, sent as 0x25.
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
             // -8 / 8 is -1, which becomes FF as a byte.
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
             // The table has four steps, so 9 lies outside it. The level itself is still sent as
             // 9, and the packed byte is 0x80 + 3 = 0x83.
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
        // A new rig per row, because an upload changes both the config and the handshake.
        UploadRig rig;
        c.edit(rig.config);
        rig.Upload();
        EXPECT_EQ(rig.Heads(), c.expected) << c.name;
    }
    // The fire time report is the last one sent, so the final head is enough here: 7 / 8 gives 0.
    UploadRig seven;
    seven.config.fireTime = 7;
    seven.Upload();
    EXPECT_EQ(seven.Heads().back(), (Bytes{7, 0x12, 0, 0}));
}

TEST(UploadTest, HandshakeStartsOnTheFirstPcSlotAndBlinksOnce) {
    UploadRig rig;
    // Code 31 makes slot 2 the first one served by the PC, so the wait starts there whatever slot
    // 5 holds.
    rig.config.buttonFunction = {1, 31, 3, 4, 41, 2};
    rig.Upload();
    EXPECT_FALSE(rig.handshake.driverReady);
    EXPECT_EQ(rig.handshake.startButtonSlot, 2);
    EXPECT_EQ(rig.blinksStarted, 1);

    // A second upload of the same wait starts no second blink but moves the slot.
    rig.config.buttonFunction = {1, 2, 3, 37, 5, 6};
    rig.Upload();
    EXPECT_EQ(rig.handshake.startButtonSlot, 4);
    EXPECT_EQ(rig.blinksStarted, 1);

    // Every slot served by the mouse: ready at once, no blink.
    UploadRig plain;
    plain.config.buttonFunction = {1, 2, 3, 5, 4, 11};
    plain.Upload();
    EXPECT_TRUE(plain.handshake.driverReady);
    EXPECT_EQ(plain.blinksStarted, 0);

    // A blink already running (started by a page switch) is not started again.
    UploadRig running;
    // Set by hand to stand in for that blink. The upload then leaves the callback alone but still
    // marks the blink as started.
    running.handshake.blinkThreadRunning = true;
    running.Upload();
    EXPECT_EQ(running.blinksStarted, 0);
    EXPECT_TRUE(running.handshake.blinkStarted);
}

TEST(UploadTest, ReturnsWhatItSentAsPlannedAndMarksWhatTheMouseHolds) {
    UploadRig rig;
    rig.config.buttonFunction = {1, 2, 37, 5, 31, 0};
    rig.config.dpiLevel = 1;
    rig.config.dpiStep = {1, 2, 3, 0};
    rig.config.ledStatus = 2;
    // A full copy, since the upload below writes the applied values into the config and the button
    // choices are compared with it afterwards.
    const MouseConfig before = rig.config;
    const ProfileUpload plan = PlanProfileUpload(rig.config);
    EXPECT_EQ(rig.config, before);  // planning changes nothing
    EXPECT_TRUE(rig.device.sent.empty());

    const ProfileUpload sent = rig.Upload();
    EXPECT_EQ(sent.reports, plan.reports);
    // The loop indexes both lists, so their lengths must agree first.
    ASSERT_EQ(sent.reports.size(), rig.device.sent.size());
    for (std::size_t i = 0; i < sent.reports.size(); ++i) {
        const FeatureCommand& r = sent.reports[i];
        EXPECT_EQ(rig.Heads()[i], (Bytes{7, r.command, r.p1, r.p2})) << i;
    }
    // Slot 3 is the first served by the PC; its report is the third sent.
    EXPECT_EQ(sent.startSlot, 3);
    // Slots count from 1 but this is an index from 0 into the reports, so slot 3 gives 2 here.
    EXPECT_EQ(sent.startReport, 2u);
    EXPECT_EQ(sent.reports[sent.startReport], (FeatureCommand{0x10, 3, 0x1F}));
    EXPECT_EQ(rig.handshake.startButtonSlot, 3);
    // The derived values are now what the mouse holds.
    EXPECT_EQ(rig.config.appliedDpiStep, rig.config.dpiStep);
    EXPECT_EQ(rig.config.appliedLed, 2);
    EXPECT_EQ(rig.config.buttonFunction, before.buttonFunction);

    UploadRig plain;
    plain.config.buttonFunction = {1, 2, 3, 5, 4, 11};
    // A start slot of 0 means that no slot waits for the PC.
    EXPECT_EQ(plain.Upload().startSlot, 0);
}

// The pointer speed doubles, with 1 as the lowest result: 0 gives 1, 4 gives 8, and 200 ends at
// the same 18 as 9. Lines are the wheel speed plus one, so 2 gives 3, except that 255 gives 0.
TEST(UploadTest, DesktopValuesFollowTheProfile) {
    struct Case {
        int pointerSpeed;
        int wheelSpeed;
        int speed;  // on the desktop's 1 ... 20 scale
        int lines;
    };
    const Case cases[] = {
        {0, 0, 1, 1},
        {4, 2, 8, 3},
        {9, 9, 18, 10},
        {200, 255, 18, 0},
    };
    for (const auto& c : cases) {
        MouseConfig config = Factory();
        config.pointerSpeed = static_cast<std::uint8_t>(c.pointerSpeed);
        config.wheelSpeed = static_cast<std::uint8_t>(c.wheelSpeed);
        const ProfileUpload upload = PlanProfileUpload(config);
        EXPECT_EQ(upload.pointerSpeed, c.speed) << c.pointerSpeed;
        EXPECT_EQ(upload.scrollLines, c.lines) << c.wheelSpeed;
    }
}

TEST(FeatureReportTest, ClosingReportAndLengthLimits) {
    RecordingHidHandle device;
    FeatureReportSender sender(&device, 9);
    sender.Send(CMD_SET_DPI, 3, 0xB3);
    SendClosingReport(sender);
    EXPECT_EQ(device.sent.back(), (Bytes{7, 0x20, 0, 0, 0, 0, 0, 0, 0}));

    // A declared length above 256 is not sent, and said once.
    RecordingHidHandle big;
    std::vector<std::string> log;
    FeatureReportSender tooLong(&big, 257, [&log](const std::string& m) { log.push_back(m); });
    EXPECT_FALSE(tooLong.Send(CMD_SET_WHEEL, 0, 0));
    EXPECT_FALSE(tooLong.Send(CMD_SET_WHEEL, 0, 0));
    EXPECT_TRUE(big.sent.empty());
    EXPECT_EQ(log.size(), 1u);

    // 256 is the longest length still sent, and the report is padded to all of it. The device can
    // be reused because the refused sends recorded nothing.
    FeatureReportSender exact(&big, 256);
    EXPECT_TRUE(exact.Send(CMD_CLOSING, 0, 0));
    EXPECT_EQ(big.sent.back().size(), 256u);

    // Without a device nothing is sent and nothing fails loudly.
    FeatureReportSender none(nullptr, 9);
    EXPECT_FALSE(none.Send(CMD_CLOSING, 0, 0));
    // Returns nothing to check; the test passes if the call survives a null device.
    SendClosingReport(none);
}

}  // namespace
}  // namespace pelorix
