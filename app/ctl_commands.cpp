#include "app/ctl_commands.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>

#include "config/language.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "macros/event_lines.h"
#include "macros/macro_file.h"

namespace pelorix {

namespace {

constexpr const char* kUsage =
    "Usage: pelorixctl COMMAND [OPTIONS]\n"
    "\n"
    "Reads Pelorix settings and macro files and prints them; never changes a file.\n"
    "\n"
    "Commands:\n"
    "  profile --settings FILE --profile N [--factory] [--lang en|cn]\n"
    "      Print profile N (1-7) of the settings file as KEY=value lines, in file\n"
    "      order, as the program reads it. --factory reads the factory profile\n"
    "      (CfgReset sections); --lang picks the language, which decides the factory\n"
    "      profile 5 (default: the language stored in FILE).\n"
    "  macros --file FILE [--lang en|cn]\n"
    "      Print each macro of a macro file as a header line\n"
    "      \"[k] NAME repeat=R count=C events=N\" followed by its event list lines.\n"
    "      --lang picks the language of the names of unknown keys (default: en).\n"
    "\n"
    "Options:\n"
    "  -h, --help   Show this help and exit.\n"
    "\n"
    "Exit status: 0 success, 1 failure (such as a missing file), 2 usage error.\n";

// Options of one command: "--name value" pairs and bare flags. Problems are
// collected as a usage message rather than thrown.
class Options {
public:
    Options(const std::vector<std::string>& args, const std::vector<std::string>& valued,
            const std::vector<std::string>& flags) {
        for (std::size_t i = 1; i < args.size() && error_.empty(); ++i) {
            const std::string& a = args[i];
            if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
                values_[a] = "";
            } else if (std::find(valued.begin(), valued.end(), a) != valued.end()) {
                if (i + 1 >= args.size()) {
                    error_ = a + " needs a value";
                } else {
                    values_[a] = args[++i];
                }
            } else {
                error_ = "unknown option '" + a + "' for " + args[0];
            }
        }
    }
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    std::optional<std::string> Get(const std::string& name) const {
        if (!Has(name)) return std::nullopt;
        return values_.at(name);
    }
    std::string Required(const std::string& name) {
        if (!Has(name)) {
            Fail(name + " is required");
            return {};
        }
        return values_.at(name);
    }
    std::optional<Language> LanguageOption() {
        const auto text = Get("--lang");
        if (!text) return std::nullopt;
        if (*text == "en") return Language::English;
        if (*text == "cn") return Language::Chinese;
        Fail("--lang takes en or cn, not '" + *text + "'");
        return std::nullopt;
    }
    int ProfileNumber() {
        const std::string text = Required("--profile");
        if (text.size() != 1 || text[0] < '1' || text[0] > '7') {
            Fail("--profile takes a number from 1 to 7, not '" + text + "'");
            return 0;
        }
        return text[0] - '0';
    }
    void Fail(const std::string& message) {
        if (error_.empty()) error_ = message;
    }
    const std::string& error() const { return error_; }

private:
    std::map<std::string, std::string> values_;
    std::string error_;
};

int UsageError(const std::string& message, std::ostream& err) {
    err << "pelorixctl: " << message << "\nTry 'pelorixctl --help'.\n";
    return kCtlUsage;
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
        err << "pelorixctl: " << path << ": cannot be read\n";
        return false;
    }
    return true;
}

int ProfileCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options(args, {"--settings", "--profile", "--lang"}, {"--factory"});
    const std::string settings = options.Required("--settings");
    const int n = options.ProfileNumber();
    const bool factory = options.Has("--factory");
    std::optional<Language> language = options.LanguageOption();
    if (!options.error().empty()) return UsageError(options.error(), err);
    if (!CheckReadable(settings, err)) return kCtlFailure;
    if (!language) language = LanguageFromSetting(ReadLanguageSetting(settings));

    const std::string section = ProfileSectionName(n, factory, *language);
    if (!ProfileDocument::Load(settings).Find(section, "K1")) {
        err << "pelorixctl: note: " << settings << " has no complete section [" << section
            << "]; missing keys read as 0\n";
    }
    MouseConfig config;
    LoadProfile(settings, n, factory, *language, config);
    for (const auto& [key, value] : ProfileKeyValues(config)) out << key << '=' << value << '\n';
    return kCtlOk;
}

int MacrosCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options(args, {"--file", "--lang"}, {});
    const std::string file = options.Required("--file");
    const Language language = options.LanguageOption().value_or(Language::English);
    if (!options.error().empty()) return UsageError(options.error(), err);
    if (!CheckReadable(file, err)) return kCtlFailure;

    MacroTable table;
    LoadMacroFile(file, table);
    for (int k = 0; k < table.macroCount; ++k) {
        const MacroSlot& slot = table.slots[static_cast<std::size_t>(k)];
        out << '[' << k << "] " << slot.NameUtf8() << " repeat=" << int{slot.repeatOn}
            << " count=" << slot.repeatCount << " events=" << int{slot.eventCount} << '\n';
        for (const std::string& line : BuildEventLines(slot, language).lines) out << line << '\n';
    }
    return kCtlOk;
}

}  // namespace

int RunCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            out << kUsage;
            return kCtlOk;
        }
    }
    if (args.empty()) return UsageError("no command given", err);
    if (args[0] == "profile") return ProfileCommand(args, out, err);
    if (args[0] == "macros") return MacrosCommand(args, out, err);
    return UsageError("unknown command '" + args[0] + "'", err);
}

}  // namespace pelorix
