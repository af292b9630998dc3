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
#include <system_error>

#include "config/language.h"
#include "skin/skin_layout.h"

#include "fuzz/fuzz_support.h"

using pelorix::fuzz::Check;
using pelorix::fuzz::ScratchFolder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is cut into the four files at each 0xFF byte.
    const char* const names[] = {"skin_main_en.ini", "skin_color_en.ini", "skin_advance_en.ini",
                                 "LBWarning_en.ini"};
    const ScratchFolder scratch("layout");
    std::filesystem::create_directories(scratch.path() / "INI_EN");
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (const char* name : names) {
        const std::size_t cut = rest.find('\xFF');
        const std::string_view part = rest.substr(0, cut);
        std::ofstream out(scratch.path() / "INI_EN" / name, std::ios::binary | std::ios::trunc);
        out.write(part.data(), static_cast<std::streamsize>(part.size()));
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    int problems[2] = {0, 0};
    pelorix::SkinLayout layouts[2];
    for (int round = 0; round < 2; ++round) {
        pelorix::LayoutReporter reporter;
        reporter.onFileMissing = [&](const std::string&) { Check(false); };
        reporter.onBadValue = [&](const std::string&, std::string_view, int) { ++problems[round]; };
        Check(pelorix::LoadSkinLayout(scratch.path().string(), pelorix::Language::English,
                                      layouts[round], reporter));
    }
    Check(problems[0] == problems[1]);
    return 0;
}
