#include "config/private_profile.h"

#include <algorithm>
#include <array>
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

// Per byte: whether it is a blank, and its ASCII lower case. Tables rather
// than comparisons, as every line and name of a file goes through them.
struct CharTables {
    std::array<bool, 256> blank{};
    std::array<char, 256> folded{};
};
constexpr CharTables kCharTables = [] {
    CharTables tables;
    for (const char c : kBlanks)
        tables.blank[static_cast<unsigned char>(c)] = true;
    for (std::size_t c = 0; c < 256; ++c) {
        const bool upper = c >= 'A' && c <= 'Z';
        tables.folded[c] = static_cast<char>(upper ? c + 32 : c);
    }
    return tables;
}();

bool IsBlank(char c) {
    return kCharTables.blank[static_cast<unsigned char>(c)];
}

char FoldAscii(char c) {
    return kCharTables.folded[static_cast<unsigned char>(c)];
}

std::string_view Trim(std::string_view s) {
    std::size_t first = 0;
    std::size_t end = s.size();
    while (first < end && IsBlank(s[first]))
        ++first;
    while (end > first && IsBlank(s[end - 1]))
        --end;
    return s.substr(first, end - first);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

// What a line is to the reader, from one trim of it: a section header
// ("[name]", the name up to the first ']'), a key line ("key=value", split at
// the first '='), blank, or other text.
struct LineParts {
    enum class Kind { Blank, Header, Key, Other } kind = Kind::Blank;
    std::string_view name;   // section name or key, blanks around it removed
    std::string_view value;  // of a key line, blanks around it removed
    std::string_view text;   // the whole line, blanks around it removed
};

LineParts ClassifyLine(std::string_view line) {
    LineParts parts;
    line = Trim(line);
    parts.text = line;
    if (line.empty())
        return parts;
    if (line.front() == '[') {
        line.remove_prefix(1);
        parts.kind = LineParts::Kind::Header;
        parts.name = Trim(line.substr(0, line.find(']')));
        return parts;
    }
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
        parts.kind = LineParts::Kind::Other;
        return parts;
    }
    parts.kind = LineParts::Kind::Key;
    parts.name = Trim(line.substr(0, eq));
    parts.value = Trim(line.substr(eq + 1));
    return parts;
}

// Hash and equality of names without regard to ASCII case, so lookups take
// the caller's text as it is instead of a lower-cased copy.
struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const {
        std::size_t hash = 14695981039346656037ull;  // FNV-1a
        for (const char c : s)
            hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 1099511628211ull;
        return hash;
    }
};

struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return EqualsIgnoreCase(a, b); }
};

template <typename T>
using FoldedMap = std::unordered_map<std::string, T, FoldedHash, FoldedEqual>;

}  // namespace

int ParseDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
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
    // No character takes more UTF-16 units than UTF-8 bytes, so text of at
    // most maxUnits bytes is never cut; macro values are read that way.
    if (text.size() <= maxUnits)
        return std::string(text);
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
    std::string converted;  // the text of a UTF-16 file; UTF-8 is split where it is
    std::string_view text = bytes;
    bool utf8Bom = false;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        units.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        converted = Utf16ToUtf8(units);
        text = converted;
    } else if (bytes.starts_with(kUtf8Bom)) {
        text = bytes.substr(3);
        utf8Bom = true;
    }

    ProfileDocument doc;
    doc.utf8Bom_ = utf8Bom;
    bool newlineSeen = false;
    // Exactly as many lines as there are, so a file of empty lines costs
    // little more than its size.
    std::size_t lineCount = 1;
    for (std::size_t nl = text.find('\n'); nl != std::string_view::npos;
         nl = text.find('\n', nl + 1))
        ++lineCount;
    doc.lines_.reserve(lineCount);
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
        const LineParts parts = ClassifyLine(line.text);
        if (parts.kind == LineParts::Kind::Header) {
            section = true;
            continue;
        }
        if (parts.kind != LineParts::Kind::Blank)
            content = content || (parts.text.front() != ';' && parts.text.front() != '#');
    }
    return section || !content;
}

// For each section name, where its first section starts and ends and the line
// of each key's first occurrence in it: only the first section of a name
// counts, as with the Windows functions, and in it the first line of a key.
// Names match without regard to ASCII case.
struct ProfileDocument::Index {
    struct Section {
        std::size_t header = 0;
        std::size_t lastContent = 0;  // its last non-blank line (the header when none)
        FoldedMap<std::size_t> keys;
    };
    FoldedMap<Section> sections;
    // The section the last line belongs to, so lines added at the end are
    // indexed the way a fresh index would take them; null before the first
    // header and in a repeated section.
    Section* tail = nullptr;

    // Takes line i, the one after every line taken so far.
    void Add(std::string_view text, std::size_t i) {
        const LineParts parts = ClassifyLine(text);
        if (parts.kind == LineParts::Kind::Header) {
            const auto [it, first] =
                sections.try_emplace(std::string(parts.name), Section{i, i, {}});
            tail = first ? &it->second : nullptr;
            return;
        }
        if (tail == nullptr || parts.kind == LineParts::Kind::Blank)
            return;
        tail->lastContent = i;
        if (parts.kind == LineParts::Kind::Key)
            tail->keys.try_emplace(std::string(parts.name), i);
    }

    // A line inserted at position at: every line number from there on grows by one.
    void ShiftFrom(std::size_t at) {
        for (auto& [name, section] : sections) {
            // A section ending before the new line has every line before it.
            if (section.lastContent < at)
                continue;
            ++section.header;
            ++section.lastContent;
            for (auto& [key, line] : section.keys)
                ++line;
        }
    }
};

ProfileDocument::Index& ProfileDocument::KeyIndex() const {
    if (index_)
        return *index_;
    auto index = std::make_shared<Index>();
    for (std::size_t i = 0; i < lines_.size(); ++i)
        index->Add(lines_[i].text, i);
    index_ = std::move(index);
    return *index_;
}

bool ProfileDocument::HasSection(std::string_view section) const {
    // The key index lists every section name, first or repeated.
    return KeyIndex().sections.contains(Trim(section));
}

std::optional<std::string_view> ProfileDocument::FindValue(std::string_view section,
                                                           std::string_view key) const {
    const Index& index = KeyIndex();
    const auto keys = index.sections.find(Trim(section));
    if (keys == index.sections.end())
        return std::nullopt;
    const auto line = keys->second.keys.find(Trim(key));
    if (line == keys->second.keys.end())
        return std::nullopt;
    std::string_view v = ClassifyLine(lines_[line->second].text).value;
    // Matching quotes around a whole value are not part of it.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

std::optional<std::string> ProfileDocument::Find(std::string_view section,
                                                 std::string_view key) const {
    const auto value = FindValue(section, key);
    if (!value)
        return std::nullopt;
    return std::string(*value);
}

std::string ProfileDocument::Read(std::string_view section, std::string_view key,
                                  std::size_t bufferChars) const {
    if (bufferChars == 0)
        return {};
    const auto value = FindValue(section, key);
    if (!value)
        return {};
    return CutToUtf16Units(*value, bufferChars - 1);
}

void ProfileDocument::Write(std::string_view section, std::string_view key,
                            std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    // The index is kept up to date through the write, so a run of writes
    // costs a lookup each rather than a pass over the file each; one that a
    // copy of the document shares is left to the copy.
    if (index_ && index_.use_count() > 1)
        index_.reset();
    Index& index = KeyIndex();

    const auto found = index.sections.find(section);
    if (found == index.sections.end()) {
        // A new section at the end of the file.
        if (!lines_.empty() && lines_.back().end == LineEnd::None)
            lines_.back().end = newline_;
        const auto append = [&](std::string text) {
            lines_.push_back({std::move(text), newline_});
            index.Add(lines_.back().text, lines_.size() - 1);
        };
        append("[" + std::string(section) + "]");
        append(std::string(key) + "=" + std::string(value));
        return;
    }
    Index::Section& target = found->second;
    if (const auto line = target.keys.find(key); line != target.keys.end()) {
        // The key keeps its line and the file's spelling of its name.
        Line& existing = lines_[line->second];
        existing.text = std::string(ClassifyLine(existing.text).name) + "=" + std::string(value);
        return;
    }

    // A new key goes right after the section's last non-blank line.
    const std::size_t at = target.lastContent + 1;
    if (lines_[target.lastContent].end == LineEnd::None)
        lines_[target.lastContent].end = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  Line{std::string(key) + "=" + std::string(value), newline_});
    const LineParts added = ClassifyLine(lines_[at].text);
    if (added.kind == LineParts::Kind::Header) {
        // A key that reads as a header starts a section of its own.
        index_.reset();
        return;
    }
    index.ShiftFrom(at);
    target.lastContent = at;
    target.keys.try_emplace(std::string(added.name), at);
}

std::string ProfileDocument::Serialize() const {
    std::size_t size = utf8Bom_ ? kUtf8Bom.size() : 0;
    for (const Line& line : lines_)
        size += line.text.size() + 2;
    std::string out;
    out.reserve(size);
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
