#pragma once
// The profile part of restoring the factory settings: profile 1 from the
// built-in values, profiles 5, 4, 3, 2 from the factory sections (in that
// order), then the current profile read back into the record.
//
// Before a reset replaces anything, the files it replaces are kept beside
// them ("config.ini.before-reset", "Macro_EN.dat.before-reset"), so that one
// click loses nothing: the reset can be undone until the next one.

#include <filesystem>
#include <string_view>

#include "config/language.h"
#include "config/mouse_config.h"

namespace pelorix {

class ProfileDocument;

// The factory values of profile n: its factory section in factorySettings
// (the shipped config.ini) when that has one, else the built-in values.
void LoadFactoryProfile(const ProfileDocument& factorySettings, int n, Language language,
                        MouseConfig& config);

// config keeps its MACRO_MODE2 for profile 1 and ends as the restored
// current profile. False when a write failed (the files written before stay).
bool RestoreFactoryProfiles(const std::filesystem::path& settingsPath, int currentProfile,
                            Language language, MouseConfig& config);

// The files of a user folder that a reset in a language concerns.
struct ResetFiles {
    std::filesystem::path settings;
    std::filesystem::path macros;  // the language's macro file, which the reset replaces
    // The other language's, which the reset leaves alone; a copy of it kept
    // by an earlier reset in that language is dropped, so an undo never puts
    // back a file that the last reset did not replace.
    std::filesystem::path otherMacros;
};
ResetFiles ResetFilesIn(std::string_view userFolder, Language language);

inline constexpr std::string_view kBeforeResetSuffix = ".before-reset";
// file + ".before-reset".
std::filesystem::path BeforeResetPath(const std::filesystem::path& file);

// Keeps the settings and macro files as they are now, replacing the copies an
// earlier reset kept. A file that is missing, or that is no regular file the
// reset could write over, has nothing to keep. Each copy is written
// atomically and is no more open than its original and the umask allow (macros
// can hold typed text). False when a copy could not be written: *failed names
// it, no copy is left, and the reset must not go ahead.
bool KeepFilesBeforeReset(const ResetFiles& files, std::filesystem::path* failed);

// Whether a reset's copies are there to be put back.
bool HasFilesBeforeReset(const ResetFiles& files);

enum class PutBackStatus { Done, NothingKept, Unreadable, CannotWrite };
struct PutBackResult {
    PutBackStatus status = PutBackStatus::Done;
    std::filesystem::path file;  // the file that failed
};
// Undoes the last reset: every kept copy goes back in place of its file, byte
// for byte, and is then removed. Nothing changes unless every copy can be
// read; a write that fails puts back the files written before it. The
// restored settings file keeps language as its language setting, as the
// interface may have been switched since the reset.
PutBackResult PutBackFilesBeforeReset(const ResetFiles& files, Language language);

}  // namespace pelorix
