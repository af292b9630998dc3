// Press -> injected key through real processes: the virtual mouse on its
// socket, a Pelorix driver with the log injector, the log file; against a
// one-thread C driver (bench/reference_driver.c) sleeping in a blocking read
// of the same socket and writing the same lines with the same pauses. The
// Pelorix drivers are `pelorixctl run` and the window (`pelorix`, started
// hidden, installed as users have it, on the display or, without one, on Qt's
// offscreen platform).
//
// Three functions, each a different road through the driver: volume mute
// (slot 3, finished at once), Ctrl+C (slot 4: the presses, 20 ms, the
// releases) and a macro (slot 5: A down, 5 ms, A up). Each round presses them
// in a shuffled order, PRESSES times each, at random gaps, and times the
// command to the mouse -> the function's first log line (inotify) and ->
// its last. The three drivers take turns, each round in another order; the
// mouse's own hop is in all of them. The rounds run on a quiet machine and again while busy
// processes, one per processor, keep every core busy.
//
//   press_bench [ROUNDS] [PRESSES] [quiet|loaded|both]

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "bench/bench_stats.h"
#include "bench/log_watch.h"
#include "child_process.h"
#include "macros/macro_file.h"

using namespace pelorix;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Function {
    const char* name;
    int deviceButton;          // what the virtual mouse presses
    const char* profileKey;    // the slot's key in the settings
    const char* functionCode;  // ... and its value
    std::string lines;         // what the log holds once the function is done
};

const std::array<Function, 3> kFunctions = {{
    {"mute", 3, "K3=", "26", "key 173 down\nkey 173 up\n"},
    {"Ctrl+C", 5, "K4=", "31", "key 17 down\nkey 67 down\nkey 67 up\nkey 17 up\n"},
    {"macro", 4, "K5=", "41", "key 65 down\nkey 65 up\n"},
}};

// The shipped settings with the functions above in profile 1, and macro 0 beside them.
void WriteSettings(const fs::path& from, const fs::path& folder) {
    std::ifstream in(from);
    std::ostringstream out;
    std::string line;
    bool inProfile = false;
    while (std::getline(in, line)) {
        if (line.starts_with("["))
            inProfile = line == "[Config1]";
        for (const Function& f : kFunctions) {
            if (inProfile && line.starts_with(f.profileKey))
                line = std::string(f.profileKey) + f.functionCode;
        }
        if (inProfile && line.starts_with("MACRO_MODE2="))
            line = "MACRO_MODE2=0";
        out << line << '\n';
    }
    std::ofstream(folder / "config.ini") << out.str();
    MacroTable macros;
    macros.macroCount = 1;
    MacroSlot& a = macros.slots[0];
    a.SetName("A");
    a.repeatCount = 1;
    a.eventCount = 2;
    a.events[0] = MacroEvent{'A', kActionPress, 5};
    a.events[1] = MacroEvent{'A', kActionRelease, 0};
    for (const char* name : {"Macro_EN.dat", "Macro_CN.dat"}) {
        if (!SaveMacroFile(folder / name, macros)) {
            std::cerr << "press_bench: cannot write " << (folder / name) << "\n";
            std::exit(1);
        }
    }
}

// Reads what the mouse printed (the feature reports of an upload), so that
// its output pipe never fills.
void DrainMouse(test::ChildProcess& mouse) {
    mouse.WaitForLine([](const std::string&) { return false; }, 20ms);
}

std::uintmax_t SizeOf(const fs::path& file) {
    struct stat s {};
    return ::stat(file.c_str(), &s) == 0 ? static_cast<std::uintmax_t>(s.st_size) : 0;
}

// One round's samples, per function: press -> first line, press -> last line.
struct RoundSamples {
    std::array<std::vector<double>, kFunctions.size()> first;
    std::array<std::vector<double>, kFunctions.size()> last;
};

RoundSamples Presses(int presses, test::ChildProcess& mouse, const fs::path& logFile,
                     bench::LogWatch& log, std::mt19937& rng) {
    std::vector<std::size_t> order;
    for (std::size_t f = 0; f < kFunctions.size(); ++f)
        order.insert(order.end(), static_cast<std::size_t>(presses), f);
    std::shuffle(order.begin(), order.end(), rng);
    std::uniform_int_distribution<int> gapUs(8000, 15000);
    RoundSamples samples;
    for (const std::size_t f : order) {
        const Function& function = kFunctions[f];
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(rng)));
        log.Drain();
        const std::uintmax_t done = SizeOf(logFile) + function.lines.size();
        const auto sent = bench::TimeSource::now();
        mouse.WriteLine("press " + std::to_string(function.deviceButton));
        auto written = log.NextWrite(2000ms);
        if (!written) {
            std::cerr << "press_bench: no log line for a press of " << function.name << "\n";
            std::exit(1);
        }
        samples.first[f].push_back(bench::MicrosecondsBetween(sent, *written));
        while (SizeOf(logFile) < done) {
            written = log.NextWrite(2000ms);
            if (!written) {
                std::cerr << "press_bench: " << function.name << " did not finish\n";
                std::exit(1);
            }
        }
        samples.last[f].push_back(bench::MicrosecondsBetween(sent, *written));
        mouse.WriteLine("release");
    }
    DrainMouse(mouse);
    return samples;
}

struct DesignFigures {
    std::array<bench::RoundPercentiles, kFunctions.size()> first;
    std::array<bench::RoundPercentiles, kFunctions.size()> last;
    void Add(const RoundSamples& round) {
        for (std::size_t f = 0; f < kFunctions.size(); ++f) {
            first[f].Add(round.first[f]);
            last[f].Add(round.last[f]);
        }
    }
};

// Processes that keep every processor busy until they are ended.
class BusyLoad {
  public:
    BusyLoad() {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (;;)
                    asm volatile("" ::: "memory");
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~BusyLoad() {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;
    std::size_t size() const { return pids_.size(); }

  private:
    std::vector<pid_t> pids_;
};

// The window installed as users have it: bin/pelorix, its data in
// share/pelorix, a home whose user folder holds the bench's settings and macros.
struct WindowSetup {
    std::vector<std::string> command;
    std::vector<std::string> env;
};

WindowSetup MakeWindowSetup(const fs::path& build, const fs::path& dir, const fs::path& settingsDir,
                            const fs::path& socket, const fs::path& logFile) {
    const fs::path root = dir / "window";
    fs::create_directories(root / "bin");
    fs::copy_file(build / "pelorix", root / "bin/pelorix");
    const fs::path data = root / "share/pelorix";
    fs::create_directories(data);
    fs::create_directory_symlink(build / "skins", data / "skins");
    fs::copy_file(PELORIX_SHIPPED_SETTINGS, data / "config.ini");
    const fs::path user = root / "home/.config/pelorix";
    fs::create_directories(user);
    fs::create_directories(root / "home/.cache");
    fs::create_directories(root / "runtime");
    ::chmod((root / "runtime").c_str(), 0700);
    for (const char* name : {"config.ini", "Macro_EN.dat", "Macro_CN.dat"})
        fs::copy_file(settingsDir / name, user / name);
    WindowSetup s;
    s.command = {(root / "bin/pelorix").string(), "-HIDE", "--virtual-mouse", socket.string()};
    s.env = {"HOME=" + (root / "home").string(),
             "XDG_CONFIG_HOME=" + (root / "home/.config").string(),
             "XDG_CACHE_HOME=" + (root / "home/.cache").string(),
             "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
             "LANG=C.UTF-8",
             "PELORIX_INJECTOR=log:" + logFile.string(),
             "PELORIX_ALLOW_ROOT=1",
             "DBUS_SESSION_BUS_ADDRESS=",
             "XDG_CURRENT_DESKTOP="};
    if (std::getenv("DISPLAY") == nullptr)
        s.env.push_back("QT_QPA_PLATFORM=offscreen");
    return s;
}

double LoadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int presses = argc > 2 ? std::atoi(argv[2]) : 100;
    const std::string conditions = argc > 3 ? argv[3] : "both";
    if (rounds < 1 || presses < 1 ||
        (conditions != "quiet" && conditions != "loaded" && conditions != "both")) {
        std::cerr << "usage: press_bench [ROUNDS] [PRESSES] [quiet|loaded|both]\n";
        return 2;
    }
    const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    char templ[] = "/tmp/pelorix-press-XXXXXX";
    const fs::path dir = ::mkdtemp(templ);
    WriteSettings(PELORIX_SHIPPED_SETTINGS, dir);
    const fs::path settings = dir / "config.ini";
    const fs::path socket = dir / "m";
    const fs::path logFile = dir / "inject.log";
    std::ofstream(logFile).close();
    bench::LogWatch log(logFile);

    test::ChildProcess mouse((build / "pelorix-virtual-mouse").string(), {socket.string()});
    mouse.WriteLine("state");
    if (!mouse.WaitForLine("buttons=")) {
        std::cerr << "press_bench: the virtual mouse did not start\n";
        return 1;
    }
    // Starts the driver, which uploads and is then confirmed by a first click.
    auto startDriver = [&]() -> std::unique_ptr<test::ChildProcess> {
        auto run = std::make_unique<test::ChildProcess>(
            (build / "pelorixctl").string(),
            std::vector<std::string>{"run", "--settings", settings.string(), "--virtual-mouse",
                                     socket.string()},
            std::vector<std::string>{"PELORIX_INJECTOR=log:" + logFile.string(),
                                     "DBUS_SESSION_BUS_ADDRESS=", "XDG_CURRENT_DESKTOP="});
        const bool uploaded = run->WaitForLine("Uploaded").has_value();
        DrainMouse(mouse);
        mouse.WriteLine("click 3");
        if (!uploaded || !run->WaitForLine("The mouse confirmed")) {
            std::cerr << "press_bench: pelorixctl run did not start: " << run->errorOutput();
            std::exit(1);
        }
        return run;
    };
    // The window uploads at its start; it is ready once a click of the mute
    // slot comes out as keys (the first click may only confirm the upload).
    const WindowSetup window = MakeWindowSetup(build, dir, dir, socket, logFile);
    auto startWindow = [&]() -> std::unique_ptr<test::ChildProcess> {
        auto run = std::make_unique<test::ChildProcess>(
            window.command[0],
            std::vector<std::string>(window.command.begin() + 1, window.command.end()), window.env);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            DrainMouse(mouse);
            log.Drain();
            mouse.WriteLine("click 3");
            if (log.NextWrite(300ms)) {
                std::this_thread::sleep_for(50ms);
                return run;
            }
            if (run->WaitForExit(0s))
                break;
        }
        run->ReadToEnd(1s);
        std::cerr << "press_bench: the window did not start driving: " << run->errorOutput();
        std::exit(1);
    };
    // The first upload hands the buttons to the PC for the reference as well.
    startDriver().reset();

    std::printf(
        "Press -> log line through real processes, pelorixctl run and the window (%s) against a "
        "one-thread C driver; %d rounds of %d presses of each function, the three taking turns "
        "(per-round percentiles; median (min-max) over the rounds)\n",
        std::getenv("DISPLAY") != nullptr ? "on the display" : "offscreen", rounds, presses);
    std::mt19937 rng(42);
    for (const bool loaded : {false, true}) {
        if (conditions != "both" && (conditions == "loaded") != loaded)
            continue;
        std::optional<BusyLoad> load;
        if (loaded)
            load.emplace();
        const double loadBefore = LoadAverage();
        DesignFigures ctl;
        DesignFigures windowFigures;
        DesignFigures reference;
        for (int round = 0; round < rounds; ++round) {
            for (int k = 0; k < 3; ++k) {
                switch ((round + k) % 3) {
                    case 0: {
                        auto run = startDriver();
                        std::this_thread::sleep_for(200ms);
                        ctl.Add(Presses(presses, mouse, logFile, log, rng));
                        break;
                    }
                    case 1: {
                        auto run = startWindow();
                        std::this_thread::sleep_for(200ms);
                        windowFigures.Add(Presses(presses, mouse, logFile, log, rng));
                        run->Signal(SIGTERM);
                        run->WaitForExit(10s);
                        break;
                    }
                    default: {
                        test::ChildProcess driver((build / "bench/reference_driver").string(),
                                                  {socket.string(), logFile.string()});
                        std::this_thread::sleep_for(200ms);
                        reference.Add(Presses(presses, mouse, logFile, log, rng));
                        break;
                    }
                }
            }
        }
        if (loaded) {
            std::printf("Loaded: %zu busy processes, one per processor", load->size());
        } else {
            std::printf("Quiet: no load of the bench's own");
        }
        std::printf(" (1-minute load average %.2f at the start, %.2f at the end)\n", loadBefore,
                    LoadAverage());
        for (const auto& [driver, figures] :
             {std::pair{"pelorixctl run", &ctl}, std::pair{"window", &windowFigures}}) {
            std::printf(" %s against the C driver:\n", driver);
            for (std::size_t f = 0; f < kFunctions.size(); ++f) {
                const std::string name = kFunctions[f].name;
                bench::PrintRatio((name + " first key p50").c_str(), figures->first[f].p50,
                                  reference.first[f].p50, "us");
                bench::PrintRatio((name + " first key p90").c_str(), figures->first[f].p90,
                                  reference.first[f].p90, "us");
                if (f == 0)
                    continue;  // mute's last line follows its first at once
                bench::PrintRatio((name + " last key p50").c_str(), figures->last[f].p50,
                                  reference.last[f].p50, "us");
                bench::PrintRatio((name + " last key p90").c_str(), figures->last[f].p90,
                                  reference.last[f].p90, "us");
            }
        }
    }
    // What was timed must have been the functions' lines, from every driver;
    // besides them only the Alt releases of the window's close sequence.
    std::ifstream written(logFile);
    for (std::string line; std::getline(written, line);) {
        if (line == "key 18 up")
            continue;
        const std::string withEnd = line + "\n";
        if (std::none_of(kFunctions.begin(), kFunctions.end(), [&](const Function& f) {
                return f.lines.find(withEnd) != std::string::npos;
            })) {
            std::cerr << "press_bench: unexpected log line \"" << line << "\"\n";
            return 1;
        }
    }
    mouse.CloseInput();
    mouse.WaitForExit();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
