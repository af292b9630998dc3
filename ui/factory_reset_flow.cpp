/*
 * Carries out the factory reset and its undo on the shared driver state, and builds the texts both
 * of them show. A reset first keeps copies of the files it replaces, then restores the profiles,
 * has the window's hook load the default macros and saves those for the user. The undo puts the
 * copies back, then reloads the profile and the macros from the files. The step that can refuse
 * comes before the first change to the state in memory. The profile lock and the macro lock are
 * taken one after the other, never one inside the other.
 */
#include "ui/factory_reset_flow.h"

#include <mutex>
#include <utility>

#include "config/factory_reset.h"
#include "config/program_paths.h"
#include "config/settings_file.h"
#include "macros/macro_file.h"
#include "ui/page_texts.h"

namespace pelorix {
namespace {

// done keeps its default of false and note stays empty, so a caller tells a refusal by done alone.
FactoryResetOutcome Refused(std::string message) {
    FactoryResetOutcome out;
    out.message = std::move(message);
    return out;
}

FactoryResetOutcome Done(std::string note) {
    FactoryResetOutcome out;
    out.done = true;
    out.note = std::move(note);
    return out;
}

}  // namespace

FactoryResetOutcome RestoreFactorySettings(DriverState& state, std::string_view userFolder,
                                           std::string_view skinFolder,
                                           const LoadMacrosHook& loadMacros) {
    // Read once, so that the copies, the default macros and the saved macro file belong to the
    // same language even if the setting changes meanwhile.
    const Language language = state.language.load();
    std::filesystem::path failed;
    if (!KeepFilesBeforeReset(ResetFilesIn(userFolder, language), &failed))
        return Refused(CannotKeepBeforeResetMessage(language, failed.string()));
    {
        // The guard ends with this block, before the hook runs: std::mutex is not recursive, so a
        // hook that takes this lock itself would otherwise deadlock.
        std::lock_guard<std::mutex> guard(state.profileLock);
        RestoreFactoryProfiles(state.settingsPath, state.currentProfile, language, state.config);
        state.SyncMacroMode();
    }
    loadMacros(DefaultMacroFilePath(skinFolder, language));
    bool saved = false;
    {
        std::lock_guard<std::mutex> guard(state.macroLock);
        // Writes whatever the hook left in state.macros, so it has to come after the load.
        saved = SaveMacroFile(MacroFilePath(userFolder, language), state.macros);
    }
    FactoryResetOutcome out = Done(FactoryResetNote(language));
    // A failed save does not turn the reset into a refusal, because the profiles are already
    // restored by now.
    out.macrosUnsaved = !saved;
    return out;
}

FactoryResetOutcome UndoFactoryReset(DriverState& state, std::string_view userFolder,
                                     const LoadMacrosHook& loadMacros) {
    const Language language = state.language.load();
    const PutBackResult result =
        PutBackFilesBeforeReset(ResetFilesIn(userFolder, language), language);
    switch (result.status) {
        case PutBackStatus::Done:
            break;
        case PutBackStatus::NothingKept:
            return Refused(NothingKeptBeforeResetMessage(language));
        case PutBackStatus::Unreadable:
            return Refused(CannotUndoResetReadMessage(language, result.file.string()));
        case PutBackStatus::CannotWrite:
            return Refused(CannotUndoResetWriteMessage(language, result.file.string()));
    }
    // Has to follow the put-back, to read the number from the restored file, and precede
    // LoadProfile, which is handed currentProfile. A number outside 1 to kProfileCount, such as 0,
    // is ignored and the profile in use stays selected.
    const int kept = ReadCurrentProfile(state.settingsPath);
    if (kept >= 1 && kept <= kProfileCount)
        state.currentProfile.store(kept);
    loadMacros(MacroFilePath(userFolder, language));
    {
        std::lock_guard<std::mutex> guard(state.profileLock);
        state.dpiLevelSaver.Flush();  // the file holds the mouse's last DPI step
        LoadProfile(state.settingsPath, state.currentProfile, false, state.language, state.config);
        state.SyncMacroMode();
    }
    return Done(FactoryResetUndoneNote(language));
}

bool CanUndoFactoryReset(std::string_view userFolder, Language language) {
    return HasFilesBeforeReset(ResetFilesIn(userFolder, language));
}

std::string UndoFactoryResetMenuEntry(Language language) {
    return ByLanguage(language, "Undo Factory Reset", "撤销恢复出厂设置");
}

std::string FactoryResetNote(Language language) {
    return ByLanguage(language, "Factory reset (right-click to undo)", "已恢复出厂（右键可撤销）");
}

std::string FactoryResetUndoneNote(Language language) {
    return ByLanguage(language, "Factory reset undone", "已撤销恢复出厂");
}

std::string CannotKeepBeforeResetMessage(Language language, std::string_view file) {
    // A string literal and a string_view have no operator+ between them, so the name is copied
    // into a string first.
    const std::string f(file);
    return ByLanguage(language,
                      "Cannot write " + f +
                          ", which would keep the current settings for an undo. The factory "
                          "settings were not restored.",
                      "无法写入 " + f + "，无法保留当前设置以便撤销。未恢复出厂设置。");
}

std::string CannotUndoResetReadMessage(Language language, std::string_view file) {
    const std::string f(file);
    return ByLanguage(
        language,
        "Cannot read " + f +
            ": it is not a regular file, is larger than 4 MiB, or may not be "
            "read. Nothing was changed.",
        "无法读取 " + f + "：它不是普通文件、大于 4 MiB 或没有读取权限。未做任何更改。");
}

std::string CannotUndoResetWriteMessage(Language language, std::string_view file) {
    const std::string f(file);
    return ByLanguage(language, "Cannot write " + f + ". Nothing was changed.",
                      "无法写入 " + f + "，未做任何更改。");
}

std::string NothingKeptBeforeResetMessage(Language language) {
    return ByLanguage(language,
                      "The settings from before the last factory reset are no longer there. "
                      "Nothing was changed.",
                      "上次恢复出厂设置之前的设置已不存在，未做任何更改。");
}

}  // namespace pelorix
