// Large files, loaded the way users load them, against `cat` of the same file:
// a 3.4 MB config.ini read by `pelorixctl profile` and a 3.9 MB macro file
// read by `pelorixctl macros` (whole processes), and the same files through
// the library's load (LoadProfile with the language and current profile,
// LoadMacroFile) against a plain read of the file into memory. A reader that
// scanned the file per key, or read it more than once, shows here as a ratio
// far above 1.
//
// Usage: file_load_bench [ROUNDS] [RUNS_PER_ROUND]

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "bench/bench_stats.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "macros/macro_file.h"
#include "platform/atomic_file.h"

extern char** environ;

using namespace pelorix;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One run's wall time and CPU time (user and system), in ms; wall -1 when it failed.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

double Milliseconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

double ThreadCpuMilliseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One run of a program, its output thrown away.
Timing TimeProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {-1, 0};
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
    }
    const double ms = MillisecondsSince(start);
    const double cpu = Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1, cpu};
}

Timing TimeCall(const std::function<void()>& call) {
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuMilliseconds();
    call();
    return {MillisecondsSince(start), ThreadCpuMilliseconds() - cpuStart};
}

// config.ini grown to about targetBytes: archived copies of the profiles
// (sections of the same keys, with a comment each) and then the shipped
// settings, so the sections the load asks for come last.
void WriteLargeSettings(const fs::path& file, std::size_t targetBytes) {
    std::string shipped;
    ReadRegularFile(PELORIX_SHIPPED_SETTINGS, kMaxProfileFileBytes, shipped);
    MouseConfig config;
    LoadProfile(ProfileDocument::Parse(shipped), 1, false, Language::English, config);
    std::string text;
    text.reserve(targetBytes + shipped.size());
    for (int n = 0; text.size() + shipped.size() < targetBytes; ++n) {
        text += "; profile kept from an earlier setup\n[Archive" + std::to_string(n) + "]\n";
        for (const auto& [key, value] : ProfileKeyValues(config))
            text += key + "=" + value + "\n";
        text += "\n";
    }
    text += shipped;
    std::ofstream(file, std::ios::binary) << text;
}

// A macro file of about targetBytes: twelve macros of 255 events, and keys
// left from longer tables before them, macroNum last.
void WriteLargeMacros(const fs::path& file, std::size_t targetBytes) {
    MacroSlot slot;
    slot.SetName("bench");
    slot.eventCount = static_cast<std::uint8_t>(kMaxEvents);
    for (std::size_t e = 0; e < static_cast<std::size_t>(kMaxEvents); ++e)
        slot.events[e] = MacroEvent{static_cast<std::uint8_t>(0x41 + e % 26),
                                    static_cast<std::uint8_t>(e % 2), 20};
    const std::string value = EncodeMacroValue(slot);
    const std::size_t keys = targetBytes / (value.size() + 6);
    std::string text = "[Macros]\n";
    text.reserve(targetBytes + value.size());
    for (std::size_t k = keys; k-- > 0;)
        text += std::to_string(k) + "=" + value + "\n";
    text += "macroNum=12\n";
    std::ofstream(file, std::ios::binary) << text;
}

// Rounds of runs of both, the order swapped every run; each round's
// medians go to the figures.
void Compare(const std::string& name, int rounds, int runs, const std::function<Timing()>& measured,
             const std::function<Timing()>& reference) {
    std::vector<double> mWall, rWall, mCpu, rCpu;
    bool failed = false;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> mw, rw, mc, rc;
        for (int i = 0; i < runs; ++i) {
            for (int k = 0; k < 2; ++k) {
                const bool first = (k == 0) == ((round + i) % 2 == 0);
                const Timing t = first ? measured() : reference();
                failed = failed || t.wall < 0;
                (first ? mw : rw).push_back(t.wall);
                (first ? mc : rc).push_back(t.cpu);
            }
        }
        mWall.push_back(bench::Median(mw));
        rWall.push_back(bench::Median(rw));
        mCpu.push_back(bench::Median(mc));
        rCpu.push_back(bench::Median(rc));
    }
    if (failed)
        std::printf("  %-28s a run failed\n", name.c_str());
    bench::PrintRatio((name + ", wall").c_str(), mWall, rWall, "ms");
    bench::PrintRatio((name + ", CPU").c_str(), mCpu, rCpu, "ms");
}

}  // namespace

int main(int argc, char** argv) {
    // Every load and plain read gets fresh pages, as a program's one read of
    // its settings at its start does. Otherwise glibc's moving mmap threshold
    // keeps a buffer's pages for the next call, or trims them, by how much
    // the calls before it allocated: the reference's cost would then depend
    // on what the measured load left behind.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    const std::string ctl = (build / "pelorixctl").string();
    char templ[] = "/tmp/pelorix-files-XXXXXX";
    const fs::path dir = ::mkdtemp(templ);
    const fs::path settings = dir / "config.ini";
    const fs::path macros = dir / "Macro_EN.dat";
    WriteLargeSettings(settings, 3400 * 1000);
    WriteLargeMacros(macros, 3900 * 1000);

    // Both loads must find what they were given, or the figures mean nothing.
    MouseConfig config;
    LoadProfile(settings, 1, false, Language::English, config);
    MacroTable table;
    LoadMacroFile(macros, table);
    if (ReadCurrentProfile(settings) != 1 || config.fireTime == 0 || table.macroCount != 12 ||
        table.slots[11].eventCount != kMaxEvents) {
        std::cerr << "file_load_bench: the large files did not load as written\n";
        return 1;
    }

    std::printf(
        "Large files, %d rounds of %d runs (median per round), against cat / a plain read\n",
        rounds, runs);
    std::printf("  config.ini %.2f MB, macro file %.2f MB\n",
                static_cast<double>(fs::file_size(settings)) / 1e6,
                static_cast<double>(fs::file_size(macros)) / 1e6);
    const auto cat = [](const fs::path& file) {
        return [file] { return TimeProcess({"/bin/cat", file.string()}); };
    };
    Compare(
        "pelorixctl profile", rounds, runs,
        [&] {
            return TimeProcess({ctl, "profile", "--settings", settings.string(), "--profile", "1"});
        },
        cat(settings));
    Compare(
        "pelorixctl macros", rounds, runs,
        [&] {
            return TimeProcess({ctl, "macros", "--file", macros.string()});
        },
        cat(macros));

    const auto plainRead = [](const fs::path& file) {
        return [file] {
            return TimeCall([&] {
                std::string bytes;
                ReadRegularFile(file, kMaxProfileFileBytes, bytes);
            });
        };
    };
    Compare(
        "settings load (library)", rounds, runs,
        [&] {
            return TimeCall([&] {
                // What a driver's start does with config.ini: one read.
                const ProfileDocument doc = ProfileDocument::Load(settings);
                MouseConfig c;
                LoadProfile(doc, ReadCurrentProfile(doc), false,
                            LanguageFromSetting(ReadLanguageSetting(doc)), c);
            });
        },
        plainRead(settings));
    Compare(
        "macro file load (library)", rounds, runs,
        [&] {
            return TimeCall([&] {
                MacroTable t;
                LoadMacroFile(macros, t);
            });
        },
        plainRead(macros));
    fs::remove_all(dir);
    return 0;
}
