#pragma once
// Helpers shared by the fuzzers.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace pelorix::fuzz {

// A property that must hold for every input: a crash libFuzzer reports.
inline void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// A folder of its own for one input, removed again after it (libFuzzer ends
// without running exit handlers). In memory where there is such a folder:
// the loaders sync what they write.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& name) {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        path_ = base / ("pelorix-" + name + "-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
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

}  // namespace pelorix::fuzz
