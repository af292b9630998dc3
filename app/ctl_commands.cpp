/*
 * Parses the command line and carries out each command of the tool. RunCtl picks the command by
 * the first argument and passes the whole list on. The commands that take options read them all
 * through the Options class first and look at its error once, so a usage error is reported before
 * any file or device is touched. After that they check the named file, do the work, print results
 * to out and problems to err, and return one of the kCtl status values.
 */
#include "app/ctl_commands.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>

#include "app/driver_session.h"
#include "config/language.h"
#include "config/private_profile.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
#include "device/device_link.h"
#include "device/device_listing.h"
#include "device/feature_report.h"
#include "device/handshake.h"
#include "device/recording_hid.h"
#include "device/upload.h"
#include "macros/event_lines.h"
#include "macros/macro_file.h"

namespace pelorix {

namespace {

constexpr const char* kUsage =
    "Usage: pelorixctl COMMAND [OPTIONS]\n"
    "\n"
    "Reads Pelorix settings and macro files and prints them; only 'upload' changes a file.\n"
    "\n"
    "Commands:\n"
    "  profile --settings FILE --profile N [--factory] [--lang en|cn]\n"
    "      Print profile N (1-7) of the settings file as KEY=value lines, in file\n"
    "      order, as the program reads it. --factory reads the factory profile\n"
    "      (CfgReset sections); --lang picks the language, which decides the factory\n"
    "      profile 5 (default: the language stored in FILE).\n"
    "  reports --settings FILE --profile N [--lang en|cn]\n"
    "      Run the upload of profile N against a recording device (feature report\n"
    "      length 9) on a temporary copy of FILE, and print the first four bytes of\n"
    "      each report sent, one report a line.\n"
    "  devices [--virtual-mouse SOCKET]\n"
    "      List the mouse's HID collections (path, usage page, usage, report lengths).\n"
    "  upload [--settings FILE] [--profile N] [--virtual-mouse SOCKET]\n"
    "      Upload profile N (default: the current profile of FILE) to the mouse,\n"
    "      writing the settings file as the program's upload does. FILE defaults to\n"
    "      the program's config.ini (see Files). This command changes FILE.\n"
    "  run [--settings FILE] [--virtual-mouse SOCKET]\n"
    "      Act as the mouse's driver without a window: upload the current profile,\n"
    "      then perform the PC-side functions of the buttons until the mouse is\n"
    "      removed or SIGINT/SIGTERM arrives (which closes as the program does).\n"
    "      Macros come from Macro_EN.dat or Macro_CN.dat beside FILE.\n"
    "  macros --file FILE [--lang en|cn]\n"
    "      Print each macro of a macro file as a header line\n"
    "      \"[k] NAME repeat=R count=C events=N\" followed by its event list lines.\n"
    "      --lang picks the language of the names of unknown keys (default: en).\n"
    "\n"
    "Options:\n"
    "  -h, --help   Show this help and exit.\n"
    "  --virtual-mouse SOCKET\n"
    "               Talk to pelorix-virtual-mouse on SOCKET instead of the real mouse\n"
    "               (also taken from PELORIX_VIRTUAL_MOUSE).\n"
    "\n"
    "Files: the default config.ini is the one beside the program when its folder\n"
    "holds a skins folder and is writable; otherwise (an installed program) it is\n"
    "$XDG_CONFIG_HOME/pelorix/config.ini (default ~/.config/pelorix), created from\n"
    "the factory file in share/pelorix when missing.\n"
    "\n"
    "Exit status: 0 success, 1 failure (such as a missing file), 2 usage error.\n";

// Options of one command: "--name value" pairs and bare flags. Problems are
// collected as a usage message rather than thrown.
class Options {
  public:
    // Starts at 1 because args[0] is the command's name, and stops at the first problem. A valued
    // option takes the next argument whatever it looks like, so "--settings --profile" stores
    // "--profile" as the file. When an option is given twice, the last value wins.
    Options(const std::vector<std::string>& args, const std::vector<std::string>& valued,
            const std::vector<std::string>& flags) {
        for (std::size_t i = 1; i < args.size() && error_.empty(); ++i) {
            const std::string& a = args[i];
            if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
                // An empty value is enough, since flags are only asked about with Has.
                values_[a] = "";
            } else if (std::find(valued.begin(), valued.end(), a) != valued.end()) {
                if (i + 1 >= args.size()) {
                    error_ = a + " needs a value";
                } else {
                    // The increment steps over the value, so that the loop does not read it as an
                    // option.
                    values_[a] = args[++i];
                }
            } else {
                error_ = "unknown option '" + a + "' for " + args[0];
            }
        }
    }
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    // Empty when the option was not given, which differs from an option given with an empty value.
    std::optional<std::string> Get(const std::string& name) const {
        if (!Has(name))
            return std::nullopt;
        return values_.at(name);
    }
    // Returns an empty string after noting the problem, so the caller must look at error() before
    // using the result.
    std::string Required(const std::string& name) {
        if (!Has(name)) {
            Fail(name + " is required");
            return {};
        }
        return values_.at(name);
    }
    // Returns nothing both for a missing option and for a wrong one; only error() tells them
    // apart. Callers may therefore fill in a default at once, as long as they check error() before
    // working with it.
    std::optional<Language> LanguageOption() {
        const auto text = Get("--lang");
        if (!text)
            return std::nullopt;
        if (*text == "en")
            return Language::English;
        if (*text == "cn")
            return Language::Chinese;
        Fail("--lang takes en or cn, not '" + *text + "'");
        return std::nullopt;
    }
    int ProfileNumber() {
        const std::string text = Required("--profile");
        // Takes exactly one character: "7" gives '7' - '0' = 7, while "0", "8" and "12" fail. If
        // the option is missing, text is empty and this fails as well, but the message from
        // Required is kept because it came first.
        if (text.size() != 1 || text[0] < '1' || text[0] > '7') {
            Fail("--profile takes a number from 1 to 7, not '" + text + "'");
            return 0;
        }
        return text[0] - '0';
    }
    // Keeps the first message, so that later failures caused by the same problem do not hide it.
    void Fail(const std::string& message) {
        if (error_.empty())
            error_ = message;
    }
    const std::string& error() const { return error_; }

  private:
    std::map<std::string, std::string> values_;
    std::string error_;
};

// The common end of every usage error: message, pointer to the help, and the status to return.
int UsageError(const std::string& message, std::ostream& err) {
    err << "pelorixctl: " << message << "\nTry 'pelorixctl --help'.\n";
    return kCtlUsage;
}

// Why a file that is there cannot be read, for the messages.
std::string WhyUnreadable(const std::string& path) {
    // The error_code forms do not throw. A path that cannot be examined gets a type other than
    // directory or regular and ends at the second answer.
    std::error_code ec;
    const auto type = std::filesystem::status(path, ec).type();
    if (type == std::filesystem::file_type::directory)
        return "is a folder, not a file";
    if (type != std::filesystem::file_type::regular)
        return "is not a regular file";
    // Asked only once the file is known to be regular, since a size means little for anything
    // else. Permission is the last answer because it is what remains when the other causes are
    // ruled out.
    if (std::filesystem::file_size(path, ec) > kMaxProfileFileBytes)
        return "is too large to be a Pelorix file";
    return "cannot be read (no permission)";
}

// A file the user named must be there and readable; a missing one is an error
// here, unlike in the program, which reads it as empty.
bool CheckReadable(const std::string& path, std::ostream& err) {
    // Only the status matters; the loaded document is dropped, and the commands read the file
    // again themselves.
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
bool CheckSettingsUsable(const std::string& path, std::ostream& err) {
    FileStatus status = FileStatus::Ok;
    ProfileDocument::Load(path, &status);
    // Both Ok and Missing pass, so a caller may go on with a path that has no file yet.
    if (status != FileStatus::Unreadable)
        return true;
    err << "pelorixctl: " << path << ": " << WhyUnreadable(path) << "; nothing was uploaded\n";
    return false;
}

// Prints the profile as LoadProfile sees it, not the lines of the file, so a key that is absent
// still appears with the value it is read as.
int ProfileCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options(args, {"--settings", "--profile", "--lang"}, {"--factory"});
    const std::string settings = options.Required("--settings");
    const int n = options.ProfileNumber();
    const bool factory = options.Has("--factory");
    std::optional<Language> language = options.LanguageOption();
    if (!options.error().empty())
        return UsageError(options.error(), err);
    if (!CheckReadable(settings, err))
        return kCtlFailure;
    // The stored language is read only when --lang is absent, and only after the file has proved
    // readable.
    if (!language)
        language = LanguageFromSetting(ReadLanguageSetting(settings));

    const std::string section = ProfileSectionName(n, factory, *language);
    // K1 serves as the probe for the section. Its absence gives a note on err but no failure: the
    // values are still printed and the status is success.
    if (!ProfileDocument::Load(settings).Find(section, "K1")) {
        err << "pelorixctl: note: " << settings << " has no complete section [" << section
            << "]; missing keys read as 0\n";
    }
    MouseConfig config;
    LoadProfile(settings, n, factory, *language, config);
    for (const auto& [key, value] : ProfileKeyValues(config))
        out << key << '=' << value << '\n';
    return kCtlOk;
}

int MacrosCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options(args, {"--file", "--lang"}, {});
    const std::string file = options.Required("--file");
    const Language language = options.LanguageOption().value_or(Language::English);
    if (!options.error().empty())
        return UsageError(options.error(), err);
    if (!CheckReadable(file, err))
        return kCtlFailure;

    MacroTable table;
    LoadMacroFile(file, table);
    // Slots are numbered from 0 in the output, and only the first macroCount of the table are
    // printed.
    for (int k = 0; k < table.macroCount; ++k) {
        const MacroSlot& slot = table.slots[static_cast<std::size_t>(k)];
        // int{} makes the small fields print as numbers, because a stream writes a byte type as a
        // character.
        out << '[' << k << "] " << slot.NameUtf8() << " repeat=" << int{slot.repeatOn}
            << " count=" << slot.repeatCount << " events=" << int{slot.eventCount} << '\n';
        for (const std::string& line : BuildEventLines(slot, language).lines)
            out << line << '\n';
    }
    return kCtlOk;
}

// The high four bits give the first digit and the low four the second, so 0xA7 becomes "A7" and 7
// becomes "07".
std::string Hex(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 15]};
}

// Runs the real upload code against a handle that only records, so the printed bytes are those the
// upload would send for a device with this report length.
int ReportsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options(args, {"--settings", "--profile", "--lang"}, {});
    const std::string settings = options.Required("--settings");
    const int n = options.ProfileNumber();
    const Language language = options.LanguageOption().value_or(Language::English);
    if (!options.error().empty())
        return UsageError(options.error(), err);
    if (!CheckReadable(settings, err))
        return kCtlFailure;

    // The upload writes the settings file: let it write a copy, in a private
    // folder of its own (a fixed name in a shared folder could be taken).
    std::error_code ec;
    std::string scratchName =
        (std::filesystem::temp_directory_path(ec) / "pelorixctl-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so scratchName must be a writable string and
    // holds the real folder name afterwards. On failure scratch stays empty, which the next test
    // catches.
    const std::filesystem::path scratch = ::mkdtemp(scratchName.data()) ? scratchName : "";
    const auto copy = scratch / "config.ini";
    // An empty scratch ends the test early, so no copy is tried into a bare relative "config.ini".
    // A failed copy still has the new folder removed.
    if (scratch.empty() || !std::filesystem::copy_file(settings, copy, ec)) {
        err << "pelorixctl: cannot make a temporary copy of " << settings << "\n";
        std::filesystem::remove_all(scratch, ec);
        return kCtlFailure;
    }

    MouseConfig config;
    // The profile is read from the copy, the same file the upload then writes, so the user's file
    // is only read.
    LoadProfile(copy, n, false, language, config);
    RecordingHidHandle device;
    FeatureReportSender sender(&device, kReportsCommandReportLength);
    HandshakeState handshake;
    UploadContext context;
    context.settingsPath = copy;
    context.currentProfile = n;
    context.config = &config;
    context.handshake = &handshake;
    context.sender = &sender;
    UploadConfiguration(context);
    // The folder can go before printing, because the recorded reports are held in device.
    std::filesystem::remove_all(scratch, ec);

    for (const auto& report : device.sent) {
        // A report shorter than four bytes prints what it has. The blank goes before each byte but
        // the first, so lines have no trailing blank.
        for (std::size_t i = 0; i < 4 && i < report.size(); ++i) {
            out << (i > 0 ? " " : "") << Hex(report[i]);
        }
        out << '\n';
    }
    return kCtlOk;
}

int DevicesCommand(const std::vector<std::string>& args, const CtlContext& context,
                   std::ostream& out, std::ostream& err) {
    Options options(args, {"--virtual-mouse"}, {});
    if (!options.error().empty())
        return UsageError(options.error(), err);
    // An absent option is passed on as an empty string, the same as an option given empty.
    const auto backend = context.makeBackend(options.Get("--virtual-mouse").value_or(""));
    out << DescribeCollections(*backend);
    return kCtlOk;
}

int UploadCommand(const std::vector<std::string>& args, const CtlContext& context,
                  std::ostream& out, std::ostream& err) {
    Options options(args, {"--settings", "--profile", "--virtual-mouse"}, {});
    const std::string settings =
        options.Get("--settings").value_or(SettingsPath(context.userFolder));
    // The file's own number is read only when --profile is absent. If ProfileNumber fails it
    // returns 0, but the error check below ends the command before that value is used.
    const int n = options.Has("--profile") ? options.ProfileNumber() : ReadCurrentProfile(settings);
    if (!options.error().empty())
        return UsageError(options.error(), err);
    // Comes before opening the mouse, so an unreadable file means nothing is sent.
    if (!CheckSettingsUsable(settings, err))
        return kCtlFailure;
    // ProfileNumber has already limited a number from the command line, so this is chiefly for
    // what the file says or for a file that is missing.
    if (n < 1 || n > kProfileCount) {
        err << "pelorixctl: " << settings << " names no current profile; give --profile N\n";
        return kCtlFailure;
    }

    const auto backend = context.makeBackend(options.Get("--virtual-mouse").value_or(""));
    DeviceLink link;
    const FindResult found = FindAndOpenDevice(*backend, link);
    if (!found.present) {
        // A problem text from the search is more exact than the general message, which is used
        // only when there is none.
        err << "pelorixctl: "
            << (found.problem.empty() ? "no ZENKO Z910K mouse (18F8:0F99) found" : found.problem)
            << "\n";
        return kCtlFailure;
    }
    const Language language = LanguageFromSetting(ReadLanguageSetting(settings));
    MouseConfig config;
    LoadProfile(settings, n, false, language, config);
    // Takes a bare handle from link, which must stay open while sender is in use. Its messages go
    // to err with the tool's prefix.
    FeatureReportSender sender(
        link.writeHandle.get(), link.writeCaps.feature,
        [&err](const std::string& m) { err << "pelorixctl: " << m << "\n"; });
    HandshakeState handshake;
    // Owned here because upload only borrows the pointer; it must live until UploadConfiguration
    // returns.
    const auto pointer = context.makePointerSettings();
    UploadContext upload;
    upload.settingsPath = settings;
    upload.currentProfile = n;
    upload.config = &config;
    upload.handshake = &handshake;
    upload.sender = &sender;
    upload.pointer = pointer.get();
    // A false result means that the settings could not be saved. The mouse already has the profile
    // by then, so the message names both states.
    if (!UploadConfiguration(upload)) {
        err << "pelorixctl: cannot write " << settings << ": the mouse has profile " << n
            << ", but the settings file is unchanged\n";
        return kCtlFailure;
    }

    out << "Uploaded profile " << n << " to " << link.devicePath << ".\n";
    // The handshake was filled in during the upload. If the driver is not ready yet, the user is
    // told which button starts it, while the command itself still counts as a success.
    if (!handshake.driverReady.load()) {
        out << "Click button [" << handshake.startButtonSlot.load()
            << "] on the mouse to start its PC-side functions.\n";
    }
    return kCtlOk;
}

// Only checks that the settings file can be used and hands path and socket to RunDriver, whose
// result becomes the exit status.
int RunCommand(const std::vector<std::string>& args, const CtlContext& context, std::ostream& out,
               std::ostream& err) {
    Options options(args, {"--settings", "--virtual-mouse"}, {});
    if (!options.error().empty())
        return UsageError(options.error(), err);
    DriverOptions driver;
    driver.settingsPath = options.Get("--settings").value_or(SettingsPath(context.userFolder));
    if (!CheckSettingsUsable(driver.settingsPath, err))
        return kCtlFailure;
    driver.virtualSocket = options.Get("--virtual-mouse").value_or("");
    return RunDriver(driver, context, out, err);
}

}  // namespace

int RunCtl(const std::vector<std::string>& args, const CtlContext& context, std::ostream& out,
           std::ostream& err) {
    // Help is looked for in every argument before anything else is judged, so it wins over an
    // unknown command or a missing value, even where "-h" stands as an option's value. It goes to
    // out with success, unlike the usage errors.
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            out << kUsage;
            return kCtlOk;
        }
    }
    // Must precede the comparisons below, which read args[0].
    if (args.empty())
        return UsageError("no command given", err);
    if (args[0] == "profile")
        return ProfileCommand(args, out, err);
    if (args[0] == "macros")
        return MacrosCommand(args, out, err);
    if (args[0] == "reports")
        return ReportsCommand(args, out, err);
    if (args[0] == "devices")
        return DevicesCommand(args, context, out, err);
    if (args[0] == "upload")
        return UploadCommand(args, context, out, err);
    if (args[0] == "run")
        return RunCommand(args, context, out, err);
    return UsageError("unknown command '" + args[0] + "'", err);
}

}  // namespace pelorix
