#pragma once
// Rules that choose a profile for the application in front, kept in config.ini
// in a section of their own:
//
//   [AppProfiles]
//   Count=2
//   Rule1=class,3,firefox
//   Rule2=exe,2,blender
//
// Each rule is "<kind>,<profile>,<name>": kind "class" matches the window class
// (X11 WM_CLASS) or Wayland app id, kind "exe" the base name of the process's
// executable; profile is 1 ... 5. The name is everything after the second comma,
// so it may hold commas, blanks inside and any UTF-8 text. Names match without
// regard to ASCII case, otherwise exactly (no patterns). Rules are tried in file
// order; the first match wins. Older versions ignore the section.
//
// Reading forgives hand edits: a rule with an unknown kind, a profile outside
// 1 ... 5 or an empty name is skipped, as is a later duplicate of an earlier
// rule (it could never match); a missing Count reads Rule1, Rule2, ... up to the
// first missing key.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/focused_app.h"

namespace pelorix {

class ProfileDocument;

enum class AppMatchKind { WindowClass, Executable };

struct AppRule {
    AppMatchKind kind = AppMatchKind::WindowClass;
    std::string name;
    int profile = 1;
    bool operator==(const AppRule&) const = default;
};

inline constexpr std::string_view kAppProfilesSection = "AppProfiles";
// More rules than anyone keeps by hand; a Count beyond it is taken for damage.
inline constexpr int kMaxAppRules = 200;

// "class,3,firefox"; nothing for a rule that cannot be stored (see AppRuleValid).
std::optional<std::string> FormatAppRule(const AppRule& rule);
std::optional<AppRule> ParseAppRule(std::string_view value);
// A profile 1 ... 5 and a name without control characters (a line break would
// split the file's line) and without blanks at either end (the INI layer trims them).
bool AppRuleValid(const AppRule& rule);

std::vector<AppRule> ReadAppRules(const ProfileDocument& document);
std::vector<AppRule> LoadAppRules(const std::filesystem::path& settingsPath);
// Writes Count and Rule1 ... RuleN into the document; keys of earlier, longer
// lists are emptied so they read as missing. Invalid rules are left out.
void WriteAppRules(ProfileDocument& document, const std::vector<AppRule>& rules);
// One atomic save of the settings file; false when it could not be written.
bool SaveAppRules(const std::filesystem::path& settingsPath, const std::vector<AppRule>& rules);

// The profile of the first rule that matches app, and that rule.
const AppRule* MatchAppRule(const std::vector<AppRule>& rules, const FocusedApp& app);

}  // namespace pelorix
