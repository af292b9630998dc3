// Arbitrary bytes as config.ini, loaded as a profile and uploaded: whatever
// the file says, every report sent is a whole feature report of the
// collection's length with a known command, and the upload ends.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "config/language.h"
#include "config/mouse_config.h"
#include "config/settings_file.h"
#include "device/feature_report.h"
#include "device/handshake.h"
#include "device/recording_hid.h"
#include "device/upload.h"

#include "fuzz/fuzz_support.h"

using pelorix::fuzz::Check;
using pelorix::fuzz::ScratchFolder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const ScratchFolder scratch("profile");
    const auto path = scratch.path() / "config.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const int profile = data[0] % 7;  // 0 and 6 are outside 1 ... 5
    const bool factory = (data[0] & 0x80) != 0;
    pelorix::MouseConfig config;
    pelorix::LoadProfile(path, profile, factory, pelorix::Language::English, config);

    constexpr int kLength = 9;
    pelorix::RecordingHidHandle device;
    pelorix::FeatureReportSender sender(&device, kLength);
    pelorix::HandshakeState handshake;
    pelorix::UploadContext context;
    context.settingsPath = path;
    context.currentProfile = profile;
    context.config = &config;
    context.handshake = &handshake;
    context.sender = &sender;
    pelorix::UploadConfiguration(context);
    for (const auto& report : device.sent) {
        Check(report.size() == kLength);
        Check(report[0] == pelorix::kFeatureReportId);
        const std::uint8_t command = report[1];
        Check(command == pelorix::CMD_SET_BUTTON || command == pelorix::CMD_SET_WHEEL ||
              command == pelorix::CMD_SET_DPI || command == pelorix::CMD_SET_FIRE);
        for (int i = 4; i < kLength; ++i)
            Check(report[static_cast<std::size_t>(i)] == 0);
    }
    const int slot = handshake.startButtonSlot.load();
    Check(slot >= 0 && slot <= 6);
    return 0;
}
