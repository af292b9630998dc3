/*
 * Turns drawing steps into lines of text and back. Writing appends one line per step to a single
 * string; reading cuts the text at line ends, each line at tabs and the number fields at blanks,
 * and checks the pieces before a step is returned. Escaping the names and texts keeps those cuts
 * reliable, since a tab or line end inside them never looks like a separator. A malformed piece
 * travels up as an empty optional, so the caller gets the whole list or nothing.
 */
#include "skin/step_list_text.h"

#include <charconv>
#include <cstdint>

namespace pelorix {

namespace {

// The backslash has to be escaped as well: a name holding a backslash followed by t would
// otherwise be read back as a tab.
void AppendEscaped(std::string& out, std::string_view field) {
    for (const char c : field) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
}

std::optional<std::string> Unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // Moves on to the character after the backslash. A field that ends in a lone backslash has
        // none, and is rejected before field[i] could read past the end.
        if (++i == field.size())
            return std::nullopt;
        switch (field[i]) {
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

// Empty parts are kept, so n separators give n + 1 parts and an empty line gives one empty part.
// The parts are views into the characters of line and must not outlive them.
std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(separator, start);
        parts.push_back(line.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// count decimal integers separated by single blanks.
std::optional<std::vector<std::int32_t>> Numbers(std::string_view field, std::size_t count) {
    // Two blanks in a row make an empty word: "1  2" splits into three words and fails a count of
    // 2.
    const std::vector<std::string_view> words = Split(field, ' ');
    if (words.size() != count)
        return std::nullopt;
    std::vector<std::int32_t> values;
    for (const std::string_view word : words) {
        std::int32_t value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        // from_chars stops at the first character that is no digit, so "12x" yields 12 with end
        // before the x; comparing end rejects it. A number beyond 32 bits comes back as an error.
        if (error != std::errc() || end != word.data() + word.size() || word.empty())
            return std::nullopt;
        values.push_back(value);
    }
    return values;
}

std::optional<DrawStep> ParseStep(std::string_view line) {
    const std::vector<std::string_view> fields = Split(line, '\t');
    DrawStep step;
    // The field count is tested before any field is indexed, so a short line falls through to the
    // final nullopt.
    if (fields.size() == 4 && fields[0] == "copy") {
        const auto name = Unescaped(fields[1]);
        const auto source = Numbers(fields[2], 4);
        const auto target = Numbers(fields[3], 2);
        if (!name || !source || !target)
            return std::nullopt;
        step.kind = DrawStepKind::Copy;
        step.picture = *name;
        step.source = {(*source)[0], (*source)[1], (*source)[2], (*source)[3]};
        step.target = {(*target)[0], (*target)[1]};
        return step;
    }
    if (fields.size() == 5 && fields[0] == "text") {
        const auto colour = Numbers(fields[1], 3);
        const auto region = Numbers(fields[3], 4);
        const auto text = Unescaped(fields[4]);
        if (!colour || !region || !text || (fields[2] != "left" && fields[2] != "centre"))
            return std::nullopt;
        // Checked before the casts to eight bits, where 256 would silently become 0.
        for (const std::int32_t c : *colour) {
            if (c < 0 || c > 255)
                return std::nullopt;
        }
        step.kind = DrawStepKind::Text;
        step.colour = {static_cast<std::uint8_t>((*colour)[0]),
                       static_cast<std::uint8_t>((*colour)[1]),
                       static_cast<std::uint8_t>((*colour)[2])};
        step.leftAligned = fields[2] == "left";
        step.region = {(*region)[0], (*region)[1], (*region)[2], (*region)[3]};
        step.text = *text;
        return step;
    }
    return std::nullopt;
}

}  // namespace

std::string FormatSteps(const std::vector<DrawStep>& steps) {
    std::string out;
    for (const DrawStep& step : steps) {
        if (step.kind == DrawStepKind::Copy) {
            out += "copy\t";
            AppendEscaped(out, step.picture);
            out += '\t' + std::to_string(step.source.x) + ' ' + std::to_string(step.source.y) +
                   ' ' + std::to_string(step.source.width) + ' ' +
                   std::to_string(step.source.height) + '\t' + std::to_string(step.target.x) + ' ' +
                   std::to_string(step.target.y) + '\n';
            continue;
        }
        out += "text\t" + std::to_string(step.colour.red) + ' ' +
               std::to_string(step.colour.green) + ' ' + std::to_string(step.colour.blue) +
               (step.leftAligned ? "\tleft\t" : "\tcentre\t") + std::to_string(step.region.x) +
               ' ' + std::to_string(step.region.y) + ' ' + std::to_string(step.region.width) + ' ' +
               std::to_string(step.region.height) + '\t';
        AppendEscaped(out, step.text);
        out += '\n';
    }
    return out;
}

std::optional<std::vector<DrawStep>> ParseSteps(std::string_view text) {
    std::vector<DrawStep> steps;
    for (std::string_view line : Split(text, '\n')) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // FormatSteps ends its lines with a line end, so the split leaves an empty piece after the
        // last one; it is no step and no error.
        if (line.empty())
            continue;
        auto step = ParseStep(line);
        if (!step)
            return std::nullopt;
        steps.push_back(std::move(*step));
    }
    return steps;
}

}  // namespace pelorix
