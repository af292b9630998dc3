#pragma once
// The settings file (config.ini): the language, the current profile number,
// five user profiles, the snapshot of the last upload, the factory profiles,
// and the single-profile files used for import and export.
//
// Every function takes the file to use. Loads read the file once, so a profile
// is always taken from one consistent version of the file; saves write all
// their keys in one atomic file update.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config/language.h"
#include "config/mouse_config.h"

namespace pelorix {

class ProfileDocument;

// Profile section written by every upload, before any report is sent.
inline constexpr int ACTIVE_SNAPSHOT_SECTION = 6;
// The one section of import and export files.
inline constexpr int TRANSFER_SECTION = 7;
inline constexpr int kProfileCount = 5;

// "Config<n>", or for factory profiles "CfgReset<n>" ("CfgReset_EN5" for
// profile 5 in English).
std::string ProfileSectionName(int n, bool factory, Language language);

// The profile keys with the values SaveProfile writes for config, in file order.
std::vector<std::pair<std::string, std::string>> ProfileKeyValues(const MouseConfig& config);

// Reads profile n into config (stored fields, appliedDpiStep, dpiStepRegion).
// Missing file, section or key read as 0. A profile where no slot holds the
// left click gets it in slot 1 (EnsureLeftClick), so no upload can take the
// left click away.
void LoadProfile(const std::filesystem::path& path, int n, bool factory, Language language,
                 MouseConfig& config);
// The same from a file read before (so the file is not read under a lock).
void LoadProfile(const ProfileDocument& document, int n, bool factory, Language language,
                 MouseConfig& config);
// Writes every profile key of config into section Config<n>. False when the file
// could not be written (the old file is then unchanged).
bool SaveProfile(const std::filesystem::path& path, int n, const MouseConfig& config);
// What an upload stores, in one save: CurConfig = n, and every profile key of
// config into section Config<n> and the snapshot section.
bool SaveUploadedProfile(const std::filesystem::path& path, int n, const MouseConfig& config);
// The same keys written into a document, without the file.
void WriteUploadedProfile(ProfileDocument& document, int n, const MouseConfig& config);
// Writes only DPI_LEVEL into section Config<n>.
bool SaveDpiLevel(const std::filesystem::path& path, int n, const MouseConfig& config);

// CurConfig of section Init (0 when missing).
int ReadCurrentProfile(const std::filesystem::path& path);
int ReadCurrentProfile(const ProfileDocument& document);
bool WriteCurrentProfile(const std::filesystem::path& path, int n);
// VER_SEL of section Init, low 8 bits (0 when missing).
std::uint8_t ReadLanguageSetting(const std::filesystem::path& path);
std::uint8_t ReadLanguageSetting(const ProfileDocument& document);
bool WriteLanguageSetting(const std::filesystem::path& path, Language language);
void WriteLanguageSetting(ProfileDocument& document, Language language);

// Import and export of one profile through a file of the user's choice.
// Only a file that holds an exported profile is imported: anything else
// would load as a blank profile that Apply then uploads and saves.
bool IsExportedProfile(const ProfileDocument& document, Language language);
void ImportProfile(const std::filesystem::path& file, Language language, MouseConfig& config);
void ImportProfile(const ProfileDocument& document, Language language, MouseConfig& config);
bool ExportProfile(const std::filesystem::path& file, const MouseConfig& config);

}  // namespace pelorix
