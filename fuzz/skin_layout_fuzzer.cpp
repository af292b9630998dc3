// Arbitrary bytes as the four layout files of a language, loaded the way the
// window does: the loader must read them within bounds, report problems
// through its reporter only, and load the same files the same way twice.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "config/language.h"
#include "skin/skin_layout.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

const std::filesystem::path& Scratch() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("pelorix-layout-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d / "INI_EN");
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is cut into the four files at each 0xFF byte.
    const char* const names[] = {"skin_main_en.ini", "skin_color_en.ini", "skin_advance_en.ini",
                                 "LBWarning_en.ini"};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (const char* name : names) {
        const std::size_t cut = rest.find('\xFF');
        const std::string_view part = rest.substr(0, cut);
        std::ofstream out(Scratch() / "INI_EN" / name, std::ios::binary | std::ios::trunc);
        out.write(part.data(), static_cast<std::streamsize>(part.size()));
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    int problems[2] = {0, 0};
    pelorix::SkinLayout layouts[2];
    for (int round = 0; round < 2; ++round) {
        pelorix::LayoutReporter reporter;
        reporter.onFileMissing = [&](const std::string&) { Check(false); };
        reporter.onBadValue = [&](const std::string&, std::string_view, int) { ++problems[round]; };
        Check(pelorix::LoadSkinLayout(Scratch().string(), pelorix::Language::English,
                                      layouts[round], reporter));
    }
    Check(problems[0] == problems[1]);
    return 0;
}
