// Arbitrary bytes as config.ini, loaded as a profile and uploaded, all in
// memory: whatever the file says, every report sent is a whole feature report
// of the collection's length with a known command, and the upload ends. What
// the upload saves into the file reads back as the profile it sent.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/language.h"
#include "config/mouse_config.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "device/feature_report.h"
#include "device/handshake.h"
#include "device/recording_hid.h"
#include "device/upload.h"

#include "fuzz/fuzz_support.h"

using pelorix::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorix;
    if (size < 1)
        return 0;
    const int profile = data[0] % 7;  // 0 and 6 are outside 1 ... 5
    const bool factory = (data[0] & 0x80) != 0;
    // The file's bytes as ProfileDocument::Load takes them.
    FileStatus status = FileStatus::Ok;
    ProfileDocument document = ProfileDocument::FromFileBytes(
        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), &status);
    MouseConfig config;
    LoadProfile(document, profile, factory, Language::English, config);
    const auto saved = ProfileKeyValues(config);

    constexpr int kLength = 9;
    RecordingHidHandle device;
    FeatureReportSender sender(&device, kLength);
    HandshakeState handshake;
    UploadContext context;
    context.currentProfile = profile;
    context.config = &config;
    context.handshake = &handshake;
    context.sender = &sender;
    context.saveSettings = false;  // saved below, into the document
    UploadConfiguration(context);
    for (const auto& report : device.sent) {
        Check(report.size() == kLength);
        Check(report[0] == kFeatureReportId);
        const std::uint8_t command = report[1];
        Check(command == CMD_SET_BUTTON || command == CMD_SET_WHEEL || command == CMD_SET_DPI ||
              command == CMD_SET_FIRE);
        for (int i = 4; i < kLength; ++i)
            Check(report[static_cast<std::size_t>(i)] == 0);
    }
    const int slot = handshake.startButtonSlot.load();
    Check(slot >= 0 && slot <= 6);

    // The save of the upload (SaveUploadedProfile) writes nothing into a file
    // that is no INI text; into any other, the profile as it was sent.
    if (status == FileStatus::Ok) {
        WriteUploadedProfile(document, profile, config);
        FileStatus reread = FileStatus::Missing;
        const ProfileDocument savedFile =
            ProfileDocument::FromFileBytes(document.Serialize(), &reread);
        Check(reread == FileStatus::Ok);
        for (const int section : {profile, ACTIVE_SNAPSHOT_SECTION}) {
            MouseConfig back;
            LoadProfile(savedFile, section, false, Language::English, back);
            Check(ProfileKeyValues(back) == saved);
        }
    }
    return 0;
}
