// `pelorixctl run` at rest against the virtual mouse, serving its D-Bus
// interface on a bus of the bench's own (which also stands in for the system
// bus, so the logind watch connects as on a desktop): its threads, its
// resident memory and its wake-ups, counted from /proc over every thread for
// a fixed time, against a one-thread C program sleeping in a blocking read.
// The two alternate, round by round.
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

namespace {

// The figures of one process at rest.
struct Rest {
    std::vector<double> threads;
    std::vector<double> residentMb;
    std::vector<double> wakeups;
    void Measure(pid_t pid, std::chrono::milliseconds span) {
        // Threads and memory after the wake-up count, so a late start-up thread is seen too.
        wakeups.push_back(bench::WakeupsPerSecond(pid, span));
        threads.push_back(static_cast<double>(bench::VoluntarySwitches(pid).size()));
        residentMb.push_back(static_cast<double>(bench::ResidentKb(pid)) / 1024.0);
    }
};

}  // namespace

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
    test::ChildProcess bus("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    const auto busAddress = bus.ReadLine();
    if (!busAddress) {
        std::cerr << "idle_bench: dbus-daemon did not start\n";
        return 1;
    }
    const auto span = std::chrono::milliseconds(static_cast<long>(idleSeconds * 1000));
    Rest driver;
    Rest reference;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (round % 2 == 0)) {
                test::ChildProcess run(
                    (build / "pelorixctl").string(),
                    {"run", "--settings", (dir / "config.ini").string(), "--virtual-mouse",
                     socket.string()},
                    {"PELORIX_INJECTOR=log:" + (dir / "inject.log").string(),
                     "DBUS_SESSION_BUS_ADDRESS=" + *busAddress,
                     "DBUS_SYSTEM_BUS_ADDRESS=" + *busAddress, "XDG_CURRENT_DESKTOP="});
                if (!run.WaitForLine("Uploaded")) {
                    std::cerr << "idle_bench: pelorixctl run did not start: " << run.errorOutput();
                    return 1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                driver.Measure(run.pid(), span);
            } else {
                test::ChildProcess ref((build / "bench/blocking_reader").string(), {});
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                reference.Measure(ref.pid(), span);
            }
        }
    }
    fs::remove_all(dir);
    std::printf(
        "Idle, %d rounds of %.0f s, pelorixctl run (serving D-Bus) against a "
        "blocking-read C program\n",
        rounds, idleSeconds);
    bench::PrintRatio("idle threads", driver.threads, reference.threads, "");
    bench::PrintRatio("idle resident memory", driver.residentMb, reference.residentMb, "MB");
    bench::PrintRatio("idle wake-ups", driver.wakeups, reference.wakeups, "/s");
    return 0;
}
