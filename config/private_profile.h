#pragma once
// INI ("private profile") files, read and written the way the Windows profile
// functions do, so files made by either side stay interchangeable:
//  - section and key names match without regard to ASCII case;
//  - a written key keeps its line, a new key goes after the last key of its
//    section, a new section goes to the end of the file;
//  - every other line is kept byte for byte;
//  - reads are cut to the caller's buffer size (n - 1 UTF-16 units);
//  - a missing file, section or key reads as empty text.
// Unlike the Windows functions every save replaces the file atomically, so a
// crash or a full disk never leaves a half-written file behind.
// Files may be UTF-8 (with or without a byte-order mark) or UTF-16LE with a
// byte-order mark, with LF or CRLF line ends; saves write UTF-8 (keeping a
// UTF-8 byte-order mark the file had).
//
// Written here rather than taken from a library: the INI libraries packaged
// for Debian either only read (inih) or rewrite the whole file in their own
// layout (SimpleIni), and neither keeps untouched lines verbatim.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorix {

// A buffer size that never cuts a value (macro values are 3192 digits long).
inline constexpr std::size_t kWholeValue = static_cast<std::size_t>(-1);

// Far above any real settings, macro or layout file (a full macro file is
// about 40 KB); a larger file is taken for a mistake and not read.
inline constexpr std::size_t kMaxProfileFileBytes = std::size_t{4} << 20;

// Unreadable: no permission, not a regular file (a folder, a FIFO, a device),
// larger than kMaxProfileFileBytes, or not INI text (see IsIniText). Such a
// file is never written over: no save adds a section or a key to it.
enum class FileStatus { Ok, Missing, Unreadable };

class ProfileDocument {
  public:
    ProfileDocument();
    ~ProfileDocument();
    ProfileDocument(const ProfileDocument& other);
    ProfileDocument(ProfileDocument&& other) noexcept;
    ProfileDocument& operator=(const ProfileDocument& other);
    ProfileDocument& operator=(ProfileDocument&& other) noexcept;

    // Parses text (UTF-8 or UTF-16LE with BOM). Never fails: INI parsing is lenient.
    static ProfileDocument Parse(std::string_view bytes);
    // The same, keeping the bytes as the document's text instead of a copy of them.
    static ProfileDocument ParseBuffer(std::string&& bytes);
    // Reads the file at path; a missing or unreadable file gives an empty document
    // and the reason in *status (when given).
    static ProfileDocument Load(const std::filesystem::path& path, FileStatus* status = nullptr);
    // What Load makes of a file's bytes: the document, or an empty one and
    // Unreadable in *status when they are not INI text.
    static ProfileDocument FromFileBytes(std::string_view bytes, FileStatus* status = nullptr);
    static ProfileDocument FromFileBuffer(std::string&& bytes, FileStatus* status = nullptr);

    // Whether the text is INI text at all: no NUL characters (binary data, or
    // UTF-16 without a byte-order mark, has them) and, unless it is blank or
    // comments only, at least one section header. A file that is not INI text
    // loads as Unreadable, so nothing is ever appended to it.
    bool IsIniText() const;
    // Whether the document has a section of that name (a header, keys or not).
    bool HasSection(std::string_view section) const;

    // The value of key in section, blanks around it removed, or nothing when
    // the section or key is missing. The first matching section and key win.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    // Like Find, cut to bufferChars - 1 UTF-16 units; missing reads as "".
    std::string Read(std::string_view section, std::string_view key, std::size_t bufferChars) const;
    // Read without the copy: a view of the document's text, valid until the
    // document is written to or goes.
    std::string_view ReadView(std::string_view section, std::string_view key,
                              std::size_t bufferChars) const;

    void Write(std::string_view section, std::string_view key, std::string_view value);

    // The document as UTF-8 text, untouched lines as they were read.
    std::string Serialize() const;
    // Replaces the file atomically; false (and the old file intact) on failure.
    bool Save(const std::filesystem::path& path) const;

  private:
    // The text stays in the buffer it was read into. Until the first write the
    // document is that text alone, a line named by the offset where it
    // starts, so a load costs the file's size and a record per section, with
    // no work per line. The first write splits it into line records: a line
    // is then a view of its buffer, and a line written later a view of a
    // buffer of its own. Buffers never change once made and copies of the
    // document share them.
    enum class LineEnd : unsigned char { None, Lf, CrLf };
    struct Line {
        const char* text = nullptr;  // without its line end
        std::uint32_t size = 0;
        LineEnd end = LineEnd::None;  // None only for a last line without one
        std::string_view view() const { return {text, size}; }
    };
    std::vector<std::shared_ptr<const std::string>> texts_;
    std::string_view text_;  // the text as read, while lines_ is not made
    bool split_ = false;     // lines_ holds the document
    std::vector<Line> lines_;
    // A line's number: its offset in text_ before the split, its place in
    // lines_ after it. End() is one past the last line.
    std::uint32_t End() const;
    std::uint32_t Next(std::uint32_t line) const;
    std::string_view TextOf(std::uint32_t line) const;
    // Makes the line records (and drops the index, which named lines by offset).
    void Split();
    // Where Find and Write look sections and keys up: the sections are indexed
    // by the parse, each section's keys at the first lookup in it (so a
    // document is not for use by two threads at once); writes keep it up to date.
    struct Index;
    mutable std::unique_ptr<Index> index_;
    Index& KeyIndex() const;
    // Find's value as a view into the line that holds it.
    std::optional<std::string_view> FindValue(std::string_view section, std::string_view key) const;
    // Adds a line at the end of the file, its text in a buffer of its own.
    void AppendLine(std::string text);
    const char* Keep(std::string text);
    LineEnd newline_ = LineEnd::Lf;
    // A UTF-8 file's byte-order mark is kept, so the rest reads the same after a save.
    bool utf8Bom_ = false;
    // IsIniText's answer, found by the parse; unknown (-1) after a write.
    mutable signed char iniText_ = 1;
};

// Reads the file, lets edit change it and writes it back, while no other update
// of a settings file in this process runs: the driver's threads (a DPI step's
// save, an upload, a rule change, the language) each rewrite the whole file,
// and two at once would lose one's change. False when the file exists but
// cannot be read (it is left alone) or cannot be written.
bool UpdateProfileFile(const std::filesystem::path& path,
                       const std::function<void(ProfileDocument&)>& edit);

// One-key helpers with the Windows call shapes; each reads or rewrites the whole file.
std::string ReadProfileString(const std::filesystem::path& path, std::string_view section,
                              std::string_view key, std::size_t bufferChars);
bool WriteProfileString(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value);

// Decimal text to integer as the profile readers convert values: leading blanks
// skipped, an optional sign, digits up to the first other character; no digits
// give 0. Values beyond the 32-bit range saturate instead of overflowing.
int ParseDecimal(std::string_view text);

// Cuts UTF-8 text to at most maxUnits UTF-16 code units, never inside a character.
std::string CutToUtf16Units(std::string_view text, std::size_t maxUnits);
// The same as a view of text.
std::string_view CutToUtf16UnitsView(std::string_view text, std::size_t maxUnits);

}  // namespace pelorix
