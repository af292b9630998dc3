/*
 * Turns a profile into an ordered list of feature reports, then sends that list while driving the
 * handshake state. Planning changes neither the config nor the handshake. Sending plans first,
 * records in the config what is being applied, and then looks up each report's slot entry to
 * decide whether the mouse's confirmation is now awaited.
 */
#include "device/upload.h"

#include "config/function_codes.h"

namespace pelorix {

namespace {
std::uint8_t Low8(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
}  // namespace

ProfileUpload PlanProfileUpload(const MouseConfig& config) {
    ProfileUpload upload;
    for (int slot = 1; slot <= kButtonSlots; ++slot) {
        const auto i = static_cast<std::size_t>(slot - 1);
        const auto deviceCode = DeviceCodeOf(config.buttonFunction[i]);
        if (!deviceCode)
            continue;
        // The first PC-served slot: the mouse must confirm before PC functions run.
        const bool servedByPc = *deviceCode == PC_FUNCTION_CODE;
        if (servedByPc && upload.startSlot == 0) {
            upload.startSlot = slot;
            // Taken before the push, so it is this report's own index: if slot 1 has no device
            // code and slot 2 is PC-served, it is 0.
            upload.startReport = upload.reports.size();
        }
        upload.reports.push_back({CMD_SET_BUTTON, Low8(deviceButtonNumber[i]), Low8(*deviceCode)});
        upload.pcSlotOfReport.push_back(servedByPc ? slot : 0);
    }

    upload.reports.push_back({CMD_SET_WHEEL, Low8(config.wheelStatus), 0});

    // A level outside 0 ... 3 (hand-edited file) takes no step from beyond the table.
    const bool levelInRange = config.dpiLevel >= 0 && config.dpiLevel < kDpiLevels;
    const int step = levelInRange ? config.dpiStep[static_cast<std::size_t>(config.dpiLevel)] : 0;
    upload.reports.push_back(
        {CMD_SET_DPI, Low8(config.dpiLevel), DpiLightingByte(step, config.ledStatus)});

    upload.reports.push_back({CMD_SET_FIRE, Low8(FireIntervalOf(config.fireTime)), 0});

    // Gives the wheel, DPI and fire reports a 0 entry, since sending indexes both vectors with the
    // same i.
    upload.pcSlotOfReport.resize(upload.reports.size(), 0);
    upload.pointerSpeed = PointerSpeedOf(config.pointerSpeed);
    upload.scrollLines = (config.wheelSpeed + 1) & 0xFF;
    return upload;
}

ProfileUpload SendProfileUpload(MouseConfig& config, FeatureReportSender& sender,
                                HandshakeState& handshake,
                                const std::function<void()>& startBlink) {
    const ProfileUpload upload = PlanProfileUpload(config);
    for (std::size_t i = 0; i < config.buttonFunction.size(); ++i)
        config.buttonDpiAction[i] = DpiActionOf(config.buttonFunction[i]);
    config.appliedDpiStep = config.dpiStep;
    config.appliedLed = config.ledStatus;

    // Set first so that the first PC-served report passes the exchange below; a later one passes
    // only if the flag was set again meanwhile.
    handshake.driverReady.store(true);
    for (std::size_t i = 0; i < upload.reports.size(); ++i) {
        const FeatureCommand& report = upload.reports[i];
        sender.Send(report.command, report.p1, report.p2);
        const int slot = upload.pcSlotOfReport[i];
        if (slot == 0 || !handshake.driverReady.exchange(false))
            continue;
        handshake.statusBlinkOn.store(true);
        handshake.startButtonSlot.store(slot);
        // The slot is stored before startBlink can run, and the exchange skips TryStartBlink when
        // blinking was already marked as started.
        if (!handshake.blinkStarted.exchange(true) && handshake.TryStartBlink() && startBlink)
            startBlink();
    }
    return upload;
}

void SendClosingReport(FeatureReportSender& sender) {
    sender.Send(CMD_CLOSING, 0, 0);
}

}  // namespace pelorix
