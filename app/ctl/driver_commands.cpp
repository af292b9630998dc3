/*
 * Carries out status, switch and dpi, each on one of two paths. When DriverServiceClient finds a
 * running driver, the request goes to it and its answer is printed; a driver that fails to answer
 * ends the command and does not lead to the other path. Without a driver, status reads the
 * settings file and looks for the mouse, switch becomes an upload, and dpi loads the current
 * profile, opens the mouse under its lock and lets an ActionExecutor make the change.
 */
#include <ostream>

#include "actions/action_executor.h"
#include "app/bus/bus_control.h"
#include "app/bus/ctl_bus_client.h"
#include "app/ctl/commands.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "device/feature_report.h"

namespace pelorix::ctl {

namespace {

// The driver states of a status read without a driver that answers.
constexpr const char* kNotRunning = "not-running";
constexpr const char* kNoMouse = "no-mouse";
// The mouse is there and its lock has a holder, but no service was found; with not-running the
// mouse is there and nobody holds it.
constexpr const char* kDriverUnreachable = "unreachable";

// Serves both paths of status. source is "settings" for values read from the file; otherwise it is
// the driver's name for itself, or "driver" when it gave none.
void PrintStatus(const ServiceStatus& status, const std::string& source, bool json,
                 std::ostream& out) {
    if (json) {
        // The list of pairs becomes a JSON object that keeps this order. source appears as it is,
        // without the friendlier names of the text output.
        PrintJson({{"source", source},
                   {"profile", status.profile},
                   {"chosenProfile", status.chosenProfile},
                   {"chosenByRule", status.chosenByRule},
                   {"dpiLevel", status.dpiLevel},
                   {"dpiSteps", status.dpiSteps},
                   {"dpiEnabled", status.dpiEnabled},
                   {"lighting", status.lighting},
                   {"lightingOff", status.lightingOff},
                   {"ruleApplication", status.ruleApplication},
                   {"driverState", status.driverState},
                   {"settings", status.settingsPath}},
                  out);
        return;
    }
    out << "Profile: " << status.profile;
    // profile is the one in use and chosenProfile the one picked by hand; they are told apart only
    // when a rule made the choice.
    if (status.chosenByRule) {
        out << " (chosen by the rule for "
            << (status.ruleApplication.empty() ? "an application" : status.ruleApplication)
            << "; by hand: " << status.chosenProfile << ")";
    } else if (source != "settings") {
        // Left out for "settings", because the file does not tell how its profile came to be
        // chosen.
        out << " (chosen by hand)";
    }
    out << "\nDPI level: " << status.dpiLevel << " (steps";
    for (int l = 0; l < kDpiLevels; ++l) {
        const auto i = static_cast<std::size_t>(l);
        // A disabled level still shows its step, so a step of 3 that is switched off prints as "3
        // off" and the positions keep matching the level numbers.
        out << ' ' << status.dpiSteps[i] << (status.dpiEnabled[i] ? "" : " off");
    }
    // An unknown source is printed as it is: without a driver and with a free mouse the last line
    // reads "Driver: not-running (settings)".
    out << ")\nLighting: " << status.lighting << (status.lightingOff ? " (switched off)" : "")
        << "\nDriver: " << status.driverState << " ("
        << (source == kDriverRun      ? "pelorixctl run"
            : source == kDriverWindow ? "the Pelorix window"
                                      : source)
        << ")\n";
}

// Without a driver that answers: whether the mouse is there and whether a
// driver that cannot be reached from here holds it.
std::string DriverStateWithoutService(const CtlOptions& options, const CtlContext& context,
                                      std::ostream& err) {
    const auto backend = context.makeBackend(options.virtualMouse);
    DeviceLink link;
    // The device has to be found first, since the lock is looked up by the path this puts into
    // link.
    if (!FindAndOpenDevice(*backend, link).present)
        return kNoMouse;
    if (const auto holder = DriverLock::Holder(link.devicePath)) {
        // Goes to err so that the output, above all with --json, holds nothing but the status.
        err << "pelorixctl: note: the mouse is driven by " << DescribeHolder(holder)
            << ", whose D-Bus service cannot be reached from here; this is what the settings "
               "file holds\n";
        return kDriverUnreachable;
    }
    return kNotRunning;
}

}  // namespace

int StatusCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                  std::ostream& err) {
    ServiceStatus status;
    if (const auto driver = DriverServiceClient::Find()) {
        std::string error;
        if (!driver->GetStatus(status, error)) {
            err << "pelorixctl: the running Pelorix did not answer: " << error << "\n";
            return kCtlFailure;
        }
        // The replacement for an empty name must differ from "settings", which PrintStatus takes
        // to mean that no driver answered.
        PrintStatus(status, status.driver.empty() ? "driver" : status.driver, options.json, out);
        return kCtlOk;
    }
    // No driver answers: what config.ini holds, and whether the mouse is there.
    const std::string settings = SettingsOrDefault(options, context);
    FileStatus read = FileStatus::Ok;
    const ProfileDocument document = ProfileDocument::Load(settings, &read);
    // Stops here on a missing file, so that status does not print the values of an empty document
    // as if they were the user's.
    if (!CheckReadable(settings, read, err))
        return kCtlFailure;
    status.settingsPath = settings;
    status.profile = ReadCurrentProfile(document);
    // No rules are applied on this path, so the profile in use and the one chosen by hand are the
    // same.
    status.chosenProfile = status.profile;
    MouseConfig config;
    LoadProfile(document, status.profile, false, LanguageFromSetting(ReadLanguageSetting(document)),
                config);
    status.dpiLevel = config.dpiLevel;
    for (std::size_t l = 0; l < kDpiLevels; ++l) {
        status.dpiSteps[l] = config.dpiStep[l];
        status.dpiEnabled[l] = config.dpiEnabled[l];
    }
    status.lighting = config.ledStatus;
    // A missing mouse is a state to report, not a failure: the command still prints the file's
    // values and returns kCtlOk.
    status.driverState = DriverStateWithoutService(options, context, err);
    PrintStatus(status, "settings", options.json, out);
    return kCtlOk;
}

int SwitchCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                  std::ostream& err) {
    if (const auto driver = DriverServiceClient::Find()) {
        std::string error;
        // Only the profile number is sent; the settings file and virtual mouse options play no
        // part when a driver is found.
        if (!driver->Call("ChooseProfile", options.profile, error)) {
            err << "pelorixctl: " << error << "\n";
            return kCtlFailure;
        }
        out << "Pelorix switched to profile " << options.profile << ".\n";
        return kCtlOk;
    }
    // The upload saves the profile as the current one: a choice by hand.
    return UploadCommand(options, context, out, err);
}

int DpiCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
               std::ostream& err) {
    const bool step = options.dpi == "up" || options.dpi == "down";
    const int direction = options.dpi == "down" ? -1 : 1;
    // The level matters only when step is false, and direction only when it is true. "down" gives
    // step true and direction -1, with 0 as an unused filler; "2" gives step false and level 2.
    const int level = step ? 0 : std::stoi(options.dpi);
    if (const auto driver = DriverServiceClient::Find()) {
        std::string error;
        const bool done = step ? driver->Call("StepDpi", direction, error)
                               : driver->Call("SetDpiLevel", level, error);
        ServiceStatus status;
        // The status is asked for after the change because the client cannot know where a step
        // ended. After a failed call the || skips GetStatus, so error keeps the message of that
        // call.
        if (!done || !driver->GetStatus(status, error)) {
            err << "pelorixctl: " << error << "\n";
            return kCtlFailure;
        }
        out << "DPI level " << status.dpiLevel << ".\n";
        return kCtlOk;
    }

    const std::string settings = SettingsOrDefault(options, context);
    if (!RootMayWrite(settings, context, err))
        return kCtlFailure;
    // Has to come before the load below, which would otherwise miss a default file created just
    // now.
    PrepareDefaultFiles(options, context, err);
    FileStatus read = FileStatus::Ok;
    const ProfileDocument document = ProfileDocument::Load(settings, &read);
    // An empty option means the default file is in use, which the check is told as defaultFile.
    if (!CheckSettingsUsable(settings, read, options.settings.empty(), err))
        return kCtlFailure;
    DriverState state;
    state.settingsPath = settings;
    state.currentProfile = ReadCurrentProfile(document);
    // Anything outside 1 to kProfileCount is refused before a profile is loaded or the mouse is
    // touched.
    if (state.currentProfile < 1 || state.currentProfile > kProfileCount) {
        err << "pelorixctl: " << settings << " names no current profile\n";
        return kCtlFailure;
    }
    LoadProfile(document, state.currentProfile, false,
                LanguageFromSetting(ReadLanguageSetting(document)), state.config);
    // The mouse holds the lighting of the profile's last upload.
    state.config.appliedLed = state.config.ledStatus;
    // Checked before the mouse is opened, so a refused level sends and saves nothing. A step needs
    // no such check, as it names no level.
    if (!step && !state.config.dpiEnabled[static_cast<std::size_t>(level)]) {
        err << "pelorixctl: DPI level " << level << " is switched off in profile "
            << state.currentProfile << "\n";
        return kCtlFailure;
    }
    const auto backend = context.makeBackend(options.virtualMouse);
    DeviceLink link;
    // Declared after link, so it is released before the device closes, and held to the end of the
    // function, past the executor's change.
    std::unique_ptr<DriverLock> lock;
    if (!OpenMouse(*backend, link, "dpi", lock, err))
        return kCtlFailure;
    // Gets a bare pointer to the handle that link owns, so link must outlive the sender; the order
    // of declaration sees to that.
    FeatureReportSender sender(
        link.writeHandle.get(), link.writeCaps.feature,
        [&err](const std::string& m) { err << "pelorixctl: " << m << "\n"; });
    // The executor's own DPI change: the same report, the level saved the same way.
    ExecutorServices services;
    services.sender = &sender;
    ActionExecutor executor(state, services);
    if (step) {
        executor.StepDpi(direction);
    } else {
        executor.SetDpiLevel(level);
    }
    // The executor works on state, so this is the level after the change, also for a step whose
    // target was not known beforehand.
    out << "DPI level " << state.config.dpiLevel << ".\n";
    return kCtlOk;
}

}  // namespace pelorix::ctl
