/*
 * Edits an ordered list of application rules, proposes running applications that have no rule yet,
 * and words both for display. Adding and suggesting share one test for equal targets, which asks
 * the rule matcher itself instead of comparing names here. A refused edit leaves the list as it
 * was. Removing or moving a rule shifts others, so an index held from before may then name a
 * different rule.
 */
#include "ui/app_rules_editor.h"

#include <algorithm>
#include <utility>

namespace pelorix {

namespace {

// Strips spaces and tabs only, so a line break stays for AppRuleValid to judge. A name of blanks
// alone comes out empty.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The same target as the file reader sees it: a later one would never match.
bool SameTarget(const AppRule& rule, AppMatchKind kind, std::string_view name) {
    // Tries the one rule on a made-up application that has name in the field for kind and nothing
    // in the other. The matcher's pointer may refer to the temporary list, so it is only tested,
    // not kept.
    return rule.kind == kind && MatchAppRule({rule}, kind == AppMatchKind::Executable
                                                         ? FocusedApp{"", std::string(name)}
                                                         : FocusedApp{std::string(name), ""});
}

}  // namespace

std::optional<std::size_t> AppRulesEditor::Add(AppMatchKind kind, std::string_view name,
                                               int profile) {
    const AppRule rule{kind, std::string(TrimBlanks(name)), profile};
    // Checked before the search, so that an invalid profile cannot overwrite an existing rule's.
    if (!AppRuleValid(rule))
        return std::nullopt;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        if (SameTarget(rules_[i], kind, rule.name)) {
            // Only the profile changes; the stored spelling of the name stays.
            rules_[i].profile = profile;
            return i;
        }
    }
    rules_.push_back(rule);
    return rules_.size() - 1;
}

bool AppRulesEditor::Remove(std::size_t index) {
    if (index >= rules_.size())
        return false;
    rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

std::size_t AppRulesEditor::MoveUp(std::size_t index) {
    // Index 0 must stop here, since index - 1 would wrap around.
    if (index == 0 || index >= rules_.size())
        return index;
    std::swap(rules_[index - 1], rules_[index]);
    return index - 1;
}

std::size_t AppRulesEditor::MoveDown(std::size_t index) {
    // Adding to index avoids size() - 1, which would wrap on an empty list.
    if (index + 1 >= rules_.size())
        return index;
    std::swap(rules_[index], rules_[index + 1]);
    return index + 1;
}

bool AppRulesEditor::SetProfile(std::size_t index, int profile) {
    // The bounds test guards both uses of rules_[index], and a trial copy is validated before the
    // rule itself changes.
    if (index >= rules_.size() || !AppRuleValid({rules_[index].kind, rules_[index].name, profile}))
        return false;
    rules_[index].profile = profile;
    return true;
}

std::vector<AppSuggestion> SuggestApps(const std::vector<FocusedApp>& running,
                                       const std::vector<AppRule>& rules) {
    std::vector<AppSuggestion> out;
    const auto offer = [&](AppMatchKind kind, const std::string& name) {
        if (name.empty())
            return;
        const bool ruled = std::any_of(rules.begin(), rules.end(),
                                       [&](const AppRule& r) { return SameTarget(r, kind, name); });
        const bool offered = std::any_of(out.begin(), out.end(), [&](const AppSuggestion& s) {
            // A suggestion has no profile; 1 merely completes the rule SameTarget needs.
            return SameTarget({s.kind, s.name, 1}, kind, name);
        });
        if (!ruled && !offered)
            out.push_back({kind, name});
    };
    // One application can be offered twice, by class and by executable, because targets of
    // different kinds never count as the same.
    for (const FocusedApp& app : running)
        offer(AppMatchKind::WindowClass, app.appId);
    for (const FocusedApp& app : running)
        offer(AppMatchKind::Executable, app.executable);
    return out;
}

std::string AppMatchKindText(AppMatchKind kind, Language language) {
    const bool english = language == Language::English;
    if (kind == AppMatchKind::Executable)
        return english ? "executable" : "可执行文件";
    return english ? "window class" : "窗口类";
}

std::string DescribeAppRule(const AppRule& rule, Language language) {
    const std::string profile = language == Language::English
                                    ? "Profile " + std::to_string(rule.profile)
                                    : "配置 " + std::to_string(rule.profile);
    return rule.name + " (" + AppMatchKindText(rule.kind, language) + ") → " + profile;
}

}  // namespace pelorix
