#include <gtest/gtest.h>

#include "actions/driver_upload.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "device/recording_hid.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

struct RuleUploadRig {
    ScratchDir dir;
    DriverState state;
    RecordingHidHandle device;
    FeatureReportSender sender{&device, 9};
    UploadServices services;
    int blinks = 0;

    RuleUploadRig() {
        state.settingsPath = dir / "config.ini";
        services.sender = &sender;
        services.startBlink = [this] { ++blinks; };
        // Profile 2 is the hand choice (and uploaded); profile 4 serves slot 3 from the PC.
        WriteFile(state.settingsPath, "; kept as it is\r\n[Init]\r\nVER_SEL=1\r\n");
        MouseConfig config;
        config.SetFactoryValues();
        EXPECT_TRUE(SaveUploadedProfile(state.settingsPath, 2, config));
        config.buttonFunction = {1, 2, 31, 5, 4, 6};
        config.dpiLevel = 2;
        EXPECT_TRUE(SaveProfile(state.settingsPath, 4, config));
        state.currentProfile = 2;
        LoadProfile(state.settingsPath, 2, false, Language::English, state.config);
    }
};

TEST(RuleUploadTest, SendsTheProfileAndWritesNothing) {
    RuleUploadRig rig;
    const std::string before = ReadFile(rig.state.settingsPath);
    {
        std::lock_guard<std::mutex> guard(rig.state.profileLock);
        UploadRuleProfileLocked(rig.state, rig.services, 4);
    }
    EXPECT_EQ(ReadFile(rig.state.settingsPath), before);
    EXPECT_EQ(rig.state.currentProfile, 4);
    EXPECT_EQ(rig.state.uploadedProfile, 4);
    EXPECT_EQ(rig.state.config.buttonFunction[2], 31);
    // Slot 3's report says "served by the PC" and the DPI report carries level 2.
    ASSERT_EQ(rig.device.sent.size(), 9u);
    EXPECT_EQ(rig.device.sent[2][1], 0x10);
    EXPECT_EQ(rig.device.sent[2][3], 0x1F);
    EXPECT_EQ(rig.device.sent[7][2], 2);
    // The handshake waits for slot 3 and its blink starts, as after any upload.
    EXPECT_FALSE(rig.state.handshake.driverReady);
    EXPECT_EQ(rig.state.handshake.startButtonSlot, 3);
    EXPECT_EQ(rig.blinks, 1);

    // Back to the hand choice the same way: still nothing written, and the
    // handshake moves to that profile's PC-served slot.
    {
        std::lock_guard<std::mutex> guard(rig.state.profileLock);
        UploadRuleProfileLocked(rig.state, rig.services,
                                ReadCurrentProfile(rig.state.settingsPath));
    }
    EXPECT_EQ(ReadFile(rig.state.settingsPath), before);
    EXPECT_EQ(rig.state.currentProfile, 2);
    EXPECT_EQ(rig.state.handshake.startButtonSlot, 6);

    // A hand upload still saves as before.
    {
        std::lock_guard<std::mutex> guard(rig.state.profileLock);
        rig.state.currentProfile = 4;
        UploadCurrentProfileLocked(rig.state, rig.services);
    }
    EXPECT_EQ(ReadCurrentProfile(rig.state.settingsPath), 4);
}

}  // namespace
}  // namespace pelorix
