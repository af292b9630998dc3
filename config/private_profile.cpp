#include "config/private_profile.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>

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

// The hash of a name without regard to ASCII case (FNV-1a of the folded
// bytes), so lookups take the caller's text as it is instead of a lower-cased copy.
// memchr for views that may be empty: an empty view's data() may be null,
// which memchr must never be given.
const char* FindByte(const char* p, char c, std::size_t n) {
    return n == 0 ? nullptr : static_cast<const char*>(std::memchr(p, c, n));
}

std::uint32_t FoldedHash(std::string_view s) {
    std::uint32_t hash = 2166136261u;
    for (const char c : s)
        hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 16777619u;
    return hash;
}

// Names (section names, or keys with the number of their section as owner) to
// line or section numbers, in one flat table with open addressing: no
// allocation per name, the names themselves views of the document's text.
class NameTable {
  public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    std::uint32_t Find(std::uint32_t owner, std::string_view name) const {
        if (count_ == 0)
            return kNone;
        const std::uint32_t hash = Mix(owner, FoldedHash(name));
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.value == kNone)
                return kNone;
            if (slot.hash == hash && slot.owner == owner &&
                EqualsIgnoreCase({slot.name, slot.size}, name)) {
                return slot.value;
            }
        }
    }

    // Adds the name unless the owner has it already (the first one counts);
    // whether it was added. name must stay where it is while the table lives.
    bool Insert(std::uint32_t owner, std::string_view name, std::uint32_t value) {
        if (Full(count_ + 1))
            Grow(slots_.empty() ? 16 : 2 * slots_.size());
        const std::uint32_t hash = Mix(owner, FoldedHash(name));
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.value == kNone) {
                slot = {name.data(), static_cast<std::uint32_t>(name.size()), hash, owner, value};
                ++count_;
                return true;
            }
            if (slot.hash == hash && slot.owner == owner &&
                EqualsIgnoreCase({slot.name, slot.size}, name)) {
                return false;
            }
        }
    }

    std::size_t Names() const { return count_; }

    // Room for count names without growing.
    void Reserve(std::size_t count) {
        std::size_t size = slots_.empty() ? 16 : slots_.size();
        while (Full(count, size))
            size *= 2;
        if (size > slots_.size())
            Grow(size);
    }

    // Every value from at on grows by one (a line inserted at at).
    void ShiftFrom(std::uint32_t at) {
        for (Slot& slot : slots_) {
            if (slot.value != kNone && slot.value >= at)
                ++slot.value;
        }
    }

  private:
    struct Slot {
        const char* name = nullptr;
        std::uint32_t size = 0;
        std::uint32_t hash = 0;
        std::uint32_t owner = 0;
        std::uint32_t value = kNone;
    };

    static std::uint32_t Mix(std::uint32_t owner, std::uint32_t hash) {
        hash ^= owner * 0x9E3779B9u;
        hash ^= hash >> 16;
        hash *= 0x85EBCA6Bu;
        hash ^= hash >> 13;
        return hash;
    }

    // At most three quarters of the slots used: a large file's sections fill
    // a table of a few hundred KB, whose fresh pages are most of its cost.
    static bool Full(std::size_t count, std::size_t size) { return 4 * count > 3 * size; }
    bool Full(std::size_t count) const { return Full(count, slots_.size()); }

    void Grow(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.value == kNone)
                continue;
            std::size_t i = slot.hash & mask;
            while (slots_[i].value != kNone)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// The first byte of a line that is not blank, or 0 for a blank line.
char FirstNonBlank(std::string_view line) {
    for (const char c : line) {
        if (!IsBlank(c))
            return c;
    }
    return 0;
}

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
    return std::string(CutToUtf16UnitsView(text, maxUnits));
}

std::string_view CutToUtf16UnitsView(std::string_view text, std::size_t maxUnits) {
    // No character takes more UTF-16 units than UTF-8 bytes, so text of at
    // most maxUnits bytes is never cut; macro values are read that way.
    if (text.size() <= maxUnits)
        return text;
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
    return text.substr(0, i);
}

// Sections are numbered in file order. For each name only its first section
// counts, as with the Windows functions, and in it the first line of a key;
// names match without regard to ASCII case.
struct ProfileDocument::Index {
    struct Section {
        std::uint32_t header = 0;
        std::uint32_t lastContent = 0;  // its last non-blank line (the header when none)
        bool first = false;             // the first section of its name
        bool keysIndexed = false;       // keys and lastContent known
    };
    std::vector<Section> sections;
    NameTable sectionNames;  // owner 0, value: the number of the first section of a name
    NameTable keys;          // owner: a first section's number, value: the key's line

    // Takes line i, a header after every line taken so far.
    void AddHeader(std::string_view name, std::uint32_t i) {
        const auto number = static_cast<std::uint32_t>(sections.size());
        sections.push_back({i, i, sectionNames.Insert(0, name, number), false});
    }

    // The line after the last line of section s.
    std::uint32_t End(std::size_t s, std::uint32_t documentEnd) const {
        return s + 1 < sections.size() ? sections[s + 1].header : documentEnd;
    }

    // Indexes the keys of section s at its first lookup.
    void IndexKeys(std::uint32_t s, const ProfileDocument& doc) {
        Section& section = sections[s];
        if (section.keysIndexed)
            return;
        section.keysIndexed = true;
        const std::uint32_t end = End(s, doc.End());
        // Room for every line of the section first: one table for its keys
        // rather than one per doubling.
        std::size_t lineCount = 0;
        for (std::uint32_t i = doc.Next(section.header); i < end; i = doc.Next(i))
            ++lineCount;
        keys.Reserve(keys.Names() + lineCount);
        for (std::uint32_t i = doc.Next(section.header); i < end; i = doc.Next(i)) {
            const LineParts parts = ClassifyLine(doc.TextOf(i));
            if (parts.kind == LineParts::Kind::Blank)
                continue;
            section.lastContent = i;
            if (parts.kind == LineParts::Kind::Key)
                keys.Insert(s, parts.name, i);
        }
    }

    // Finds the section headers of the document.
    void IndexHeaders(const ProfileDocument& doc) {
        if (doc.split_) {
            for (std::size_t i = 0; i < doc.lines_.size(); ++i) {
                if (FirstNonBlank(doc.lines_[i].view()) == '[')
                    AddHeader(ClassifyLine(doc.lines_[i].view()).name,
                              static_cast<std::uint32_t>(i));
            }
            return;
        }
        // A header is a line whose first byte other than a blank is '[': look
        // for the brackets, not at every line, as most lines of a file are keys.
        // Counted first, so the tables are made once in their size.
        const std::string_view text = doc.text_;
        const auto eachHeader = [&](const auto& take) {
            std::size_t from = 0;
            while (from < text.size()) {
                const auto* bracket = FindByte(text.data() + from, '[', text.size() - from);
                if (bracket == nullptr)
                    return;
                const auto at = static_cast<std::size_t>(bracket - text.data());
                std::size_t start = at;
                while (start > 0 && text[start - 1] != '\n' && IsBlank(text[start - 1]))
                    --start;
                from = at + 1;
                if (start > 0 && text[start - 1] != '\n')
                    continue;
                const auto line = static_cast<std::uint32_t>(start);
                take(line);
                from = doc.Next(line);
            }
        };
        std::size_t count = 0;
        eachHeader([&](std::uint32_t) { ++count; });
        sections.reserve(count);
        sectionNames.Reserve(count);
        eachHeader(
            [&](std::uint32_t line) { AddHeader(ClassifyLine(doc.TextOf(line)).name, line); });
    }

    // Takes line i, added after every other line, the way a fresh parse would.
    void AddAtEnd(std::string_view text, std::uint32_t i) {
        const LineParts parts = ClassifyLine(text);
        if (parts.kind == LineParts::Kind::Header) {
            AddHeader(parts.name, i);
            // A new last section has no keys yet to index.
            sections.back().keysIndexed = true;
            return;
        }
        if (sections.empty() || parts.kind == LineParts::Kind::Blank)
            return;
        Section& tail = sections.back();
        // Keys of a repeated section are never looked up; those of one not yet
        // indexed are found when it is.
        if (!tail.first || !tail.keysIndexed)
            return;
        tail.lastContent = i;
        if (parts.kind == LineParts::Kind::Key)
            keys.Insert(static_cast<std::uint32_t>(sections.size() - 1), parts.name, i);
    }

    // A line inserted at position at: every line number from there on grows by one.
    void ShiftFrom(std::uint32_t at) {
        for (Section& section : sections) {
            if (section.header >= at) {
                ++section.header;
                ++section.lastContent;
            }
        }
        keys.ShiftFrom(at);
    }
};

ProfileDocument::ProfileDocument() = default;
ProfileDocument::~ProfileDocument() = default;
ProfileDocument::ProfileDocument(ProfileDocument&& other) noexcept = default;
ProfileDocument& ProfileDocument::operator=(ProfileDocument&& other) noexcept = default;

// A copy shares the text buffers and takes its own index (which holds views
// of them), so either may be written or looked up in without the other.
ProfileDocument::ProfileDocument(const ProfileDocument& other)
    : texts_(other.texts_),
      text_(other.text_),
      split_(other.split_),
      lines_(other.lines_),
      index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr),
      newline_(other.newline_),
      utf8Bom_(other.utf8Bom_),
      iniText_(other.iniText_) {}

ProfileDocument& ProfileDocument::operator=(const ProfileDocument& other) {
    if (this != &other)
        *this = ProfileDocument(other);
    return *this;
}

ProfileDocument ProfileDocument::Parse(std::string_view bytes) {
    return ParseBuffer(std::string(bytes));
}

ProfileDocument ProfileDocument::ParseBuffer(std::string&& bytes) {
    ProfileDocument doc;
    std::size_t start = 0;  // where the text starts in the buffer
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        units.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        bytes = Utf16ToUtf8(units);
    } else if (std::string_view(bytes).starts_with(kUtf8Bom)) {
        start = kUtf8Bom.size();
        doc.utf8Bom_ = true;
    }
    // Line sizes are 32 bits: a file of 4 GiB is cut there (files read are
    // at most kMaxProfileFileBytes).
    if (bytes.size() - start > UINT32_MAX)
        bytes.resize(start + UINT32_MAX);
    // Made changeable (see Keep), though the text in it never changes.
    auto buffer = std::make_shared<std::string>(std::move(bytes));
    doc.text_ = std::string_view(*buffer).substr(start);
    doc.texts_.push_back(std::move(buffer));
    const std::string_view text = doc.text_;
    if (const auto* nl = FindByte(text.data(), '\n', text.size()))
        doc.newline_ = nl != text.data() && nl[-1] == '\r' ? LineEnd::CrLf : LineEnd::Lf;

    doc.index_ = std::make_unique<Index>();
    doc.index_->IndexHeaders(doc);
    // What IsIniText asks of the text: lines other than comments count only
    // in a file without sections.
    bool content = false;
    if (doc.index_->sections.empty()) {
        for (std::uint32_t i = 0; i < doc.End() && !content; i = doc.Next(i)) {
            const char first = FirstNonBlank(doc.TextOf(i));
            content = first != 0 && first != ';' && first != '#';
        }
    }
    const bool nul = FindByte(text.data(), '\0', text.size()) != nullptr;
    doc.iniText_ = !nul && (!doc.index_->sections.empty() || !content) ? 1 : 0;
    return doc;
}

std::uint32_t ProfileDocument::End() const {
    return static_cast<std::uint32_t>(split_ ? lines_.size() : text_.size());
}

std::uint32_t ProfileDocument::Next(std::uint32_t line) const {
    if (split_)
        return line + 1;
    const auto* nl = FindByte(text_.data() + line, '\n', text_.size() - line);
    return static_cast<std::uint32_t>(nl != nullptr ? nl + 1 - text_.data() : text_.size());
}

std::string_view ProfileDocument::TextOf(std::uint32_t line) const {
    if (split_)
        return lines_[line].view();
    const std::string_view rest = text_.substr(line);
    const auto* nl = FindByte(rest.data(), '\n', rest.size());
    if (nl == nullptr)
        return rest;
    std::size_t size = static_cast<std::size_t>(nl - rest.data());
    if (size > 0 && rest[size - 1] == '\r')
        --size;
    return rest.substr(0, size);
}

void ProfileDocument::Split() {
    if (split_)
        return;
    // Exactly as many line records as there are lines.
    const std::string_view text = text_;
    std::size_t lineCount = text.empty() ? 0 : 1;
    for (const char *p = text.data(), *end = p + text.size();
         (p = FindByte(p, '\n', static_cast<std::size_t>(end - p))); ++p) {
        if (p + 1 != end)
            ++lineCount;
    }
    lines_.reserve(lineCount);
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        const auto* nl = FindByte(p, '\n', static_cast<std::size_t>(end - p));
        Line line;
        line.text = p;
        const char* bodyEnd = nl != nullptr ? nl : end;
        if (nl != nullptr) {
            line.end = LineEnd::Lf;
            if (bodyEnd != p && bodyEnd[-1] == '\r') {
                --bodyEnd;
                line.end = LineEnd::CrLf;
            }
        }
        line.size = static_cast<std::uint32_t>(bodyEnd - p);
        lines_.push_back(line);
        p = nl != nullptr ? nl + 1 : end;
    }
    split_ = true;
    text_ = {};
    index_.reset();
}

ProfileDocument ProfileDocument::Load(const std::filesystem::path& path, FileStatus* status) {
    std::string bytes;
    const ReadStatus read = ReadRegularFile(path, kMaxProfileFileBytes, bytes);
    if (status != nullptr) {
        *status = read == ReadStatus::Ok        ? FileStatus::Ok
                  : read == ReadStatus::Missing ? FileStatus::Missing
                                                : FileStatus::Unreadable;
    }
    return read == ReadStatus::Ok ? FromFileBuffer(std::move(bytes), status) : ProfileDocument{};
}

ProfileDocument ProfileDocument::FromFileBytes(std::string_view bytes, FileStatus* status) {
    return FromFileBuffer(std::string(bytes), status);
}

ProfileDocument ProfileDocument::FromFileBuffer(std::string&& bytes, FileStatus* status) {
    ProfileDocument document = ParseBuffer(std::move(bytes));
    const bool ini = document.IsIniText();
    if (status != nullptr)
        *status = ini ? FileStatus::Ok : FileStatus::Unreadable;
    if (!ini)
        return {};
    return document;
}

bool ProfileDocument::IsIniText() const {
    if (iniText_ >= 0)
        return iniText_ == 1;
    bool section = false;
    bool content = false;
    bool nul = false;
    for (std::uint32_t i = 0; i < End(); i = Next(i)) {
        const std::string_view line = TextOf(i);
        nul = nul || line.find('\0') != std::string_view::npos;
        const char first = FirstNonBlank(line);
        section = section || first == '[';
        content = content || (first != 0 && first != '[' && first != ';' && first != '#');
    }
    iniText_ = !nul && (section || !content) ? 1 : 0;
    return iniText_ == 1;
}

ProfileDocument::Index& ProfileDocument::KeyIndex() const {
    if (index_)
        return *index_;
    index_ = std::make_unique<Index>();
    index_->IndexHeaders(*this);
    return *index_;
}

bool ProfileDocument::HasSection(std::string_view section) const {
    return KeyIndex().sectionNames.Find(0, Trim(section)) != NameTable::kNone;
}

std::optional<std::string_view> ProfileDocument::FindValue(std::string_view section,
                                                           std::string_view key) const {
    Index& index = KeyIndex();
    const std::uint32_t s = index.sectionNames.Find(0, Trim(section));
    if (s == NameTable::kNone)
        return std::nullopt;
    index.IndexKeys(s, *this);
    const std::uint32_t line = index.keys.Find(s, Trim(key));
    if (line == NameTable::kNone)
        return std::nullopt;
    std::string_view v = ClassifyLine(TextOf(line)).value;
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
    return std::string(ReadView(section, key, bufferChars));
}

std::string_view ProfileDocument::ReadView(std::string_view section, std::string_view key,
                                           std::size_t bufferChars) const {
    if (bufferChars == 0)
        return {};
    const auto value = FindValue(section, key);
    if (!value)
        return {};
    return CutToUtf16UnitsView(*value, bufferChars - 1);
}

const char* ProfileDocument::Keep(std::string text) {
    // Written lines go after the last buffer's text while this document
    // alone holds it and it has room (so nothing in it moves), else into a
    // new buffer: several lines to a buffer. Every buffer is made as a
    // changeable string, so adding to it is allowed.
    constexpr std::size_t kChunk = 4096;
    std::string* chunk = nullptr;
    if (!texts_.empty() && texts_.back().use_count() == 1) {
        chunk = const_cast<std::string*>(texts_.back().get());
        if (chunk->capacity() - chunk->size() < text.size())
            chunk = nullptr;
    }
    if (chunk == nullptr) {
        auto made = std::make_shared<std::string>();
        made->reserve(std::max(kChunk, text.size()));
        chunk = made.get();
        texts_.push_back(std::move(made));
    }
    const std::size_t at = chunk->size();
    chunk->append(text);
    return chunk->data() + at;
}

void ProfileDocument::AppendLine(std::string text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    lines_.push_back({Keep(std::move(text)), size, newline_});
    if (index_)
        index_->AddAtEnd(lines_.back().view(), static_cast<std::uint32_t>(lines_.size() - 1));
}

void ProfileDocument::Write(std::string_view section, std::string_view key,
                            std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    iniText_ = -1;
    Split();
    // The index is kept up to date through the write, so a run of writes
    // costs a lookup each rather than a pass over the file each.
    Index& index = KeyIndex();
    const auto join = [](std::string_view name, std::string_view v) {
        std::string line;
        line.reserve(name.size() + 1 + v.size());
        line.append(name).append("=").append(v);
        return line;
    };

    const std::uint32_t s = index.sectionNames.Find(0, section);
    if (s == NameTable::kNone) {
        // A new section at the end of the file.
        if (!lines_.empty() && lines_.back().end == LineEnd::None)
            lines_.back().end = newline_;
        AppendLine("[" + std::string(section) + "]");
        AppendLine(join(key, value));
        return;
    }
    index.IndexKeys(s, *this);
    if (const std::uint32_t line = index.keys.Find(s, key); line != NameTable::kNone) {
        // The key keeps its line and the file's spelling of its name.
        Line& existing = lines_[line];
        std::string text = join(ClassifyLine(existing.view()).name, value);
        existing.size = static_cast<std::uint32_t>(text.size());
        existing.text = Keep(std::move(text));
        return;
    }

    // A new key goes right after the section's last non-blank line.
    const std::uint32_t last = index.sections[s].lastContent;
    const std::uint32_t at = last + 1;
    if (lines_[last].end == LineEnd::None)
        lines_[last].end = newline_;
    std::string text = join(key, value);
    const auto size = static_cast<std::uint32_t>(text.size());
    lines_.insert(lines_.begin() + at, Line{Keep(std::move(text)), size, newline_});
    const LineParts added = ClassifyLine(lines_[at].view());
    if (added.kind == LineParts::Kind::Header) {
        // A key that reads as a header starts a section of its own.
        index_.reset();
        return;
    }
    index.ShiftFrom(at);
    index.sections[s].lastContent = at;
    index.keys.Insert(s, added.name, at);
}

std::string ProfileDocument::Serialize() const {
    if (!split_) {
        std::string out;
        out.reserve((utf8Bom_ ? kUtf8Bom.size() : 0) + text_.size());
        if (utf8Bom_)
            out = kUtf8Bom;
        out += text_;
        return out;
    }
    std::size_t size = utf8Bom_ ? kUtf8Bom.size() : 0;
    for (const Line& line : lines_)
        size += line.size + 2;
    std::string out;
    out.reserve(size);
    if (utf8Bom_)
        out = kUtf8Bom;
    for (const Line& line : lines_) {
        out += line.view();
        if (line.end == LineEnd::CrLf)
            out += "\r\n";
        else if (line.end == LineEnd::Lf)
            out += '\n';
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

bool UpdateProfileFile(const std::filesystem::path& path,
                       const std::function<void(ProfileDocument&)>& edit) {
    static std::mutex updating;
    std::lock_guard lock(updating);
    FileStatus status = FileStatus::Ok;
    ProfileDocument doc = ProfileDocument::Load(path, &status);
    // Never replace a file that exists but could not be read: that would lose it.
    if (status == FileStatus::Unreadable)
        return false;
    edit(doc);
    return doc.Save(path);
}

bool WriteProfileString(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value) {
    return UpdateProfileFile(path, [&](ProfileDocument& doc) { doc.Write(section, key, value); });
}

}  // namespace pelorix
