/*
 * Converts application rules between their one-line INI text and AppRule values, and picks the
 * rule for the application in front. Reading drops values that ParseAppRule rejects or that repeat
 * an earlier target; writing drops what FormatAppRule rejects and numbers the rest afresh. Both
 * directions rely on the same AppRuleValid check, so a rule that can be formatted can also be
 * parsed back. Matching and duplicate detection share one comparison, which keeps them in
 * agreement.
 */
#include "config/app_profiles.h"

#include <algorithm>

#include "config/private_profile.h"
#include "config/settings_file.h"

namespace pelorix {

namespace {

constexpr std::string_view kCountKey = "Count";
constexpr std::string_view kClassKind = "class";
constexpr std::string_view kExeKind = "exe";

std::string RuleKey(int i) {
    return "Rule" + std::to_string(i);
}

// Bytes outside A to Z, those of UTF-8 sequences included, pass unchanged, and the locale plays no
// part.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only plain digits: "3x" or "+3" in a hand-edited file is damage, not 3.
std::optional<int> ParsePlainNumber(std::string_view text) {
    text = TrimBlanks(text);
    // Four digits at most keep the value within 9999, so the arithmetic below cannot overflow an
    // int.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The profile plays no part: class,3,firefox and class,5,Firefox have the same target.
bool SameRuleTarget(const AppRule& a, const AppRule& b) {
    return a.kind == b.kind && EqualsIgnoreAsciiCase(a.name, b.name);
}

}  // namespace

bool AppRuleValid(const AppRule& rule) {
    if (rule.profile < 1 || rule.profile > kProfileCount || rule.name.empty())
        return false;
    if (IsBlank(rule.name.front()) || IsBlank(rule.name.back()))
        return false;
    return std::none_of(rule.name.begin(), rule.name.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as control
        // characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

std::optional<std::string> FormatAppRule(const AppRule& rule) {
    if (!AppRuleValid(rule))
        return std::nullopt;
    const std::string_view kind = rule.kind == AppMatchKind::Executable ? kExeKind : kClassKind;
    return std::string(kind) + "," + std::to_string(rule.profile) + "," + rule.name;
}

std::optional<AppRule> ParseAppRule(std::string_view value) {
    const auto first = value.find(',');
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto second = value.find(',', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    AppRule rule;
    const std::string_view kind = TrimBlanks(value.substr(0, first));
    if (EqualsIgnoreAsciiCase(kind, kClassKind))
        rule.kind = AppMatchKind::WindowClass;
    else if (EqualsIgnoreAsciiCase(kind, kExeKind))
        rule.kind = AppMatchKind::Executable;
    else
        return std::nullopt;
    // For "exe,2,a,b" the commas at 3 and 5 leave "2" here, and the name below becomes "a,b".
    const auto profile = ParsePlainNumber(value.substr(first + 1, second - first - 1));
    if (!profile)
        return std::nullopt;
    rule.profile = *profile;
    rule.name = std::string(TrimBlanks(value.substr(second + 1)));
    // The number parser lets 0 and 9999 through, so the profile's range is settled here, along
    // with the name.
    if (!AppRuleValid(rule))
        return std::nullopt;
    return rule;
}

std::vector<AppRule> ReadAppRules(const ProfileDocument& document) {
    const auto count = document.Find(kAppProfilesSection, kCountKey);
    // Without a usable Count the list runs to the first missing key.
    int last = kMaxAppRules;
    bool stopAtGap = true;
    // Count=0 gives an empty list even if Rule1 exists, while 201 or "3x" falls back to the scan
    // up to the first gap.
    if (const auto n = count ? ParsePlainNumber(*count) : std::nullopt; n && *n <= kMaxAppRules) {
        last = *n;
        stopAtGap = false;
    }
    std::vector<AppRule> rules;
    for (int i = 1; i <= last; ++i) {
        const auto value = document.Find(kAppProfilesSection, RuleKey(i));
        if (!value) {
            if (stopAtGap)
                break;
            continue;
        }
        const auto rule = ParseAppRule(*value);
        // A malformed value is skipped without ending the list, even when a missing key would end
        // it.
        if (!rule)
            continue;
        const bool duplicate = std::any_of(
            rules.begin(), rules.end(), [&](const AppRule& r) { return SameRuleTarget(r, *rule); });
        if (!duplicate)
            rules.push_back(*rule);
    }
    return rules;
}

std::vector<AppRule> LoadAppRules(const std::filesystem::path& settingsPath) {
    return ReadAppRules(ProfileDocument::Load(settingsPath));
}

void WriteAppRules(ProfileDocument& document, const std::vector<AppRule>& rules) {
    // Collecting the values first keeps the numbering free of gaps: if the second of three rules
    // is invalid, the third is stored as Rule2 and Count is 2. Valid rules past the limit are
    // dropped.
    std::vector<std::string> values;
    for (const AppRule& rule : rules) {
        const auto value = FormatAppRule(rule);
        if (value && values.size() < static_cast<std::size_t>(kMaxAppRules))
            values.push_back(*value);
    }
    const int written = static_cast<int>(values.size());
    // Count first, so a new section reads from the top as it is meant.
    document.Write(kAppProfilesSection, kCountKey, std::to_string(written));
    for (int i = 1; i <= written; ++i)
        document.Write(kAppProfilesSection, RuleKey(i), values[static_cast<std::size_t>(i - 1)]);
    // Keys left from a longer list read as missing once emptied.
    for (int i = written + 1; i <= kMaxAppRules; ++i) {
        const auto old = document.Find(kAppProfilesSection, RuleKey(i));
        if (old && !old->empty())
            document.Write(kAppProfilesSection, RuleKey(i), "");
    }
}

bool SaveAppRules(const std::filesystem::path& settingsPath, const std::vector<AppRule>& rules) {
    return UpdateProfileFile(settingsPath,
                             [&](ProfileDocument& document) { WriteAppRules(document, rules); });
}

// The pointer leads into rules, so it lasts only until that vector is changed or destroyed; null
// means no rule matched.
const AppRule* MatchAppRule(const std::vector<AppRule>& rules, const FocusedApp& app) {
    for (const AppRule& rule : rules) {
        const std::string& subject =
            rule.kind == AppMatchKind::Executable ? app.executable : app.appId;
        // The rules are not validated here, so without the first test an empty name would match an
        // application whose subject is empty.
        if (!subject.empty() && EqualsIgnoreAsciiCase(subject, rule.name))
            return &rule;
    }
    return nullptr;
}

}  // namespace pelorix
