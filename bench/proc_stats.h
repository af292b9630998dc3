#pragma once
// Figures of a running process read from /proc: context switches of every
// thread (each voluntary switch is the thread going to sleep, so it counts the
// wake-ups that follow), resident memory, and CPU time.

#include <sys/types.h>

#include <dirent.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace pelorix::bench {

// Voluntary switches by thread id.
inline std::map<int, long> VoluntarySwitches(pid_t pid) {
    std::map<int, long> threads;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return threads;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream status(dir + "/" + e->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                threads[std::stoi(e->d_name)] = std::stol(line.substr(24));
        }
    }
    ::closedir(d);
    return threads;
}

// Wake-ups per second of all threads of pid over the given time; threads that
// start or end in between count from zero or up to their end.
inline double WakeupsPerSecond(pid_t pid, std::chrono::milliseconds span) {
    const auto before = VoluntarySwitches(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(span);
    const auto after = VoluntarySwitches(pid);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long total = 0;
    for (const auto& [tid, count] : after) {
        const auto it = before.find(tid);
        const long woken = count - (it != before.end() ? it->second : 0);
        total += woken;
        // PELORIX_BENCH_THREADS=1 names the threads that woke.
        if (woken > 0 && std::getenv("PELORIX_BENCH_THREADS") != nullptr) {
            std::ifstream comm("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                               "/comm");
            std::string name;
            std::getline(comm, name);
            std::fprintf(stderr, "  pid %d thread %d (%s): %ld wake-ups\n", static_cast<int>(pid),
                         tid, name.c_str(), woken);
        }
    }
    return static_cast<double>(total) / seconds;
}

// A "Name:  N kB" figure of /proc/PID/status, -1 when missing.
inline long StatusKb(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string key = name + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

// Resident memory in kB (VmRSS).
inline long ResidentKb(pid_t pid) {
    return StatusKb(pid, "VmRSS");
}

// The resident part that belongs to the process alone (heap, stacks, decoded
// pictures), without the pages of mapped files such as libraries and fonts.
inline long AnonymousKb(pid_t pid) {
    return StatusKb(pid, "RssAnon");
}

}  // namespace pelorix::bench
