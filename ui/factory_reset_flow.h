#pragma once
// The factory reset from the main page and its undo from the window menu, as
// every window carries them out (config/factory_reset.h holds the rules for
// the files). The reset acts at once, without a question: what it replaces is
// kept first, and the status line then says how to take it back.

#include <functional>
#include <string>
#include <string_view>

#include "actions/driver_state.h"
#include "config/language.h"

namespace pelorix {

struct FactoryResetOutcome {
    // Done: the window refills the macro page where it shows, uploads and
    // shows note on the status line. Not done: nothing changed, and message
    // says why.
    bool done = false;
    std::string message;
    std::string note;
    // The reset's macro file could not be written (the macros in use are the
    // default ones all the same).
    bool macrosUnsaved = false;
};

// Loads a macro file into the state's macros; a failure is the window's to tell.
using LoadMacrosHook = std::function<void(const std::string& file)>;

// Keeps the settings and the language's macro file, restores the five
// profiles, loads the default macros of skinFolder and saves them in
// userFolder. Refused when the copies for the undo cannot be written.
FactoryResetOutcome RestoreFactorySettings(DriverState& state, std::string_view userFolder,
                                           std::string_view skinFolder,
                                           const LoadMacrosHook& loadMacros);

// Puts the kept files back, takes their current profile and loads it and
// their macros. Refused, changing nothing, when there is nothing kept or a
// copy cannot be read or written.
FactoryResetOutcome UndoFactoryReset(DriverState& state, std::string_view userFolder,
                                     const LoadMacrosHook& loadMacros);

// Whether the window menu offers the undo now.
bool CanUndoFactoryReset(std::string_view userFolder, Language language);

// The texts of the reset and its undo.
std::string UndoFactoryResetMenuEntry(Language language);
// The status line after a reset and after its undo. Short: a request for the
// confirming click may follow on the same line.
std::string FactoryResetNote(Language language);
std::string FactoryResetUndoneNote(Language language);
std::string CannotKeepBeforeResetMessage(Language language, std::string_view file);
std::string CannotUndoResetReadMessage(Language language, std::string_view file);
std::string CannotUndoResetWriteMessage(Language language, std::string_view file);
std::string NothingKeptBeforeResetMessage(Language language);

}  // namespace pelorix
