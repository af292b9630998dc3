// Arbitrary bytes as the four layout files of a language, loaded the way the
// window does, from memory: the loader must read them within bounds, report
// problems through its reporter only (a file that is no INI text as missing,
// the first such file and no other, after which it reads no further file), and
// load the same files the same way twice.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/language.h"
#include "config/private_profile.h"
#include "skin/skin_layout.h"

#include "fuzz/fuzz_support.h"

using pelorix::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelorix;
    constexpr std::string_view kSkins = "skins";
    constexpr std::array<LayoutFile, 4> kFiles = {LayoutFile::Main, LayoutFile::Color,
                                                  LayoutFile::Advanced, LayoutFile::Warning};
    // The input is cut into the four files at each 0xFF byte.
    std::array<std::string_view, 4> parts;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (std::string_view& part : parts) {
        const std::size_t cut = rest.find('\xFF');
        part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    // What each round handed to the loader: the files in the order asked
    // for, and whether each was INI text.
    std::vector<std::pair<std::size_t, bool>> served;
    const LayoutSource source = [&](const std::string& path, FileStatus* status) {
        for (std::size_t i = 0; i < kFiles.size(); ++i) {
            if (path == LayoutFilePath(kSkins, Language::English, kFiles[i])) {
                ProfileDocument document = ProfileDocument::FromFileBytes(parts[i], status);
                served.emplace_back(i, *status == FileStatus::Ok);
                return document;
            }
        }
        Check(false);  // a file of another language, or no layout file
        return ProfileDocument{};
    };
    int problems[2] = {0, 0};
    SkinLayout layouts[2];
    for (int round = 0; round < 2; ++round) {
        served.clear();
        std::string missing;
        LayoutReporter reporter;
        reporter.onFileMissing = [&](const std::string& path) {
            Check(missing.empty());
            missing = path;
        };
        reporter.onBadValue = [&](const std::string&, std::string_view, int) { ++problems[round]; };
        const bool loaded =
            LoadSkinLayout(kSkins, Language::English, layouts[round], reporter, source);
        // Each file once, in order, up to the first that is no INI text: that
        // one is reported missing and loading ends; without one all four load.
        Check(!served.empty());
        for (std::size_t i = 0; i < served.size(); ++i) {
            Check(served[i].first == i);
            Check(served[i].second == (i + 1 < served.size() || loaded));
        }
        Check(loaded == (served.size() == kFiles.size() && served.back().second));
        Check(missing ==
              (loaded ? "" : LayoutFilePath(kSkins, Language::English, kFiles[served.size() - 1])));
    }
    Check(problems[0] == problems[1]);
    return 0;
}
