// The names of the temporary files of a replacement, the same on every system.
#include <random>
#include <string>

#include "platform/atomic_file.h"

namespace pelorix {

namespace {

// Making and recognising names both rely on this length and the character set below; after a
// change to either, RemoveStaleTempFiles would pass over leftovers named the old way.
constexpr std::size_t kTempSuffixLength = 6;
constexpr std::string_view kTempSuffixChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string RandomSuffix() {
    // One generator per thread, seeded on its first use, so concurrent callers need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kTempSuffixChars.size() - 1);
    std::string suffix(kTempSuffixLength, ' ');
    for (char& c : suffix)
        c = kTempSuffixChars[pick(generator)];
    return suffix;
}

}  // namespace

std::string ReplacementTempName(std::string_view targetName) {
    return "." + std::string(targetName) + "." + RandomSuffix();
}

bool IsReplacementTempName(std::string_view candidate, std::string_view targetName) {
    // The length test comes first so the indexing after it stays in range: for "a.txt" a candidate
    // must have 5 + 2 + 6 = 13 characters.
    if (targetName.empty() || candidate.size() != targetName.size() + 2 + kTempSuffixLength ||
        candidate.front() != '.' || candidate.substr(1, targetName.size()) != targetName ||
        candidate[1 + targetName.size()] != '.') {
        return false;
    }
    for (const char c : candidate.substr(2 + targetName.size())) {
        if (kTempSuffixChars.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

}  // namespace pelorix
