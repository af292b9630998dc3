/*
 * Carries out the commands that talk to the mouse: listing its HID collections, uploading one
 * profile, and handing a longer session to RunDriver. Upload and run prepare alike: settle the
 * settings path, ask whether it may be written, prepare the default files, then load the settings
 * once and make the checks on that one document. UploadToMouse covers the way from opening the
 * mouse to reporting the result, and a load callback fills the config, so its caller decides where
 * the profile comes from. Results go to out and problems to err.
 */
#include <functional>
#include <mutex>
#include <ostream>

#include "actions/driver_upload.h"
#include "app/ctl/commands.h"
#include "app/ctl/driver_session.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "device/device_listing.h"
#include "device/feature_report.h"
#include "device/handshake.h"
#include "device/upload.h"

namespace pelorix::ctl {

int DevicesCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                   std::ostream& err) {
    const auto backend = context.makeBackend(options.virtualMouse);
    const std::vector<CollectionListing> listing = ListCollections(*backend);
    // The JSON form is printed even for an empty list, so a script gets an empty "devices" array
    // along with the message on err and the failure status. The text form prints nothing to out in
    // that case.
    if (options.json) {
        nlohmann::ordered_json devices = nlohmann::ordered_json::array();
        for (const CollectionListing& entry : listing) {
            devices.push_back({{"path", entry.collection.path},
                               {"usagePage", entry.collection.usagePage},
                               {"usage", entry.collection.usage},
                               {"input", entry.lengths.input},
                               {"output", entry.lengths.output},
                               {"feature", entry.lengths.feature}});
        }
        PrintJson({{"devices", devices}}, out);
    } else if (!listing.empty()) {
        out << DescribeCollections(*backend);
    }
    if (listing.empty()) {
        err << "pelorixctl: " << NoMouseFoundText() << "\n";
        return kCtlFailure;
    }
    return kCtlOk;
}

int UploadCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                  std::ostream& err) {
    const std::string settings = SettingsOrDefault(options, context);
    // Asked before PrepareDefaultFiles, so that a refusal comes before that step can touch the
    // user's folder.
    if (!RootMayWrite(settings, context, err))
        return kCtlFailure;
    PrepareDefaultFiles(options, context, err);
    FileStatus status = FileStatus::Ok;
    const ProfileDocument document = ProfileDocument::Load(settings, &status);
    // A profile of 0 in the options means none was given. The number may come from a document that
    // failed to load, so it is not used until the status check below has passed.
    const int n = options.profile != 0 ? options.profile : ReadCurrentProfile(document);
    if (!CheckSettingsUsable(settings, status, options.settings.empty(), err))
        return kCtlFailure;
    if (n < 1 || n > kProfileCount) {
        err << "pelorixctl: " << settings << " names no current profile; give --profile N\n";
        return kCtlFailure;
    }
    if (!CheckProfileInFile(settings, document, status, n, options.settings.empty(), err))
        return kCtlFailure;

    return UploadToMouse(
        options, context, settings, n, LanguageFromSetting(ReadLanguageSetting(document)), "upload",
        [&](Language language, MouseConfig& config) {
            // document is captured by reference, which is enough because UploadToMouse calls this
            // before it returns.
            LoadProfile(document, n, false, language, config);
        },
        out, err);
}

int UploadToMouse(const CtlOptions& options, const CtlContext& context, const std::string& settings,
                  int n, Language language, const char* command,
                  const std::function<void(Language, MouseConfig&)>& load, std::ostream& out,
                  std::ostream& err, std::string_view noMouse) {
    const auto backend = context.makeBackend(options.virtualMouse);
    DeviceLink link;
    std::unique_ptr<DriverLock> lock;
    if (!OpenMouse(*backend, link, command, lock, err)) {
        if (!noMouse.empty())
            err << "pelorixctl: " << noMouse << "\n";
        return kCtlFailure;
    }
    DriverState state;
    state.settingsPath = settings;
    state.currentProfile = n;
    state.language = language;
    FeatureReportSender sender(
        link.writeHandle.get(), link.writeCaps.feature,
        [&err](const std::string& m) { err << "pelorixctl: " << m << "\n"; });
    // services keeps bare pointers to sender and pointer, so both objects must live until the
    // upload returns.
    const auto pointer = context.makePointerSettings();
    UploadServices services;
    services.sender = &sender;
    services.pointer = pointer.get();
    UploadResult uploaded;
    {
        // The driver's own upload step, a choice by hand: saved.
        std::lock_guard<std::mutex> guard(state.profileLock);
        // Fills state.config before the upload, which is given no other profile data. Both calls
        // share one hold of profileLock, so nothing that respects the lock can change the config
        // between them.
        load(state.language.load(), state.config);
        uploaded = UploadCurrentProfileLocked(state, services);
    }
    // The reports have gone out by now, so a failed save leaves mouse and file different, and the
    // message has to say so.
    if (uploaded.saveFailed()) {
        err << "pelorixctl: cannot write " << settings << ": the mouse has profile " << n
            << ", but the settings file is unchanged\n";
        return kCtlFailure;
    }

    out << "Uploaded profile " << n << " to " << link.devicePath << ".\n";
    if (!state.handshake.driverReady.load()) {
        out << "Click button [" << state.handshake.startButtonSlot.load()
            << "] on the mouse to start its PC-side functions.\n";
    }
    return kCtlOk;
}

int RunCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
               std::ostream& err) {
    DriverOptions driver;
    driver.settingsPath = SettingsOrDefault(options, context);
    driver.virtualSocket = options.virtualMouse;
    if (!RootMayWrite(driver.settingsPath, context, err))
        return kCtlFailure;
    PrepareDefaultFiles(options, context, err);
    FileStatus status = FileStatus::Ok;
    // The document checked below is the one handed on in driver, so the checks hold for what
    // RunDriver receives even if the file changes meanwhile.
    driver.settings = ProfileDocument::Load(driver.settingsPath, &status);
    if (!CheckSettingsUsable(driver.settingsPath, status, options.settings.empty(), err))
        return kCtlFailure;
    if (!CheckProfileInFile(driver.settingsPath, *driver.settings, status,
                            ReadCurrentProfile(*driver.settings), options.settings.empty(), err)) {
        return kCtlFailure;
    }
    return RunDriver(driver, context, out, err);
}

}  // namespace pelorix::ctl
