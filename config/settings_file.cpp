/*
 * Maps a MouseConfig to the text keys of one numbered section and back. Loading goes through the
 * document overload of LoadProfile, which parses the keys as decimal numbers; saving takes its
 * keys from ProfileKeyValues, so a plain save, an upload and an export store the same set. The
 * reading overloads that take a path load the document once and pass it on. The key names are
 * spelled out separately in both directions and have to agree.
 */
#include "config/settings_file.h"

#include "config/private_profile.h"

namespace pelorix {

namespace {

constexpr std::string_view kInitSection = "Init";
constexpr std::string_view kCurConfigKey = "CurConfig";
constexpr std::string_view kLanguageKey = "VER_SEL";
// Buffer sizes of the reads: most values are cut to 4 characters, DPI steps
// and their switches to 9.
constexpr std::size_t kValueBuffer = 5;
constexpr std::size_t kDpiValueBuffer = 10;

std::string Indexed(std::string_view prefix, int n) {
    return std::string(prefix) + std::to_string(n);
}

int ReadInt(const ProfileDocument& doc, std::string_view section, std::string_view key,
            std::size_t buffer = kValueBuffer) {
    return ParseDecimal(doc.Read(section, key, buffer));
}

// Fields narrower than 32 bits keep the low 8 bits of the number read.
std::uint8_t Low8(int value) {
    // Higher bits are dropped rather than clamped: 300 becomes 44, 256 becomes 0 and -1 becomes
    // 255.
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

std::string ProfileSectionName(int n, bool factory, Language language) {
    if (!factory)
        return Indexed("Config", n);
    // Language matters for this one name only; factory profile 4 in English is still "CfgReset4",
    // and user sections ignore the language.
    if (n == 5 && language == Language::English)
        return "CfgReset_EN5";
    return Indexed("CfgReset", n);
}

// The order of the vector is the order in which the savers write the keys. A key added here also
// needs a read in LoadProfile, or its value is lost on the next load.
std::vector<std::pair<std::string, std::string>> ProfileKeyValues(const MouseConfig& config) {
    std::vector<std::pair<std::string, std::string>> keys;
    // Slots count from 1 in the file and from 0 in the array: K1 holds buttonFunction[0].
    for (int slot = 1; slot <= kButtonSlots; ++slot) {
        keys.emplace_back(
            Indexed("K", slot),
            std::to_string(config.buttonFunction[static_cast<std::size_t>(slot - 1)]));
    }
    keys.emplace_back("DPI_LEVEL", std::to_string(config.dpiLevel));
    keys.emplace_back("WHEEL_STATUS", std::to_string(config.wheelStatus));
    keys.emplace_back("MACRO_MODE2", std::to_string(config.MACRO_MODE2));
    for (int level = 0; level < kDpiLevels; ++level) {
        const auto i = static_cast<std::size_t>(level);
        keys.emplace_back(Indexed("DPI_SET", level + 1), std::to_string(config.dpiStep[i]));
        keys.emplace_back(Indexed("DPI_SET_EN", level + 1), config.dpiEnabled[i] ? "1" : "0");
    }
    keys.emplace_back("LED_STATUS", std::to_string(config.ledStatus));
    keys.emplace_back("DPI_SPEED", std::to_string(config.pointerSpeed));
    keys.emplace_back("WHEEL_SPEED", std::to_string(config.wheelSpeed));
    keys.emplace_back("FIRE_TIME", std::to_string(config.fireTime));
    return keys;
}

void LoadProfile(const std::filesystem::path& path, int n, bool factory, Language language,
                 MouseConfig& config) {
    LoadProfile(ProfileDocument::Load(path), n, factory, language, config);
}

void LoadProfile(const ProfileDocument& doc, int n, bool factory, Language language,
                 MouseConfig& config) {
    const std::string section = ProfileSectionName(n, factory, language);
    for (int slot = 1; slot <= kButtonSlots; ++slot) {
        config.buttonFunction[static_cast<std::size_t>(slot - 1)] =
            ReadInt(doc, section, Indexed("K", slot));
    }
    // A hand-edited or missing profile must not take the left click from the mouse.
    EnsureLeftClick(config, 0);
    config.dpiLevel = ReadInt(doc, section, "DPI_LEVEL");
    config.wheelStatus = ReadInt(doc, section, "WHEEL_STATUS");
    config.MACRO_MODE2 = ReadInt(doc, section, "MACRO_MODE2");
    for (int level = 0; level < kDpiLevels; ++level) {
        const auto i = static_cast<std::size_t>(level);
        config.dpiStep[i] =
            Low8(ReadInt(doc, section, Indexed("DPI_SET", level + 1), kDpiValueBuffer));
        // Any nonzero low byte switches the level on: 2 reads as on and is saved back as 1, while
        // 256 reads as off.
        config.dpiEnabled[i] =
            Low8(ReadInt(doc, section, Indexed("DPI_SET_EN", level + 1), kDpiValueBuffer)) != 0;
    }
    config.ledStatus = Low8(ReadInt(doc, section, "LED_STATUS"));
    config.pointerSpeed = Low8(ReadInt(doc, section, "DPI_SPEED"));
    config.wheelSpeed = Low8(ReadInt(doc, section, "WHEEL_SPEED"));
    config.fireTime = ReadInt(doc, section, "FIRE_TIME");
    // Has to stay after the loop above, so that it finds the stored steps of this profile and not
    // those config held before.
    config.ApplyLoadedDpiSteps();
}

// Targets user sections only; there is no factory flag, so a CfgReset section cannot be addressed
// from here.
bool SaveProfile(const std::filesystem::path& path, int n, const MouseConfig& config) {
    const std::string section = Indexed("Config", n);
    return UpdateProfileFile(path, [&](ProfileDocument& doc) {
        for (const auto& [key, value] : ProfileKeyValues(config))
            doc.Write(section, key, value);
    });
}

bool SaveUploadedProfile(const std::filesystem::path& path, int n, const MouseConfig& config) {
    return UpdateProfileFile(path,
                             [&](ProfileDocument& doc) { WriteUploadedProfile(doc, n, config); });
}

// For n = 3 this sets CurConfig to 3 and writes the same keys into Config6 and Config3. The list
// is built once, so the snapshot and the profile cannot differ.
void WriteUploadedProfile(ProfileDocument& doc, int n, const MouseConfig& config) {
    doc.Write(kInitSection, kCurConfigKey, std::to_string(n));
    const auto keys = ProfileKeyValues(config);
    for (const int section : {ACTIVE_SNAPSHOT_SECTION, n}) {
        for (const auto& [key, value] : keys)
            doc.Write(Indexed("Config", section), key, value);
    }
}

// Leaves the other keys of the section alone, so further changes held in config are not stored
// along with the level.
bool SaveDpiLevel(const std::filesystem::path& path, int n, const MouseConfig& config) {
    return WriteProfileString(path, Indexed("Config", n), "DPI_LEVEL",
                              std::to_string(config.dpiLevel));
}

int ReadCurrentProfile(const std::filesystem::path& path) {
    return ReadCurrentProfile(ProfileDocument::Load(path));
}

// The number comes back as read, without a check against kProfileCount; a caller has to expect 0
// and other values that name no profile.
int ReadCurrentProfile(const ProfileDocument& doc) {
    return ReadInt(doc, kInitSection, kCurConfigKey);
}

bool WriteCurrentProfile(const std::filesystem::path& path, int n) {
    return WriteProfileString(path, kInitSection, kCurConfigKey, std::to_string(n));
}

std::uint8_t ReadLanguageSetting(const std::filesystem::path& path) {
    return ReadLanguageSetting(ProfileDocument::Load(path));
}

// Returns the raw byte and not a Language, because the file may hold a number that matches no
// language.
std::uint8_t ReadLanguageSetting(const ProfileDocument& doc) {
    return Low8(ReadInt(doc, kInitSection, kLanguageKey));
}

bool WriteLanguageSetting(const std::filesystem::path& path, Language language) {
    return WriteProfileString(path, kInitSection, kLanguageKey,
                              std::to_string(static_cast<int>(language)));
}

void WriteLanguageSetting(ProfileDocument& doc, Language language) {
    doc.Write(kInitSection, kLanguageKey, std::to_string(static_cast<int>(language)));
}

// Looks for section "Config7"; language has no effect on a name that is not a factory one. Only
// the section's presence is tested, not its keys.
bool IsExportedProfile(const ProfileDocument& document, Language language) {
    return document.HasSection(ProfileSectionName(TRANSFER_SECTION, false, language));
}

// Does not test for the section itself, so IsExportedProfile has to be asked first.
void ImportProfile(const std::filesystem::path& file, Language language, MouseConfig& config) {
    LoadProfile(file, TRANSFER_SECTION, false, language, config);
}

void ImportProfile(const ProfileDocument& document, Language language, MouseConfig& config) {
    LoadProfile(document, TRANSFER_SECTION, false, language, config);
}

bool ExportProfile(const std::filesystem::path& file, const MouseConfig& config) {
    return SaveProfile(file, TRANSFER_SECTION, config);
}

}  // namespace pelorix
