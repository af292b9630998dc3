// Idle wake-ups of `pelorixctl run` against the virtual mouse, counted from
// /proc over every thread for a fixed time, against a one-thread C program
// sleeping in a blocking read; the two alternate, round by round.
//
//   idle_bench [ROUNDS] [IDLE_SECONDS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "bench/bench_stats.h"
#include "bench/proc_stats.h"
#include "child_process.h"

using namespace pelorix;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const double idleSeconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    char templ[] = "/tmp/pelorix-idle-XXXXXX";
    const fs::path dir = ::mkdtemp(templ);
    fs::copy_file(PELORIX_SHIPPED_SETTINGS, dir / "config.ini");
    const fs::path socket = dir / "m";
    test::ChildProcess mouse((build / "pelorix-virtual-mouse").string(), {socket.string()});
    mouse.WriteLine("state");
    if (!mouse.WaitForLine("buttons=")) {
        std::cerr << "idle_bench: the virtual mouse did not start\n";
        return 1;
    }
    const auto span = std::chrono::milliseconds(static_cast<long>(idleSeconds * 1000));
    std::vector<double> driver;
    std::vector<double> reference;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (round % 2 == 0)) {
                test::ChildProcess run((build / "pelorixctl").string(),
                                       {"run", "--settings", (dir / "config.ini").string(),
                                        "--virtual-mouse", socket.string()},
                                       {"PELORIX_INJECTOR=log:" + (dir / "inject.log").string(),
                                        "DBUS_SESSION_BUS_ADDRESS=", "XDG_CURRENT_DESKTOP="});
                if (!run.WaitForLine("Uploaded")) {
                    std::cerr << "idle_bench: pelorixctl run did not start: " << run.errorOutput();
                    return 1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                driver.push_back(bench::WakeupsPerSecond(run.pid(), span));
            } else {
                test::ChildProcess ref((build / "bench/blocking_reader").string(), {});
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                reference.push_back(bench::WakeupsPerSecond(ref.pid(), span));
            }
        }
    }
    fs::remove_all(dir);
    std::printf("Idle, %d rounds of %.0f s, pelorixctl run against a blocking-read C program\n",
                rounds, idleSeconds);
    bench::PrintRatio("idle wake-ups", driver, reference, "/s");
    return 0;
}
