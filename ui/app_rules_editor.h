#pragma once
// What the application profiles dialog does to its list of rules, apart from
// the toolkit: add (from a running window or typed), choose the profile,
// reorder, remove; and the texts it shows.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_profiles.h"
#include "config/language.h"
#include "ui/focused_app.h"

namespace pelorix {

struct AppSuggestion {
    AppMatchKind kind = AppMatchKind::WindowClass;
    std::string name;
    bool operator==(const AppSuggestion&) const = default;
};

class AppRulesEditor {
  public:
    explicit AppRulesEditor(std::vector<AppRule> rules = {}) : rules_(std::move(rules)) {}

    const std::vector<AppRule>& rules() const { return rules_; }

    // Adds a rule for name (blanks at either end dropped) at the end and
    // returns its place; a name a rule of that kind already has keeps its
    // place and takes the new profile. Nothing for a name that cannot be
    // stored (empty, a line break, a profile outside 1 ... 5).
    std::optional<std::size_t> Add(AppMatchKind kind, std::string_view name, int profile);
    bool Remove(std::size_t index);
    // The rule's new place; the same place where it cannot move.
    std::size_t MoveUp(std::size_t index);
    std::size_t MoveDown(std::size_t index);
    bool SetProfile(std::size_t index, int profile);

  private:
    std::vector<AppRule> rules_;
};

// The running applications' classes, then their executables, each once and
// none that a rule of the same kind names already (the rule is there to edit).
std::vector<AppSuggestion> SuggestApps(const std::vector<FocusedApp>& running,
                                       const std::vector<AppRule>& rules);

// "firefox (window class) → Profile 3" and its Chinese form.
std::string DescribeAppRule(const AppRule& rule, Language language);
// "window class" / "executable" and their Chinese forms.
std::string AppMatchKindText(AppMatchKind kind, Language language);

}  // namespace pelorix
