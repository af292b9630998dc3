#include "app/ctl/ctl_commands.h"

#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "actions/action_executor.h"
#include "app/bus/bus_control.h"
#include "app/bus/ctl_bus_client.h"
#include "app/ctl/driver_session.h"
#include "config/language.h"
#include "config/private_profile.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
#include "config/version.h"
#include "device/device_link.h"
#include "device/device_listing.h"
#include "device/feature_report.h"
#include "device/handshake.h"
#include "device/recording_hid.h"
#include "device/upload.h"
#include "macros/event_lines.h"
#include "macros/macro_file.h"
#include "platform/atomic_file.h"
#include "platform/driver_lock.h"

namespace pelorix {

namespace {

constexpr const char* kDescription =
    "Reads Pelorix settings and macro files and prints them; only 'upload', 'run',\n"
    "'switch' and 'dpi' change a file. With Pelorix running, 'status', 'switch' and\n"
    "'dpi' go through it (D-Bus service io.github.pelorix.Pelorix).";

constexpr const char* kReadProfileText =
    "The profile, 1 to 7: 1 to 5 the profiles, 6 the snapshot of the last upload, 7 the "
    "section of an import or export file.";

constexpr const char* kFooter =
    "Files: the default config.ini is the one beside the program when its folder\n"
    "holds a skins folder and is writable; otherwise (an installed program) it is\n"
    "$XDG_CONFIG_HOME/pelorix/config.ini (default ~/.config/pelorix), created from\n"
    "the factory file in share/pelorix when missing.\n"
    "\n"
    "Environment: PELORIX_VIRTUAL_MOUSE (as --virtual-mouse), PELORIX_ALLOW_ROOT=1\n"
    "(let upload, run, switch and dpi write a user's files as root).\n"
    "\n"
    "Exit status: 0 success, 1 failure (such as a missing file or no mouse), 2 usage\n"
    "error. 'pelorixctl COMMAND --help' shows the help of one command.";

// Values of the options of all commands; each command fills the ones it has.
struct CtlOptions {
    std::string settings;
    std::string file;
    int profile = 0;
    bool factory = false;
    std::string lang;
    std::string virtualMouse;
    bool json = false;
    std::string dpi;  // up, down or a level
};

std::optional<Language> LanguageOption(const CtlOptions& options) {
    if (options.lang == "en")
        return Language::English;
    if (options.lang == "cn")
        return Language::Chinese;
    return std::nullopt;
}

// Why a file that is there cannot be read, for the messages.
std::string WhyUnreadable(const std::string& path) {
    std::error_code ec;
    const auto type = std::filesystem::status(path, ec).type();
    if (type == std::filesystem::file_type::directory)
        return "is a folder, not a file";
    if (type != std::filesystem::file_type::regular)
        return "is not a regular file";
    if (std::filesystem::file_size(path, ec) > kMaxProfileFileBytes)
        return "is too large to be a Pelorix file";
    std::string bytes;
    if (ReadRegularFile(path, kMaxProfileFileBytes, bytes) == ReadStatus::Ok) {
        // Read, but no INI text (ProfileDocument::IsIniText). An ASCII
        // character with a NUL beside it starts UTF-16 text.
        if (bytes.size() >= 2 && (bytes[0] == '\0') != (bytes[1] == '\0'))
            return "is UTF-16 text without a byte-order mark, which is not read as a settings file";
        return "is not a settings file (binary data, or text without any [section])";
    }
    return "cannot be read (no permission)";
}

// A file the user named must be there and readable; a missing one is an error
// here, unlike in the program, which reads it as empty.
bool CheckReadable(const std::string& path, std::ostream& err) {
    FileStatus status = FileStatus::Ok;
    ProfileDocument::Load(path, &status);
    if (status == FileStatus::Missing) {
        err << "pelorixctl: " << path << ": no such file\n";
        return false;
    }
    if (status == FileStatus::Unreadable) {
        err << "pelorixctl: " << path << ": " << WhyUnreadable(path) << "\n";
        return false;
    }
    return true;
}

// The settings file of upload and run may be missing (it is then created),
// but one that is there and cannot be read would upload a profile of zeros.
bool CheckSettingsUsable(const std::string& path, bool defaultFile, std::ostream& err) {
    FileStatus status = FileStatus::Ok;
    ProfileDocument::Load(path, &status);
    if (status != FileStatus::Unreadable)
        return true;
    err << "pelorixctl: " << path << ": " << WhyUnreadable(path) << "; nothing was uploaded\n";
    // Read, but not a settings file: it is never written to.
    std::string bytes;
    if (ReadRegularFile(path, kMaxProfileFileBytes, bytes) == ReadStatus::Ok) {
        err << "pelorixctl: the file is left as it is; "
            << (defaultFile ? "save it as UTF-8 if it is a settings file in another encoding, or "
                              "move it away to start again from the factory settings\n"
                            : "give --settings a Pelorix settings file (UTF-8, or UTF-16 with a "
                              "byte-order mark)\n");
    }
    return false;
}

// Nor is profile n uploaded from a file that is there but holds no section for
// it (an empty file, or one whose profiles are gone): its keys would read as 0.
// A missing file is created by the upload, as the program does.
bool CheckProfileInFile(const std::string& path, int n, bool defaultFile, std::ostream& err) {
    FileStatus status = FileStatus::Ok;
    const ProfileDocument document = ProfileDocument::Load(path, &status);
    const bool numbered = n >= 1 && n <= kProfileCount;
    const std::string section = ProfileSectionName(n, false, Language::English);
    if (status != FileStatus::Ok || (numbered && document.HasSection(section)))
        return true;
    err << "pelorixctl: " << path;
    if (numbered) {
        err << " holds no section [" << section << "], so profile " << n << " is not in it";
    } else {
        err << " names no current profile (CurConfig in section [Init])";
    }
    err << "; nothing was uploaded and the file is left as it is\n";
    const std::string which = numbered ? "profile " + std::to_string(n) : "a profile";
    if (defaultFile) {
        err << "pelorixctl: move it away to start again from the factory settings, or choose "
            << which << " in Pelorix and press Apply\n";
    } else {
        err << "pelorixctl: give --settings a Pelorix settings file that holds " << which << "\n";
    }
    return false;
}

// Decimal values as JSON numbers, anything else as text.
nlohmann::ordered_json JsonValue(const std::string& text) {
    long long number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty())
        return number;
    return text;
}

void PrintJson(const nlohmann::ordered_json& document, std::ostream& out) {
    out << document.dump(2) << '\n';
}

int ProfileCommand(const CtlOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& settings = options.settings;
    if (!CheckReadable(settings, err))
        return kCtlFailure;
    const Language language =
        LanguageOption(options).value_or(LanguageFromSetting(ReadLanguageSetting(settings)));

    const std::string section = ProfileSectionName(options.profile, options.factory, language);
    if (!ProfileDocument::Load(settings).Find(section, "K1")) {
        err << "pelorixctl: note: " << settings << " has no complete section [" << section
            << "]; missing keys read as 0\n";
    }
    MouseConfig config;
    LoadProfile(settings, options.profile, options.factory, language, config);
    if (options.json) {
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        for (const auto& [key, value] : ProfileKeyValues(config))
            values[key] = JsonValue(value);
        PrintJson({{"settings", settings},
                   {"profile", options.profile},
                   {"factory", options.factory},
                   {"language", language == Language::English ? "en" : "cn"},
                   {"section", section},
                   {"values", values}},
                  out);
        return kCtlOk;
    }
    for (const auto& [key, value] : ProfileKeyValues(config))
        out << key << '=' << value << '\n';
    return kCtlOk;
}

int MacrosCommand(const CtlOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& file = options.file;
    const Language language = LanguageOption(options).value_or(Language::English);
    if (!CheckReadable(file, err))
        return kCtlFailure;
    // Any readable file parses as INI; one without the macro section is not a
    // macro file, and printing "no macros" for it would hide the mistake.
    if (!ProfileDocument::Load(file).Find(kMacroSection, kMacroCountKey)) {
        err << "pelorixctl: " << file << ": not a macro file (no [" << kMacroSection
            << "] section with " << kMacroCountKey << ")\n";
        return kCtlFailure;
    }

    MacroTable table;
    LoadMacroFile(file, table);
    nlohmann::ordered_json macros = nlohmann::ordered_json::array();
    for (int k = 0; k < table.macroCount; ++k) {
        const MacroSlot& slot = table.slots[static_cast<std::size_t>(k)];
        const std::vector<std::string> lines = BuildEventLines(slot, language).lines;
        if (options.json) {
            nlohmann::ordered_json events = nlohmann::ordered_json::array();
            for (int e = 0; e < slot.eventCount; ++e) {
                const MacroEvent& event = slot.events[static_cast<std::size_t>(e)];
                events.push_back(
                    {{"keyCode", event.keyCode}, {"action", event.action}, {"delay", event.delay}});
            }
            macros.push_back({{"index", k},
                              {"name", slot.NameUtf8()},
                              {"repeat", slot.repeatOn},
                              {"count", slot.repeatCount},
                              {"events", events},
                              {"lines", lines}});
            continue;
        }
        out << '[' << k << "] " << slot.NameUtf8() << " repeat=" << int{slot.repeatOn}
            << " count=" << slot.repeatCount << " events=" << int{slot.eventCount} << '\n';
        for (const std::string& line : lines)
            out << line << '\n';
    }
    if (options.json)
        PrintJson({{"file", file}, {"macros", macros}}, out);
    return kCtlOk;
}

std::string Hex(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 15]};
}

int ReportsCommand(const CtlOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& settings = options.settings;
    const Language language = LanguageOption(options).value_or(Language::English);
    if (!CheckReadable(settings, err))
        return kCtlFailure;

    // The upload writes the settings file: let it write a copy, in a private
    // folder of its own (a fixed name in a shared folder could be taken).
    std::error_code ec;
    std::string scratchName =
        (std::filesystem::temp_directory_path(ec) / "pelorixctl-XXXXXX").string();
    const std::filesystem::path scratch = ::mkdtemp(scratchName.data()) ? scratchName : "";
    const auto copy = scratch / "config.ini";
    if (scratch.empty() || !std::filesystem::copy_file(settings, copy, ec)) {
        err << "pelorixctl: cannot make a temporary copy of " << settings << "\n";
        std::filesystem::remove_all(scratch, ec);
        return kCtlFailure;
    }

    MouseConfig config;
    LoadProfile(copy, options.profile, false, language, config);
    RecordingHidHandle device;
    FeatureReportSender sender(&device, kReportsCommandReportLength);
    HandshakeState handshake;
    UploadContext context;
    context.settingsPath = copy;
    context.currentProfile = options.profile;
    context.config = &config;
    context.handshake = &handshake;
    context.sender = &sender;
    UploadConfiguration(context);
    std::filesystem::remove_all(scratch, ec);

    if (options.json) {
        nlohmann::ordered_json reports = nlohmann::ordered_json::array();
        for (const auto& report : device.sent)
            reports.push_back(report);
        PrintJson({{"settings", settings},
                   {"profile", options.profile},
                   {"reportLength", kReportsCommandReportLength},
                   {"reports", reports}},
                  out);
        return kCtlOk;
    }
    for (const auto& report : device.sent) {
        for (std::size_t i = 0; i < 4 && i < report.size(); ++i) {
            out << (i > 0 ? " " : "") << Hex(report[i]);
        }
        out << '\n';
    }
    return kCtlOk;
}

int DevicesCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                   std::ostream& err) {
    const auto backend = context.makeBackend(options.virtualMouse);
    const std::vector<CollectionListing> listing = ListCollections(*backend);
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

// Opens the mouse for command and takes its lock for as long as lock lives;
// says why on err when there is none to open or a driver has it.
bool OpenMouse(HidBackend& backend, DeviceLink& link, const char* command,
               std::unique_ptr<DriverLock>& lock, std::ostream& err) {
    const FindResult found = FindAndOpenDevice(backend, link);
    if (!found.present) {
        err << "pelorixctl: " << (found.problem.empty() ? NoMouseFoundText() : found.problem)
            << "\n";
        return false;
    }
    std::optional<DriverLockHolder> holder;
    std::string problem;
    lock = DriverLock::Take(link.devicePath, command, &holder, &problem);
    if (holder) {
        // Two senders would leave the mouse and the driver with two different profiles.
        err << "pelorixctl: the mouse is driven by " << DescribeHolder(holder)
            << ", whose D-Bus service cannot be reached from here; stop it first, or run "
               "'pelorixctl switch', 'dpi' or 'status' in its session, where they go through it\n";
        link = DeviceLink{};
        return false;
    }
    if (!problem.empty())
        err << "pelorixctl: note: " << problem << "\n";
    return true;
}

// Root may write only where the files stay usable for their owner.
bool RootMayWrite(const std::string& settings, const CtlContext& context, std::ostream& err) {
    std::error_code ec;
    // A relative --settings names a file in the current folder.
    const std::string folder = std::filesystem::absolute(settings, ec).parent_path().string();
    const RootFacts facts = context.rootFacts ? context.rootFacts(folder)
                                              : GatherRootFacts(folder, context.programFolder);
    switch (DecideRootStart(facts)) {
        case RootStart::Refuse:
            err << RootRefusalText("pelorixctl", folder);
            return false;
        case RootStart::StartWithWarning:
            err << RootWarningText("pelorixctl", folder);
            break;
        case RootStart::Start:
            break;
    }
    return true;
}

std::string SettingsOrDefault(const CtlOptions& options, const CtlContext& context) {
    return options.settings.empty() ? SettingsPath(context.userFolder) : options.settings;
}

// The default config.ini comes from the factory file on first use; only after
// the root check, so a refused root leaves nothing behind.
void PrepareDefaultFiles(const CtlOptions& options, const CtlContext& context, std::ostream& err) {
    if (options.settings.empty() && context.prepareUserFolder && !context.prepareUserFolder())
        err << "pelorixctl: cannot create the user files in " << context.userFolder << "\n";
}

int UploadCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                  std::ostream& err) {
    const std::string settings = SettingsOrDefault(options, context);
    if (!RootMayWrite(settings, context, err))
        return kCtlFailure;
    PrepareDefaultFiles(options, context, err);
    const int n = options.profile != 0 ? options.profile : ReadCurrentProfile(settings);
    if (!CheckSettingsUsable(settings, options.settings.empty(), err))
        return kCtlFailure;
    if (n < 1 || n > kProfileCount) {
        err << "pelorixctl: " << settings << " names no current profile; give --profile N\n";
        return kCtlFailure;
    }
    if (!CheckProfileInFile(settings, n, options.settings.empty(), err))
        return kCtlFailure;

    const auto backend = context.makeBackend(options.virtualMouse);
    DeviceLink link;
    std::unique_ptr<DriverLock> lock;
    if (!OpenMouse(*backend, link, "upload", lock, err))
        return kCtlFailure;
    const Language language = LanguageFromSetting(ReadLanguageSetting(settings));
    MouseConfig config;
    LoadProfile(settings, n, false, language, config);
    FeatureReportSender sender(
        link.writeHandle.get(), link.writeCaps.feature,
        [&err](const std::string& m) { err << "pelorixctl: " << m << "\n"; });
    HandshakeState handshake;
    const auto pointer = context.makePointerSettings();
    UploadContext upload;
    upload.settingsPath = settings;
    upload.currentProfile = n;
    upload.config = &config;
    upload.handshake = &handshake;
    upload.sender = &sender;
    upload.pointer = pointer.get();
    if (!UploadConfiguration(upload)) {
        err << "pelorixctl: cannot write " << settings << ": the mouse has profile " << n
            << ", but the settings file is unchanged\n";
        return kCtlFailure;
    }

    out << "Uploaded profile " << n << " to " << link.devicePath << ".\n";
    if (!handshake.driverReady.load()) {
        out << "Click button [" << handshake.startButtonSlot.load()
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
    if (!CheckSettingsUsable(driver.settingsPath, options.settings.empty(), err))
        return kCtlFailure;
    if (!CheckProfileInFile(driver.settingsPath, ReadCurrentProfile(driver.settingsPath),
                            options.settings.empty(), err)) {
        return kCtlFailure;
    }
    return RunDriver(driver, context, out, err);
}

// The driver states of a status read without a driver that answers.
constexpr const char* kNotRunning = "not-running";
constexpr const char* kNoMouse = "no-mouse";
constexpr const char* kDriverUnreachable = "unreachable";

void PrintStatus(const ServiceStatus& status, const std::string& source, bool json,
                 std::ostream& out) {
    if (json) {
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
                   {"driverState", status.driverState}},
                  out);
        return;
    }
    out << "Profile: " << status.profile;
    if (status.chosenByRule) {
        out << " (chosen by the rule for "
            << (status.ruleApplication.empty() ? "an application" : status.ruleApplication)
            << "; by hand: " << status.chosenProfile << ")";
    } else if (source != "settings") {
        out << " (chosen by hand)";
    }
    out << "\nDPI level: " << status.dpiLevel << " (steps";
    for (int l = 0; l < kDpiLevels; ++l) {
        const auto i = static_cast<std::size_t>(l);
        out << ' ' << status.dpiSteps[i] << (status.dpiEnabled[i] ? "" : " off");
    }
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
    if (!FindAndOpenDevice(*backend, link).present)
        return kNoMouse;
    if (const auto holder = DriverLock::Holder(link.devicePath)) {
        err << "pelorixctl: note: the mouse is driven by " << DescribeHolder(holder)
            << ", whose D-Bus service cannot be reached from here; this is what the settings "
               "file holds\n";
        return kDriverUnreachable;
    }
    return kNotRunning;
}

int StatusCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                  std::ostream& err) {
    ServiceStatus status;
    if (const auto driver = DriverServiceClient::Find()) {
        std::string error;
        if (!driver->GetStatus(status, error)) {
            err << "pelorixctl: the running Pelorix did not answer: " << error << "\n";
            return kCtlFailure;
        }
        PrintStatus(status, status.driver.empty() ? "driver" : status.driver, options.json, out);
        return kCtlOk;
    }
    // No driver answers: what config.ini holds, and whether the mouse is there.
    const std::string settings = SettingsOrDefault(options, context);
    if (!CheckReadable(settings, err))
        return kCtlFailure;
    status.profile = ReadCurrentProfile(settings);
    status.chosenProfile = status.profile;
    MouseConfig config;
    LoadProfile(settings, status.profile, false, LanguageFromSetting(ReadLanguageSetting(settings)),
                config);
    status.dpiLevel = config.dpiLevel;
    for (std::size_t l = 0; l < kDpiLevels; ++l) {
        status.dpiSteps[l] = config.dpiStep[l];
        status.dpiEnabled[l] = config.dpiEnabled[l];
    }
    status.lighting = config.ledStatus;
    status.driverState = DriverStateWithoutService(options, context, err);
    PrintStatus(status, "settings", options.json, out);
    return kCtlOk;
}

int SwitchCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                  std::ostream& err) {
    if (const auto driver = DriverServiceClient::Find()) {
        std::string error;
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
    const int level = step ? 0 : std::stoi(options.dpi);
    if (const auto driver = DriverServiceClient::Find()) {
        std::string error;
        const bool done = step ? driver->Call("StepDpi", direction, error)
                               : driver->Call("SetDpiLevel", level, error);
        ServiceStatus status;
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
    PrepareDefaultFiles(options, context, err);
    if (!CheckSettingsUsable(settings, options.settings.empty(), err))
        return kCtlFailure;
    DriverState state;
    state.settingsPath = settings;
    state.currentProfile = ReadCurrentProfile(settings);
    if (state.currentProfile < 1 || state.currentProfile > kProfileCount) {
        err << "pelorixctl: " << settings << " names no current profile\n";
        return kCtlFailure;
    }
    LoadProfile(settings, state.currentProfile, false,
                LanguageFromSetting(ReadLanguageSetting(settings)), state.config);
    // The mouse holds the lighting of the profile's last upload.
    state.config.appliedLed = state.config.ledStatus;
    if (!step && !state.config.dpiEnabled[static_cast<std::size_t>(level)]) {
        err << "pelorixctl: DPI level " << level << " is switched off in profile "
            << state.currentProfile << "\n";
        return kCtlFailure;
    }
    const auto backend = context.makeBackend(options.virtualMouse);
    DeviceLink link;
    std::unique_ptr<DriverLock> lock;
    if (!OpenMouse(*backend, link, "dpi", lock, err))
        return kCtlFailure;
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
    out << "DPI level " << state.config.dpiLevel << ".\n";
    return kCtlOk;
}

CLI::Option* AddSettings(CLI::App* command, CtlOptions& options, const std::string& text) {
    return command->add_option("--settings", options.settings, text)->type_name("FILE");
}

// 1 to 5: the profiles the mouse takes. 1 to 7: any profile section a file holds.
constexpr int kLastProfileSection = TRANSFER_SECTION;

// The profile numbers 1 to last. A refusal names the range; a writing
// command's refusal of 6 or 7 also says which commands read those sections.
CLI::Validator ProfileNumbers(int last) {
    return CLI::Validator(
        [last](std::string& text) -> std::string {
            int n = 0;
            const char* const end = text.data() + text.size();
            const auto [stop, ec] = std::from_chars(text.data(), end, n);
            const bool number = ec == std::errc() && stop == end;
            if (number && n >= 1 && n <= last)
                return {};
            std::string problem = "Value " + text + " not in range 1 to " + std::to_string(last);
            if (number && n > last && n <= kLastProfileSection) {
                problem +=
                    " (6, the snapshot of the last upload, and 7, the section of an import or "
                    "export file, are read by 'profile' and 'reports')";
            }
            return problem;
        },
        // The option's own text names the range in the help.
        "");
}

CLI::Option* AddProfile(CLI::App* command, CtlOptions& options, const std::string& text, int last) {
    return command->add_option("--profile", options.profile, text)
        ->type_name("N")
        ->check(ProfileNumbers(last));
}

void AddLanguage(CLI::App* command, CtlOptions& options, const std::string& text) {
    command->add_option("--lang", options.lang, text)
        ->type_name("en|cn")
        ->check(CLI::IsMember({"en", "cn"}));
}

void AddVirtualMouse(CLI::App* command, CtlOptions& options) {
    command
        ->add_option("--virtual-mouse", options.virtualMouse,
                     "Talk to pelorix-virtual-mouse on SOCKET instead of the real mouse (also "
                     "taken from PELORIX_VIRTUAL_MOUSE).")
        ->type_name("SOCKET");
}

void AddJson(CLI::App* command, CtlOptions& options) {
    command->add_flag("--json", options.json, "Print one JSON document instead of text.");
}

}  // namespace

int RunCtl(const std::vector<std::string>& args, const CtlContext& context, std::ostream& out,
           std::ostream& err) {
    CtlOptions options;
    CLI::App app(kDescription, "pelorixctl");
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("pelorixctl ") + kPelorixVersion);
    app.require_subcommand(1);
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("pelorixctl: ") + e.what() + "\nTry 'pelorixctl --help'.\n";
    });

    CLI::App* profile = app.add_subcommand("profile", "Print one profile of a settings file.");
    profile->footer(
        "Prints profile N of the settings file as KEY=value lines, in file order, as the\n"
        "program reads it.");
    AddSettings(profile, options, "The settings file.")->required();
    AddProfile(profile, options, kReadProfileText, kLastProfileSection)->required();
    profile->add_flag("--factory", options.factory,
                      "Read the factory profile (CfgReset sections).");
    AddLanguage(profile, options,
                "The language, which decides the factory profile 5 (default: the language "
                "stored in FILE).");
    AddJson(profile, options);

    CLI::App* reports =
        app.add_subcommand("reports", "Print the feature reports an upload would send.");
    reports->footer(
        "Runs the upload of profile N against a recording device (feature report length 9)\n"
        "on a temporary copy of FILE, and prints the first four bytes of each report sent,\n"
        "one report a line (--json: every byte).");
    AddSettings(reports, options, "The settings file.")->required();
    AddProfile(reports, options, kReadProfileText, kLastProfileSection)->required();
    AddLanguage(reports, options, "The language (default: en).");
    AddJson(reports, options);

    CLI::App* devices = app.add_subcommand("devices", "List the mouse's HID collections.");
    devices->footer(
        "Lists path, usage page, usage and report lengths of each collection; exits with 1\n"
        "when no mouse is found.");
    AddVirtualMouse(devices, options);
    AddJson(devices, options);

    CLI::App* upload = app.add_subcommand("upload", "Upload a profile to the mouse.");
    upload->footer(
        "Uploads profile N (default: the current profile of FILE) to the mouse, writing the\n"
        "settings file as the program's upload does. FILE defaults to the program's\n"
        "config.ini. This command changes FILE.");
    AddSettings(upload, options, "The settings file (default: the program's config.ini).");
    AddProfile(upload, options, "The profile, 1 to 5 (default: the current profile).",
               kProfileCount);
    AddVirtualMouse(upload, options);

    CLI::App* run = app.add_subcommand("run", "Act as the mouse's driver without a window.");
    run->footer(
        "Uploads the current profile, then performs the PC-side functions of the buttons\n"
        "until the mouse is removed or SIGINT/SIGTERM arrives (which closes as the program\n"
        "does). Macros come from Macro_EN.dat or Macro_CN.dat beside FILE.");
    AddSettings(run, options, "The settings file (default: the program's config.ini).");
    AddVirtualMouse(run, options);

    CLI::App* macros = app.add_subcommand("macros", "Print the macros of a macro file.");
    macros->footer(
        "Prints each macro as a header line \"[k] NAME repeat=R count=C events=N\" followed\n"
        "by its event list lines. A file without a [Macros] section is an error.");
    macros->add_option("--file", options.file, "The macro file.")->type_name("FILE")->required();
    AddLanguage(macros, options, "The language of the names of unknown keys (default: en).");
    AddJson(macros, options);

    CLI::App* status = app.add_subcommand("status", "Print the mouse's state.");
    status->footer(
        "Asks the running Pelorix over D-Bus for the profile in use, the DPI level and\n"
        "steps, the lighting and the driver's state. Without a running Pelorix it prints\n"
        "what the settings file holds and whether the mouse is there (driver state\n"
        "not-running or no-mouse).");
    AddSettings(status, options,
                "The settings file read without a running Pelorix (default: the program's "
                "config.ini).");
    AddVirtualMouse(status, options);
    AddJson(status, options);

    CLI::App* switcher = app.add_subcommand("switch", "Switch the mouse to another profile.");
    switcher->footer(
        "Chooses profile N as choosing it in the window and applying it does: through the\n"
        "running Pelorix, or, without one, by uploading it to the mouse and saving it as\n"
        "the current profile of FILE. Desktop shortcuts can run 'pelorixctl switch N'.");
    switcher->add_option("N", options.profile, "The profile, 1 to 5.")
        ->required()
        ->check(ProfileNumbers(kProfileCount));
    AddSettings(switcher, options, "The settings file (default: the program's config.ini).");
    AddVirtualMouse(switcher, options);

    CLI::App* dpi = app.add_subcommand("dpi", "Step or set the DPI level.");
    dpi->footer(
        "up and down step to the next enabled level as the mouse's DPI buttons do; a\n"
        "number 0 to 3 sets that level (as DPI_LEVEL counts). The level is sent to the\n"
        "mouse and saved in the current profile, through the running Pelorix when there\n"
        "is one.");
    dpi->add_option("LEVEL", options.dpi, "up, down, or a level 0 to 3.")
        ->required()
        ->check(CLI::IsMember({"up", "down", "0", "1", "2", "3"}));
    AddSettings(dpi, options, "The settings file (default: the program's config.ini).");
    AddVirtualMouse(dpi, options);

    try {
        // CLI11 takes the words last first.
        std::vector<std::string> words(args.rbegin(), args.rend());
        app.parse(words);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e, out, err);
        return status == 0 ? kCtlOk : kCtlUsage;
    }

    if (profile->parsed())
        return ProfileCommand(options, out, err);
    if (macros->parsed())
        return MacrosCommand(options, out, err);
    if (reports->parsed())
        return ReportsCommand(options, out, err);
    if (devices->parsed())
        return DevicesCommand(options, context, out, err);
    if (upload->parsed())
        return UploadCommand(options, context, out, err);
    if (status->parsed())
        return StatusCommand(options, context, out, err);
    if (switcher->parsed())
        return SwitchCommand(options, context, out, err);
    if (dpi->parsed())
        return DpiCommand(options, context, out, err);
    return RunCommand(options, context, out, err);
}

}  // namespace pelorix
