#pragma once
// The options several of pelorixctl's commands take, each with its check.

#include <CLI/CLI.hpp>
#include <string>

#include "app/ctl/command_support.h"
#include "config/settings_file.h"

namespace pelorix::ctl {

inline constexpr const char* kReadProfileText =
    "The profile, 1 to 7: 1 to 5 the profiles, 6 the snapshot of the last upload, 7 the "
    "section of an import or export file.";

// 1 to 5: the profiles the mouse takes. 1 to 7: any profile section a file holds.
inline constexpr int kLastProfileSection = TRANSFER_SECTION;

CLI::Option* AddSettings(CLI::App* command, CtlOptions& options, const std::string& text);
// The profile numbers 1 to last. A refusal names the range; a writing
// command's refusal of 6 or 7 also says which commands read those sections.
CLI::Validator ProfileNumbers(int last);
CLI::Option* AddProfile(CLI::App* command, CtlOptions& options, const std::string& text, int last);
void AddLanguage(CLI::App* command, CtlOptions& options, const std::string& text);
void AddVirtualMouse(CLI::App* command, CtlOptions& options);
void AddJson(CLI::App* command, CtlOptions& options);
// The items of set as its subcommands, each with its values (set_command.cpp).
void AddSetItems(CLI::App* set, CtlOptions& options);

}  // namespace pelorix::ctl
