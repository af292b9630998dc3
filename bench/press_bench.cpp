// Press -> injected key through real processes: the virtual mouse on its
// socket, `pelorixctl run` with the log injector, the log file; against a
// one-thread C driver (bench/reference_driver.c) sleeping in a blocking read
// of the same socket and writing the same line. The two alternate round by
// round; each round presses button 3 (volume mute) PRESSES times at random
// gaps and times the command to the mouse -> the first log line (inotify).
// The mouse's own hop is in both.
//
//   press_bench [ROUNDS] [PRESSES]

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

using namespace pelorix;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The shipped settings with button 3 of profile 1 on volume mute.
void WriteSettings(const fs::path& from, const fs::path& to) {
    std::ifstream in(from);
    std::ostringstream out;
    std::string line;
    bool inProfile = false;
    while (std::getline(in, line)) {
        if (line.starts_with("["))
            inProfile = line == "[Config1]";
        if (inProfile && line.starts_with("K3="))
            line = "K3=26";
        out << line << '\n';
    }
    std::ofstream(to) << out.str();
}

// Reads what the mouse printed (the feature reports of an upload), so that
// its output pipe never fills.
void DrainMouse(test::ChildProcess& mouse) {
    mouse.WaitForLine([](const std::string&) { return false; }, 20ms);
}

std::vector<double> Presses(int presses, test::ChildProcess& mouse, bench::LogWatch& log,
                            std::mt19937& rng) {
    std::uniform_int_distribution<int> gapUs(8000, 15000);
    std::vector<double> delays;
    for (int i = 0; i < presses; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(rng)));
        log.Drain();
        const auto sent = bench::TimeSource::now();
        mouse.WriteLine("press 3");
        const auto written = log.NextWrite(2000ms);
        if (!written) {
            std::cerr << "press_bench: no log line for a press\n";
            std::exit(1);
        }
        delays.push_back(bench::MicrosecondsBetween(sent, *written));
        mouse.WriteLine("release");
    }
    DrainMouse(mouse);
    return delays;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int presses = argc > 2 ? std::atoi(argv[2]) : 100;
    const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    char templ[] = "/tmp/pelorix-press-XXXXXX";
    const fs::path dir = ::mkdtemp(templ);
    const fs::path settings = dir / "config.ini";
    WriteSettings(PELORIX_SHIPPED_SETTINGS, settings);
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
    // The first upload hands button 3 to the PC for the reference as well.
    startDriver().reset();

    std::mt19937 rng(42);
    const auto figures = bench::InterleavedRounds(
        rounds,
        [&] {
            auto run = startDriver();
            std::this_thread::sleep_for(200ms);
            return Presses(presses, mouse, log, rng);
        },
        [&] {
            test::ChildProcess reference((build / "bench/reference_driver").string(),
                                         {socket.string(), logFile.string()});
            std::this_thread::sleep_for(200ms);
            return Presses(presses, mouse, log, rng);
        });
    // What was timed must have been the mute key's lines, from both drivers.
    std::ifstream written(logFile);
    for (std::string line; std::getline(written, line);) {
        if (line != "key 173 down" && line != "key 173 up") {
            std::cerr << "press_bench: unexpected log line \"" << line << "\"\n";
            return 1;
        }
    }
    std::printf(
        "Press -> log line through real processes, %d rounds of %d presses, pelorixctl "
        "run against a one-thread C driver (per-round figures; median (min-max))\n",
        rounds, presses);
    bench::PrintPercentileRatios(figures, "us");
    mouse.CloseInput();
    mouse.WaitForExit();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
