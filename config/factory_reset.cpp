/*
 * Puts the profiles back to factory values and manages the set of file copies that lets a reset be
 * undone. KeepFilesBeforeReset has to run before RestoreFactoryProfiles writes the settings, or
 * the copies would hold the reset values. PutBackFilesBeforeReset later reads the whole set,
 * writes it over the live files, tries to undo its own writes if one fails, and deletes the copies
 * only after all writes succeeded. Between these steps the copies on disk are the only record.
 */
#include "config/factory_reset.h"

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "config/private_profile.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
#include "platform/atomic_file.h"

namespace pelorix {

namespace fs = std::filesystem;

// Profile 1 takes the built-in values even if the document has a section for it; a later profile
// does so only when its section is absent.
void LoadFactoryProfile(const ProfileDocument& factorySettings, int n, Language language,
                        MouseConfig& config) {
    if (n != 1 && factorySettings.HasSection(ProfileSectionName(n, true, language))) {
        LoadProfile(factorySettings, n, true, language, config);
    } else {
        config.SetFactoryValues();
    }
}

// config serves as scratch space for each profile in turn and is finally loaded with
// currentProfile from the file, whether or not all saves worked.
bool RestoreFactoryProfiles(const std::filesystem::path& settingsPath, int currentProfile,
                            Language language, MouseConfig& config) {
    config.SetFactoryValues();
    bool ok = SaveProfile(settingsPath, 1, config);
    for (int n = kProfileCount; n >= 2; --n) {
        LoadProfile(settingsPath, n, true, language, config);
        // SaveProfile stands left of && so that one failed save does not short-circuit the
        // remaining ones.
        ok = SaveProfile(settingsPath, n, config) && ok;
    }
    LoadProfile(settingsPath, currentProfile, false, language, config);
    return ok;
}

namespace {

Language OtherLanguage(Language language) {
    return language == Language::English ? Language::Chinese : Language::English;
}

std::array<fs::path, 3> AllOf(const ResetFiles& files) {
    return {files.settings, files.macros, files.otherMacros};
}

bool RemoveCopy(const fs::path& copy) {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so a missing copy counts as success.
    fs::remove(copy, ec);
    return !ec;
}

// The copy is made empty first with no more rights than the original has, so
// the atomic write, which keeps an existing file's mode, never shows its
// text to more users than the original did.
bool WriteCopy(const fs::path& original, const fs::path& copy, const std::string& bytes) {
    std::error_code ec;
    const fs::perms readWrite = fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::group_write |
                                fs::perms::others_read | fs::perms::others_write;
    const fs::perms originalPerms = fs::status(original, ec).permissions() & readWrite;
    if (ec)
        return false;
    {
        std::ofstream create(copy, std::ios::binary);  // 0666 less the umask
        if (!create)
            return false;
    }
    const fs::perms created = fs::status(copy, ec).permissions();
    // With a umask of 022 the new file has 0644; an original of 0600 narrows that to 0600, one of
    // 0664 leaves 0644.
    if (!ec)
        fs::permissions(copy, created & originalPerms, fs::perm_options::replace, ec);
    if (ec || !ReplaceFileAtomically(copy, bytes)) {
        // A leftover file would be taken by HasFilesBeforeReset for a kept copy.
        RemoveCopy(copy);
        return false;
    }
    return true;
}

}  // namespace

ResetFiles ResetFilesIn(std::string_view userFolder, Language language) {
    return {SettingsPath(userFolder), MacroFilePath(userFolder, language),
            MacroFilePath(userFolder, OtherLanguage(language))};
}

fs::path BeforeResetPath(const fs::path& file) {
    fs::path copy = file;
    copy += kBeforeResetSuffix;
    return copy;
}

bool KeepFilesBeforeReset(const ResetFiles& files, fs::path* failed) {
    const auto fail = [&files, failed](const fs::path& copy) {
        // Copies already made in this call are removed as well, so that half a set is not left to
        // be put back.
        for (const fs::path& file : AllOf(files))
            RemoveCopy(BeforeResetPath(file));
        if (failed != nullptr)
            *failed = copy;
        return false;
    };
    // Whatever an earlier reset kept goes first: a kept set is always one reset's.
    for (const fs::path& file : AllOf(files)) {
        // The other language's macro copy is cleared too, though the loop below copies only the
        // current one: it may stem from a reset made in that language.
        if (!RemoveCopy(BeforeResetPath(file)))
            return fail(BeforeResetPath(file));
    }
    for (const fs::path& file : {files.settings, files.macros}) {
        std::string bytes;
        // A missing file loses nothing, and one that cannot be read is never written over.
        if (ReadRegularFile(file, kMaxProfileFileBytes, bytes) != ReadStatus::Ok)
            continue;
        if (!WriteCopy(file, BeforeResetPath(file), bytes))
            return fail(BeforeResetPath(file));
    }
    return true;
}

bool HasFilesBeforeReset(const ResetFiles& files) {
    for (const fs::path& file : AllOf(files)) {
        std::error_code ec;
        // symlink_status looks at the link itself, so a dangling link under the copy's name counts
        // as present.
        if (fs::exists(fs::symlink_status(BeforeResetPath(file), ec)))
            return true;
    }
    return false;
}

PutBackResult PutBackFilesBeforeReset(const ResetFiles& files, Language language) {
    struct PutBack {
        fs::path file;
        std::string kept;
        std::string now;  // for taking the put-back back when a later one fails
        ReadStatus nowStatus = ReadStatus::Missing;
    };
    std::vector<PutBack> putBacks;
    // Every copy is read before anything is written.
    for (const fs::path& file : AllOf(files)) {
        PutBack p;
        p.file = file;
        const fs::path copy = BeforeResetPath(file);
        const ReadStatus status = ReadRegularFile(copy, kMaxProfileFileBytes, p.kept);
        if (status == ReadStatus::Missing)
            continue;
        if (status == ReadStatus::Unreadable)
            return {PutBackStatus::Unreadable, copy};
        p.nowStatus = ReadRegularFile(file, kMaxProfileFileBytes, p.now);
        putBacks.push_back(std::move(p));
    }
    if (putBacks.empty())
        return {PutBackStatus::NothingKept, {}};

    for (std::size_t i = 0; i < putBacks.size(); ++i) {
        if (ReplaceFileAtomically(putBacks[i].file, putBacks[i].kept))
            continue;
        // If the third write fails, i is 2 and the first two files are undone: rewritten with
        // their earlier text if it was read, deleted if they did not exist.
        for (std::size_t j = 0; j < i; ++j) {
            const PutBack& done = putBacks[j];
            if (done.nowStatus == ReadStatus::Ok) {
                ReplaceFileAtomically(done.file, done.now);
            } else if (done.nowStatus == ReadStatus::Missing) {
                RemoveCopy(done.file);
            }
        }
        return {PutBackStatus::CannotWrite, putBacks[i].file};
    }

    std::error_code ec;
    // The settings put back may name the language used before the reset; the caller's language
    // replaces it.
    if (fs::exists(files.settings, ec) &&
        LanguageFromSetting(ReadLanguageSetting(files.settings)) != language) {
        WriteLanguageSetting(files.settings, language);
    }
    for (const PutBack& p : putBacks)
        RemoveCopy(BeforeResetPath(p.file));
    return {PutBackStatus::Done, {}};
}

}  // namespace pelorix
