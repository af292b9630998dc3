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

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// A folder of its own for one input, removed again after it (libFuzzer ends
// without running exit handlers). In memory where there is such a folder:
// the loaders sync what they write.
class ScratchFolder {
  public:
    ScratchFolder() {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        path_ = base / ("pelorix-layout-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_ / "INI_EN");
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is cut into the four files at each 0xFF byte.
    const char* const names[] = {"skin_main_en.ini", "skin_color_en.ini", "skin_advance_en.ini",
                                 "LBWarning_en.ini"};
    const ScratchFolder scratch;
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
