/*
 * Prints what a settings file or macro file holds, and the reports an upload of a profile would
 * send, without touching a mouse. Each command loads its INI document, refuses one it cannot use,
 * decodes it into a config or macro table and writes that as text lines or as one JSON object. The
 * two commands that work on a profile settle the document and the profile number through the same
 * helper first, because the section name is built from that number. Each failure returns before
 * out gets its first byte, and notes go to err, so out can be piped or parsed.
 */
#include <algorithm>
#include <filesystem>
#include <ostream>

#include "app/ctl/command_options.h"
#include "app/ctl/commands.h"
#include "app/ctl/function_names.h"
#include "config/factory_reset.h"
#include "config/function_codes.h"
#include "config/private_profile.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
#include "device/feature_report.h"
#include "device/handshake.h"
#include "device/recording_hid.h"
#include "device/upload.h"
#include "macros/event_lines.h"
#include "macros/macro_file.h"
#include "ui/function_menu.h"

namespace pelorix::ctl {

namespace {

// High digit first and zero-padded: 10 gives "0A" and 255 gives "FF". A byte's upper and lower
// halves are both 0 to 15, so neither index can leave kDigits.
std::string Hex(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 15]};
}

// The settings file must be readable, and the profile is --profile or the
// file's current one.
bool ProfileToRead(const CtlOptions& options, const std::string& settings,
                   ProfileDocument& document, int& n, std::ostream& err) {
    FileStatus status = FileStatus::Ok;
    document = ProfileDocument::Load(settings, &status);
    if (!CheckReadable(settings, status, err))
        return false;
    // Zero stands for no --profile given; the number then comes from the document just loaded,
    // which is why loading and its check come first.
    n = options.profile != 0 ? options.profile : ReadCurrentProfile(document);
    // Both callers build a section name from n without checking it again, so this range check has
    // to stay ahead of them. On false, document and n may already be overwritten and must not be
    // used.
    if (n < 1 || n > kLastProfileSection) {
        err << "pelorixctl: " << settings
            << " names no current profile (CurConfig in section [Init]); give --profile N\n";
        return false;
    }
    return true;
}

}  // namespace

int ProfileCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                   std::ostream& err) {
    const std::string settings = SettingsOrDefault(options, context);
    int n = 0;
    ProfileDocument document;
    if (!ProfileToRead(options, settings, document, n, err))
        return kCtlFailure;
    // --language wins over the language stored in the file. The result picks the section, the
    // names and the macro file alike, so it is settled before any of them.
    const Language language =
        LanguageOption(options).value_or(LanguageFromSetting(ReadLanguageSetting(document)));

    const std::string section = ProfileSectionName(n, options.factory, language);
    MouseConfig config;
    if (options.factory) {
        // As the factory reset takes it: the file's factory section, else the built-in values.
        LoadFactoryProfile(document, n, language, config);
    } else if (!document.HasSection(section)) {
        err << "pelorixctl: " << settings << " holds no section [" << section
            << "]: it is not a Pelorix settings file, or profile " << n << " is not in it\n";
        return kCtlFailure;
    } else {
        // K1 stands in for the whole section: without it the section counts as incomplete. That is
        // a note and not a failure, and the values are still loaded and printed.
        if (!document.Find(section, "K1")) {
            err << "pelorixctl: note: " << settings << " has no complete section [" << section
                << "]; missing keys read as 0\n";
        }
        LoadProfile(document, n, false, language, config);
    }

    // The names the window shows, where its layout files are at hand.
    std::string problem;
    // Names are an extra. With no data folder they are left out silently, with unreadable layouts
    // a note is printed, and in both cases the values still appear and the command succeeds.
    const std::optional<NameTables> names =
        context.dataFolder.empty() ? std::nullopt
                                   : NameTables::Load(SkinFolder(context.dataFolder), &problem);
    if (!context.dataFolder.empty() && !names)
        err << "pelorixctl: note: no names: cannot read " << problem << "\n";
    // The macro file only for a button that plays a macro: it may be far
    // larger than the settings, and names nothing else.
    const bool playsMacros = std::any_of(config.buttonFunction.begin(), config.buttonFunction.end(),
                                         [](int code) { return MacroIndexOf(code).has_value(); });
    std::vector<std::string> macroNames;
    MacroTable macros;
    // A macro file that cannot be loaded is not an error here: macroNames stays empty, and
    // FunctionName falls back to the layout's own label for the macro code.
    if (names && playsMacros &&
        LoadMacroFile(MacroFilePath(ProgramFolderOf(settings), language), macros) ==
            FileStatus::Ok) {
        macroNames = MacroNamesOf(macros);
    }
    // The index does double duty: below kButtonSlots it is also the slot in buttonFunction. This
    // holds only while ProfileKeyValues lists the button keys first and in slot order, so a key
    // put ahead of them would shift the names. The lighting mode is found by its key, and other
    // keys get an empty name, which both outputs leave out.
    auto nameOf = [&](const std::string& key, std::size_t index) -> std::string {
        if (!names)
            return {};
        if (index < kButtonSlots)
            return names->FunctionName(config.buttonFunction[index], language, macroNames);
        if (key == "LED_STATUS")
            return names->LightingName(config.ledStatus, language);
        return {};
    };

    const auto values = ProfileKeyValues(config);
    if (options.json) {
        // ordered_json keeps insertion order, so the keys appear as ProfileKeyValues lists them.
        // Keys without a name are absent from "names", which is an empty object when no layouts
        // were loaded.
        nlohmann::ordered_json numbers = nlohmann::ordered_json::object();
        nlohmann::ordered_json named = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < values.size(); ++i) {
            numbers[values[i].first] = JsonValue(values[i].second);
            if (const std::string name = nameOf(values[i].first, i); !name.empty())
                named[values[i].first] = name;
        }
        PrintJson({{"settings", settings},
                   {"profile", n},
                   {"factory", options.factory},
                   {"language", language == Language::English ? "en" : "cn"},
                   {"section", section},
                   {"values", numbers},
                   {"names", named}},
                  out);
        return kCtlOk;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << values[i].first << '=' << values[i].second;
        if (const std::string name = nameOf(values[i].first, i); !name.empty())
            out << " (" << name << ")";
        out << '\n';
    }
    return kCtlOk;
}

int MacrosCommand(const CtlOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& file = options.file;
    const Language language = LanguageOption(options).value_or(Language::English);
    FileStatus status = FileStatus::Ok;
    const ProfileDocument document = ProfileDocument::Load(file, &status);
    if (!CheckReadable(file, status, err))
        return kCtlFailure;
    // Any readable file parses as INI; one without the macro section is not a
    // macro file, and printing "no macros" for it would hide the mistake.
    if (!document.Find(kMacroSection, kMacroCountKey)) {
        err << "pelorixctl: " << file << ": not a macro file (no [" << kMacroSection
            << "] section with " << kMacroCountKey << ")\n";
        return kCtlFailure;
    }

    MacroTable table;
    ReadMacroTable(document, table);
    // Filled during the loop and printed once after it, so the JSON stays one document. A file
    // with no macros gives an empty array here and no lines at all as text.
    nlohmann::ordered_json macros = nlohmann::ordered_json::array();
    for (int k = 0; k < table.macroCount; ++k) {
        const MacroSlot& slot = table.slots[static_cast<std::size_t>(k)];
        // The language affects these readable lines alone; the numbers in "events" come straight
        // from the slot.
        const std::vector<std::string> lines = BuildEventLines(slot, language).lines;
        if (options.json) {
            nlohmann::ordered_json events = nlohmann::ordered_json::array();
            // eventCount bounds the walk, not the size of slot.events, so entries past the count
            // are not printed.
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
        // A stream prints a char-sized integer as a character, so int{} makes these two fields
        // come out as numbers whatever their small type is.
        out << '[' << k << "] " << slot.NameUtf8() << " repeat=" << int{slot.repeatOn}
            << " count=" << slot.repeatCount << " events=" << int{slot.eventCount} << '\n';
        for (const std::string& line : lines)
            out << line << '\n';
    }
    if (options.json)
        PrintJson({{"file", file}, {"macros", macros}}, out);
    return kCtlOk;
}

int ReportsCommand(const CtlOptions& options, const CtlContext& context, std::ostream& out,
                   std::ostream& err) {
    const std::string settings = SettingsOrDefault(options, context);
    const Language language = LanguageOption(options).value_or(Language::English);
    int n = 0;
    ProfileDocument document;
    if (!ProfileToRead(options, settings, document, n, err))
        return kCtlFailure;
    if (!document.HasSection(ProfileSectionName(n, false, language))) {
        err << "pelorixctl: " << settings << " holds no section ["
            << ProfileSectionName(n, false, language) << "]: it is not a Pelorix settings file, "
            << "or profile " << n << " is not in it\n";
        return kCtlFailure;
    }

    // The upload's own bytes, sent to a device that only records them; no
    // file is written.
    MouseConfig config;
    LoadProfile(document, n, false, language, config);
    RecordingHidHandle device;
    // The sender keeps to the address of device, so device is declared first and outlives it. The
    // handshake state starts fresh and is dropped afterwards, since no listener runs here to use
    // it; the result is read from device.sent.
    FeatureReportSender sender(&device, kReportsCommandReportLength);
    HandshakeState handshake;
    SendProfileUpload(config, sender, handshake);

    if (options.json) {
        nlohmann::ordered_json reports = nlohmann::ordered_json::array();
        for (const auto& report : device.sent)
            reports.push_back(report);
        PrintJson({{"settings", settings},
                   {"profile", n},
                   {"reportLength", kReportsCommandReportLength},
                   {"reports", reports}},
                  out);
        return kCtlOk;
    }
    for (const auto& report : device.sent) {
        // Text shows at most the first four bytes, while JSON carries each report in full. The
        // size test covers shorter reports. A report starting 7, 10, 0, 255 prints as "07 0A 00
        // FF".
        for (std::size_t i = 0; i < 4 && i < report.size(); ++i) {
            out << (i > 0 ? " " : "") << Hex(report[i]);
        }
        out << '\n';
    }
    return kCtlOk;
}

}  // namespace pelorix::ctl
