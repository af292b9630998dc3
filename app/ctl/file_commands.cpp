#include <filesystem>
#include <ostream>

#include "app/ctl/commands.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "device/feature_report.h"
#include "device/handshake.h"
#include "device/recording_hid.h"
#include "device/upload.h"
#include "macros/event_lines.h"
#include "macros/macro_file.h"

namespace pelorix::ctl {

namespace {

std::string Hex(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 15]};
}

}  // namespace

int ProfileCommand(const CtlOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& settings = options.settings;
    FileStatus status = FileStatus::Ok;
    const ProfileDocument document = ProfileDocument::Load(settings, &status);
    if (!CheckReadable(settings, status, err))
        return kCtlFailure;
    const Language language =
        LanguageOption(options).value_or(LanguageFromSetting(ReadLanguageSetting(document)));

    const std::string section = ProfileSectionName(options.profile, options.factory, language);
    if (!document.Find(section, "K1")) {
        err << "pelorixctl: note: " << settings << " has no complete section [" << section
            << "]; missing keys read as 0\n";
    }
    MouseConfig config;
    LoadProfile(document, options.profile, options.factory, language, config);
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

int ReportsCommand(const CtlOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& settings = options.settings;
    const Language language = LanguageOption(options).value_or(Language::English);
    FileStatus status = FileStatus::Ok;
    const ProfileDocument document = ProfileDocument::Load(settings, &status);
    if (!CheckReadable(settings, status, err))
        return kCtlFailure;

    // The upload's own bytes, sent to a device that only records them; no
    // file is written.
    MouseConfig config;
    LoadProfile(document, options.profile, false, language, config);
    RecordingHidHandle device;
    FeatureReportSender sender(&device, kReportsCommandReportLength);
    HandshakeState handshake;
    SendProfileUpload(config, sender, handshake);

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

}  // namespace pelorix::ctl
