// Arbitrary bytes as config.ini, loaded as a profile and uploaded, all in
// memory: whatever the file says, every report sent is a whole feature report
// of the collection's length with a known command, the upload returns what it
// sent, and it ends. What the driver saves of it reads back as the profile sent.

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
    const ProfileUpload upload = SendProfileUpload(config, sender, handshake);
    Check(upload.reports.size() == device.sent.size());
    for (std::size_t r = 0; r < device.sent.size(); ++r) {
        const auto& report = device.sent[r];
        Check(report.size() == kLength);
        Check(report[0] == kFeatureReportId);
        Check(report[1] == upload.reports[r].command && report[2] == upload.reports[r].p1 &&
              report[3] == upload.reports[r].p2);
        const std::uint8_t command = report[1];
        Check(command == CMD_SET_BUTTON || command == CMD_SET_WHEEL || command == CMD_SET_DPI ||
              command == CMD_SET_FIRE);
        for (int i = 4; i < kLength; ++i)
            Check(report[static_cast<std::size_t>(i)] == 0);
    }
    const int slot = handshake.startButtonSlot.load();
    Check(slot >= 0 && slot <= 6);

    // The driver's save of an upload (SaveUploadedProfile) writes nothing into
    // a file that is no INI text; into any other, the profile as it was sent.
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
