#include "config/private_profile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <system_error>
#include <unordered_map>

#include "config/utf16_text.h"
#include "platform/atomic_file.h"

namespace pelorix {

namespace {

constexpr std::string_view kBlanks = " \t\v\f\r\n";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

std::string LowerAscii(std::string_view s) {
    std::string lower(s);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return lower;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Splits "key=value" lines; false for lines that are no key line.
bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

// The section name of a header line ("[name]"), or false for other lines.
bool SectionName(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    line.remove_prefix(1);
    const auto close = line.find(']');
    name = Trim(close == std::string_view::npos ? line : line.substr(0, close));
    return true;
}

}  // namespace

int ParseDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && kBlanks.find(text[i]) != std::string_view::npos)
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t{INT_MAX} + 1)
            value = std::int64_t{INT_MAX} + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

std::string CutToUtf16Units(std::string_view text, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t len = 1;
        if (lead >= 0xF0 && lead < 0xF8) {
            len = 4;
        } else if (lead >= 0xE0) {
            len = lead < 0xF0 ? 3 : 1;
        } else if (lead >= 0xC0) {
            len = 2;
        }
        if (i + len > text.size())
            len = 1;
        const std::size_t need = len == 4 ? 2 : 1;
        if (units + need > maxUnits)
            break;
        units += need;
        i += len;
    }
    return std::string(text.substr(0, i));
}

ProfileDocument ProfileDocument::Parse(std::string_view bytes) {
    std::string text;
    bool utf8Bom = false;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        text = Utf16ToUtf8(units);
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == kUtf8Bom) {
        text = bytes.substr(3);
        utf8Bom = true;
    } else {
        text = bytes;
    }

    ProfileDocument doc;
    doc.utf8Bom_ = utf8Bom;
    bool newlineSeen = false;
    doc.lines_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        Line line;
        std::string_view body = nl == std::string_view::npos ? rest : rest.substr(0, nl);
        if (nl != std::string_view::npos) {
            line.end = LineEnd::Lf;
            if (!body.empty() && body.back() == '\r') {
                body.remove_suffix(1);
                line.end = LineEnd::CrLf;
            }
            if (!newlineSeen) {
                doc.newline_ = line.end;
                newlineSeen = true;
            }
        }
        line.text = body;
        doc.lines_.push_back(std::move(line));
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    }
    return doc;
}

ProfileDocument ProfileDocument::Load(const std::filesystem::path& path, FileStatus* status) {
    std::string bytes;
    const ReadStatus read = ReadRegularFile(path, kMaxProfileFileBytes, bytes);
    if (status != nullptr) {
        *status = read == ReadStatus::Ok        ? FileStatus::Ok
                  : read == ReadStatus::Missing ? FileStatus::Missing
                                                : FileStatus::Unreadable;
    }
    return read == ReadStatus::Ok ? FromFileBytes(bytes, status) : ProfileDocument{};
}

ProfileDocument ProfileDocument::FromFileBytes(std::string_view bytes, FileStatus* status) {
    ProfileDocument document = Parse(bytes);
    const bool ini = document.IsIniText();
    if (status != nullptr)
        *status = ini ? FileStatus::Ok : FileStatus::Unreadable;
    if (!ini)
        return {};
    return document;
}

bool ProfileDocument::IsIniText() const {
    bool section = false;
    bool content = false;
    for (const Line& line : lines_) {
        if (line.text.find('\0') != std::string::npos)
            return false;
        std::string_view name;
        if (SectionName(line.text, name)) {
            section = true;
            continue;
        }
        const std::string_view text = Trim(line.text);
        content = content || (!text.empty() && text.front() != ';' && text.front() != '#');
    }
    return section || !content;
}

// For each section name (ASCII lower case), the line of each key's first
// occurrence: only the first section of a name counts, as with the Windows
// functions, and in it the first line of a key.
struct ProfileDocument::Index {
    std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>> sections;
};

const ProfileDocument::Index& ProfileDocument::KeyIndex() const {
    if (index_)
        return *index_;
    auto index = std::make_shared<Index>();
    std::unordered_map<std::string, std::size_t>* keys = nullptr;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (SectionName(lines_[i].text, name)) {
            const auto [it, first] = index->sections.try_emplace(LowerAscii(name));
            keys = first ? &it->second : nullptr;
            continue;
        }
        std::string_view k, v;
        if (keys != nullptr && SplitKeyLine(lines_[i].text, k, v))
            keys->try_emplace(LowerAscii(k), i);
    }
    index_ = std::move(index);
    return *index_;
}

bool ProfileDocument::HasSection(std::string_view section) const {
    // The key index lists every section name, first or repeated.
    return KeyIndex().sections.contains(LowerAscii(Trim(section)));
}

std::optional<std::string> ProfileDocument::Find(std::string_view section,
                                                 std::string_view key) const {
    const Index& index = KeyIndex();
    const auto keys = index.sections.find(LowerAscii(Trim(section)));
    if (keys == index.sections.end())
        return std::nullopt;
    const auto line = keys->second.find(LowerAscii(Trim(key)));
    if (line == keys->second.end())
        return std::nullopt;
    std::string_view k, v;
    SplitKeyLine(lines_[line->second].text, k, v);
    // Matching quotes around a whole value are not part of it.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

std::string ProfileDocument::Read(std::string_view section, std::string_view key,
                                  std::size_t bufferChars) const {
    if (bufferChars == 0)
        return {};
    const auto value = Find(section, key);
    if (!value)
        return {};
    return CutToUtf16Units(*value, bufferChars - 1);
}

void ProfileDocument::Write(std::string_view section, std::string_view key,
                            std::string_view value) {
    index_.reset();
    section = Trim(section);
    key = Trim(key);
    // Locate the first section of that name: its header and its last non-blank line.
    std::size_t header = lines_.size();
    std::size_t lastContent = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (SectionName(lines_[i].text, name)) {
            if (header != lines_.size())
                break;
            if (EqualsIgnoreCase(name, section)) {
                header = i;
                lastContent = i;
            }
            continue;
        }
        if (header == lines_.size())
            continue;
        std::string_view k, v;
        if (SplitKeyLine(lines_[i].text, k, v) && EqualsIgnoreCase(k, key)) {
            lines_[i].text = std::string(k) + "=" + std::string(value);
            return;
        }
        if (!Trim(lines_[i].text).empty())
            lastContent = i;
    }

    const std::string keyLine = std::string(key) + "=" + std::string(value);
    if (header == lines_.size()) {
        if (!lines_.empty() && lines_.back().end == LineEnd::None)
            lines_.back().end = newline_;
        lines_.push_back({"[" + std::string(section) + "]", newline_});
        lines_.push_back({keyLine, newline_});
        return;
    }
    if (lines_[lastContent].end == LineEnd::None)
        lines_[lastContent].end = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent) + 1,
                  Line{keyLine, newline_});
}

std::string ProfileDocument::Serialize() const {
    std::string out;
    if (utf8Bom_)
        out = kUtf8Bom;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.end == LineEnd::CrLf ? "\r\n" : line.end == LineEnd::Lf ? "\n" : "";
    }
    return out;
}

bool ProfileDocument::Save(const std::filesystem::path& path) const {
    return ReplaceFileAtomically(path, Serialize());
}

std::string ReadProfileString(const std::filesystem::path& path, std::string_view section,
                              std::string_view key, std::size_t bufferChars) {
    return ProfileDocument::Load(path).Read(section, key, bufferChars);
}

bool WriteProfileString(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value) {
    FileStatus status = FileStatus::Ok;
    ProfileDocument doc = ProfileDocument::Load(path, &status);
    // Never replace a file that exists but could not be read: that would lose it.
    if (status == FileStatus::Unreadable)
        return false;
    doc.Write(section, key, value);
    return doc.Save(path);
}

}  // namespace pelorix
