#include "app/ctl/command_support.h"

#include <charconv>
#include <filesystem>
#include <ostream>

#include "config/private_profile.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
#include "platform/atomic_file.h"

namespace pelorix::ctl {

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
    return CheckReadable(path, status, err);
}

bool CheckReadable(const std::string& path, FileStatus status, std::ostream& err) {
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
bool CheckSettingsUsable(const std::string& path, bool defaultFile, std::ostream& err,
                         std::string_view outcome) {
    FileStatus status = FileStatus::Ok;
    ProfileDocument::Load(path, &status);
    return CheckSettingsUsable(path, status, defaultFile, err, outcome);
}

bool CheckSettingsUsable(const std::string& path, FileStatus status, bool defaultFile,
                         std::ostream& err, std::string_view outcome) {
    if (status != FileStatus::Unreadable)
        return true;
    err << "pelorixctl: " << path << ": " << WhyUnreadable(path) << "; " << outcome << "\n";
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
bool CheckProfileInFile(const std::string& path, int n, bool defaultFile, std::ostream& err,
                        std::string_view outcome) {
    FileStatus status = FileStatus::Ok;
    const ProfileDocument document = ProfileDocument::Load(path, &status);
    return CheckProfileInFile(path, document, status, n, defaultFile, err, outcome);
}

bool CheckProfileInFile(const std::string& path, const ProfileDocument& document, FileStatus status,
                        int n, bool defaultFile, std::ostream& err, std::string_view outcome) {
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
    err << "; " << outcome << " and the file is left as it is\n";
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

}  // namespace pelorix::ctl
