#include "device/upload.h"

#include "config/function_codes.h"
#include "config/settings_file.h"

namespace pelorix {

namespace {
std::uint8_t Low8(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
}  // namespace

bool UploadConfiguration(const UploadContext& ctx) {
    MouseConfig& config = *ctx.config;
    HandshakeState& handshake = *ctx.handshake;

    handshake.driverReady.store(true);
    // The snapshot section holds what is about to be sent; the profile number
    // and the profile go into the same save (one file replacement per upload).
    const bool saved =
        ctx.saveSettings && SaveUploadedProfile(ctx.settingsPath, ctx.currentProfile, config);

    for (int slot = 1; slot <= kButtonSlots; ++slot) {
        const auto i = static_cast<std::size_t>(slot - 1);
        const int code = config.buttonFunction[i];
        config.buttonDpiAction[i] = DpiActionOf(code);
        const auto deviceCode = DeviceCodeOf(code);
        if (!deviceCode)
            continue;
        ctx.sender->Send(CMD_SET_BUTTON, Low8(deviceButtonNumber[i]), Low8(*deviceCode));
        // The first PC-served slot: the mouse must confirm before PC functions run.
        if (*deviceCode == PC_FUNCTION_CODE && handshake.driverReady.exchange(false)) {
            handshake.statusBlinkOn.store(true);
            handshake.startButtonSlot.store(slot);
            if (!handshake.blinkStarted.exchange(true) && handshake.TryStartBlink() &&
                ctx.startBlink) {
                ctx.startBlink();
            }
        }
    }

    ctx.sender->Send(CMD_SET_WHEEL, Low8(config.wheelStatus), 0);

    config.appliedDpiStep = config.dpiStep;
    config.appliedLed = config.ledStatus;
    // A level outside 0 ... 3 (hand-edited file) takes no step from beyond the table.
    const bool levelInRange = config.dpiLevel >= 0 && config.dpiLevel < kDpiLevels;
    const int step =
        levelInRange ? config.appliedDpiStep[static_cast<std::size_t>(config.dpiLevel)] : 0;
    ctx.sender->Send(CMD_SET_DPI, Low8(config.dpiLevel), DpiLightingByte(step, config.ledStatus));

    if (ctx.invalidate)
        ctx.invalidate();

    if (ctx.pointer != nullptr) {
        if (ctx.pointer->MouseSpeed())
            ctx.pointer->SetMouseSpeed(PointerSpeedOf(config.pointerSpeed));
        if (ctx.pointer->ScrollLines())
            ctx.pointer->SetScrollLines((config.wheelSpeed + 1) & 0xFF);
    }

    ctx.sender->Send(CMD_SET_FIRE, Low8(FireIntervalOf(config.fireTime)), 0);

    return saved;
}

void SendClosingSequence(FeatureReportSender& sender, PointerSettings* pointer) {
    sender.Send(CMD_CLOSING, 0, 0);
    // The desktop's own speed when it was remembered at start; the default otherwise.
    if (pointer != nullptr && !pointer->RestoreDesktopSpeed() && pointer->MouseSpeed())
        pointer->SetMouseSpeed(kDefaultMouseSpeed);
}

}  // namespace pelorix
