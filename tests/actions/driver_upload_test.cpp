/*
 * Runs a profile upload against a recording mouse, a fake desktop and a settings file in a scratch
 * folder, and checks what reaches each of them and in which order. The rig wires the three
 * together: the mouse reads the settings file when its first report arrives, and the desktop looks
 * at the mouse's report count when it is first changed. These two snapshots let a test prove the
 * order of save, reports and desktop values after the upload has returned. The last test covers
 * putting the desktop speed back without an upload.
 */
#include "actions/driver_upload.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <mutex>
#include <optional>

#include "config/private_profile.h"
#include "config/settings_file.h"
#include "device/recording_hid.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// A desktop whose pointer values can be read back; each change notes how
// many reports the mouse had taken by then.
struct FakePointer : PointerSettings {
    // An empty optional stands for a desktop that gives no answer for the value.
    std::optional<int> speed = 10;
    std::optional<int> lines = 3;
    const RecordingHidHandle* device = nullptr;
    std::optional<std::size_t> reportsAtChange;
    std::optional<int> MouseSpeed() override { return speed; }
    bool SetMouseSpeed(int s) override {
        speed = s;
        Note();
        return true;
    }
    std::optional<int> ScrollLines() override { return lines; }
    bool SetScrollLines(int l) override {
        lines = l;
        Note();
        return true;
    }
    // Keeps the count of the first change only. If that one already equals the final number of
    // reports, no desktop value was set before the last report. Without a device, nothing is
    // noted.
    void Note() {
        if (device != nullptr && !reportsAtChange)
            reportsAtChange = device->sent.size();
    }
};

// A mouse that notes the settings file's CurConfig when it takes its first report.
struct WatchingHid : RecordingHidHandle {
    std::filesystem::path settings;
    std::optional<int> curConfigAtFirstReport;
    bool SendFeatureReport(const std::uint8_t* data, std::size_t length) override {
        // Has to look before passing the report on, because sent is empty only until the base
        // class has recorded the first one.
        if (sent.empty())
            curConfigAtFirstReport = ReadCurrentProfile(settings);
        return RecordingHidHandle::SendFeatureReport(data, length);
    }
};

// The order of the members matters: dir exists before the constructor builds a path in it, and
// device before sender takes its address.
struct DriverUploadRig {
    ScratchDir dir;
    DriverState state;
    WatchingHid device;
    FeatureReportSender sender{&device, 9};
    FakePointer pointer;
    int invalidations = 0;

    explicit DriverUploadRig(std::filesystem::path settings = {}) {
        state.settingsPath = settings.empty() ? dir / "config.ini" : settings;
        state.currentProfile = 1;
        state.config.SetFactoryValues();
        // Copied after settingsPath has its final value, so the mouse watches the same file the
        // upload writes.
        device.settings = state.settingsPath;
        pointer.device = &device;
    }
    UploadResult Upload(bool save = true) {
        UploadServices services;
        services.sender = &sender;
        services.pointer = &pointer;
        services.invalidate = [this] { ++invalidations; };
        // The upload is called with profileLock already held by the caller.
        std::lock_guard<std::mutex> guard(state.profileLock);
        return UploadCurrentProfileLocked(state, services, save);
    }
};

TEST(DriverUploadTest, SavesTheProfileThenSendsThenSetsTheDesktop) {
    DriverUploadRig rig;
    // Starts the file at profile 1, so a 3 read later can only come from the upload's save.
    WriteFile(rig.state.settingsPath, "[Init]\r\nCurConfig=1\r\n");
    rig.state.currentProfile = 3;
    rig.state.config.buttonFunction = {1, 2, 3, 5, 4, 33};
    rig.state.config.fireTime = 120;
    rig.state.config.pointerSpeed = 2;
    rig.state.config.wheelSpeed = 5;
    const UploadResult result = rig.Upload();
    EXPECT_EQ(result.save, SettingsSave::Saved);
    EXPECT_FALSE(result.saveFailed());

    const auto& path = rig.state.settingsPath;
    EXPECT_EQ(ReadCurrentProfile(path), 3);
    // The uploaded values must be found both in the profile's own section and in the active
    // snapshot.
    for (int section : {3, ACTIVE_SNAPSHOT_SECTION}) {
        MouseConfig saved;
        LoadProfile(path, section, false, Language::English, saved);
        EXPECT_EQ(saved.buttonFunction[5], 33) << section;
        EXPECT_EQ(saved.fireTime, 120) << section;
    }
    EXPECT_EQ(rig.state.uploadedProfile, 3);
    // The file had the new profile before the first report; the desktop
    // values came after the last.
    EXPECT_EQ(rig.device.curConfigAtFirstReport, 3);
    EXPECT_EQ(rig.pointer.reportsAtChange, rig.device.sent.size());
    // Pointer speed 2 arrives as 4 and wheel speed 5 as 6 lines. Both differ from the fake's
    // starting values 10 and 3, so an upload that set nothing would fail here.
    EXPECT_EQ(rig.pointer.speed, 4);
    EXPECT_EQ(rig.pointer.lines, 6);
    EXPECT_EQ(rig.invalidations, 1);
    EXPECT_EQ(result.sent.reports.size(), rig.device.sent.size());
}

TEST(DriverUploadTest, OneFileReplacementPerUpload) {
    // Each atomic save is a rename onto config.ini (and its flushes): count them.
    DriverUploadRig rig;
    rig.state.currentProfile = 2;
    // Non-blocking, so that read returns -1 once the queued events are used up and the loop below
    // ends instead of waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Watches the folder, where a rename onto config.ini shows up as IN_MOVED_TO. It has to be in
    // place before the upload, as earlier events are not reported.
    ASSERT_GE(::inotify_add_watch(watch, rig.dir.path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    rig.Upload();
    int renames = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_MOVED_TO) != 0 && std::string(event->name) == "config.ini")
                ++renames;
            // Events vary in size: len counts the name bytes that follow the fixed part, padding
            // included.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(ReadCurrentProfile(rig.dir / "config.ini"), 2);
}

// Whatever becomes of the settings file, the mouse and the desktop get the
// same profile: the bytes do not depend on the file, and only a save that
// was tried can fail.
TEST(DriverUploadTest, TheSettingsFileDecidesOnlyTheResult) {
    // The reference run with a file that can be written; each case below must match its reports
    // and desktop values.
    DriverUploadRig writable;
    const UploadResult reference = writable.Upload();
    ASSERT_EQ(reference.save, SettingsSave::Saved);

    ScratchDir dir;
    // A regular file used as a folder name, so that no config.ini can be created beneath it.
    WriteFile(dir / "a-file", "not a folder");
    struct Case {
        const char* name;
        std::filesystem::path settings;
        bool save;
        SettingsSave expected;
    };
    const Case cases[] = {
        {"folder missing", dir / "gone" / "config.ini", true, SettingsSave::Failed},
        {"folder is a file", dir / "a-file" / "config.ini", true, SettingsSave::Failed},
        {"not to be saved", dir / "rule.ini", false, SettingsSave::NotTried},
        {"not to be saved, folder missing", dir / "gone" / "config.ini", false,
         SettingsSave::NotTried},
    };
    for (const Case& c : cases) {
        // A new rig per case starts with no recorded reports and the fake's default desktop
        // values, so nothing carries over.
        DriverUploadRig rig(c.settings);
        const UploadResult result = rig.Upload(c.save);
        EXPECT_EQ(result.save, c.expected) << c.name;
        EXPECT_EQ(result.saveFailed(), c.expected == SettingsSave::Failed) << c.name;
        EXPECT_EQ(rig.device.sent, writable.device.sent) << c.name;
        EXPECT_EQ(result.sent.reports, reference.sent.reports) << c.name;
        EXPECT_EQ(rig.pointer.speed, writable.pointer.speed) << c.name;
        EXPECT_EQ(rig.pointer.lines, writable.pointer.lines) << c.name;
        // Also holds for rule.ini, whose folder does exist: with save false the upload creates no
        // file.
        EXPECT_FALSE(std::filesystem::exists(c.settings)) << c.name;
    }
    EXPECT_EQ(ReadFile(dir / "a-file"), "not a folder");
}

TEST(DriverUploadTest, DesktopValuesOnlyWhereTheDesktopAnswers) {
    DriverUploadRig none;
    // The fake's setters would store a value, so finding both still empty afterwards shows that
    // neither was called.
    none.pointer.speed.reset();
    none.pointer.lines.reset();
    none.Upload();
    EXPECT_FALSE(none.pointer.speed);
    EXPECT_FALSE(none.pointer.lines);
    EXPECT_EQ(none.device.sent.size(), 9u);  // the reports go out all the same
}

TEST(DriverUploadTest, ClosingPutsTheDesktopSpeedBack) {
    FakePointer pointer;
    pointer.speed = 18;
    RestoreDesktopPointer(&pointer);
    EXPECT_EQ(pointer.speed, kDefaultMouseSpeed);  // nothing remembered: the default

    // The desktop's own speed, remembered before an upload changed it, comes back.
    FakePointer desktop;
    // Here 15 is remembered, 3 takes its place, and the restore brings 15 back rather than the
    // default.
    desktop.speed = 15;
    desktop.RememberDesktopSpeed();
    desktop.SetMouseSpeed(3);
    RestoreDesktopPointer(&desktop);
    EXPECT_EQ(desktop.speed, 15);

    // A desktop without a speed is left alone.
    FakePointer without;
    without.speed.reset();
    RestoreDesktopPointer(&without);
    EXPECT_FALSE(without.speed);
    // A null pointer must be accepted; the test passes by getting through the call.
    RestoreDesktopPointer(nullptr);
}

}  // namespace
}  // namespace pelorix
