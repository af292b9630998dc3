// Measures, for Pelorix and for a reference that sleeps 2 ms between polls on
// both threads:
//  - the delay from an input report arriving to the executor being woken;
//  - the delay from a press report to the first injected key event (copy);
//  - how often an idle program wakes up;
// and the timing error of a 1000-step macro with 10 ms pauses, played against
// absolute deadlines and, for reference, with one relative sleep per step.
//
//   report_path_bench [EVENTS] [IDLE_SECONDS] [MACRO_STEPS]
//
// Reports arrive through a pipe, so the listener sleeps in a real blocking
// read as it does on a hidraw node.

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "actions/action_executor.h"
#include "actions/macro_player.h"
#include "device/handshake.h"
#include "device/input_listener.h"
#include "platform/hid.h"

using namespace pelorix;
using TimeSource = std::chrono::steady_clock;

namespace {

// Input reports read from a pipe; every return from a read counts as a wake-up.
class PipeHandle : public HidHandle {
  public:
    PipeHandle() {
        if (pipe(fds_) != 0)
            std::abort();
    }
    ~PipeHandle() override {
        close(fds_[0]);
        if (fds_[1] >= 0)
            close(fds_[1]);
    }
    bool SendFeatureReport(const std::uint8_t*, std::size_t) override { return true; }
    int ReadInputReport(std::uint8_t* buffer, std::size_t length, int timeoutMs) override {
        pollfd p{fds_[0], POLLIN, 0};
        const int r = poll(&p, 1, timeoutMs);
        wakeups.fetch_add(1);
        if (r == 0)
            return 0;
        const ssize_t n = read(fds_[0], buffer, length);
        return n > 0 ? static_cast<int>(n) : -1;
    }
    void Send(std::uint8_t code) {
        const std::uint8_t report[8] = {6, code};
        if (write(fds_[1], report, sizeof report) != sizeof report)
            std::abort();
    }
    void Unplug() {
        close(fds_[1]);
        fds_[1] = -1;
    }
    std::atomic<long> wakeups{0};

  private:
    int fds_[2];
};

// Notes the time of the first key event after each reset.
class TimingInjector : public InputInjector {
  public:
    void Key(int, bool) override {
        TimeSource::rep expected = 0;
        if (firstAt.compare_exchange_strong(expected, TimeSource::now().time_since_epoch().count()))
            firstAt.notify_one();
    }
    void Button(MouseButton, bool) override {}
    std::atomic<TimeSource::rep> firstAt{0};
};

struct Figures {
    double medianUs = 0;
    double p99Us = 0;
    double idleWakeupsPerSecond = 0;
};

double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

long VoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// Sends `events` presses at random gaps and measures each delay to the
// executor's wake-up, then counts wake-ups over `idleSeconds` of silence.
template <typename StartThreads, typename StopThreads>
Figures Measure(int events, int idleSeconds, PipeHandle& device, std::atomic<long>& executorWakeups,
                std::atomic<TimeSource::rep>& wokenAt, StartThreads start, StopThreads stop) {
    start();
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> gapUs(3000, 7000);
    std::vector<double> delays;
    for (int i = 0; i < events; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(rng)));
        wokenAt.store(0);
        const auto sent = TimeSource::now();
        device.Send(241);
        wokenAt.wait(0);  // the measuring thread sleeps, leaving the cores to the threads measured
        delays.push_back(std::chrono::duration<double, std::micro>(
                             TimeSource::duration(wokenAt.load()) - sent.time_since_epoch())
                             .count());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long before = device.wakeups.load() + executorWakeups.load();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const long after = device.wakeups.load() + executorWakeups.load();
    stop();
    return {Percentile(delays, 0.5), Percentile(delays, 0.99),
            static_cast<double>(after - before) / idleSeconds};
}

}  // namespace

// Presses a copy button `events` times and measures report-to-first-key delays.
template <typename Start, typename Stop>
std::vector<double> PressToInject(int events, PipeHandle& device, TimingInjector& injector,
                                  Start start, Stop stop) {
    start();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> gapUs(25000, 35000);  // past the 20 ms of the combination
    std::vector<double> delays;
    for (int i = 0; i < events; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(rng)));
        injector.firstAt.store(0);
        const auto sent = TimeSource::now();
        device.Send(243);
        injector.firstAt.wait(
            0);  // the measuring thread sleeps, leaving the cores to the threads measured
        delays.push_back(
            std::chrono::duration<double, std::micro>(
                TimeSource::duration(injector.firstAt.load()) - sent.time_since_epoch())
                .count());
    }
    stop();
    return delays;
}

class NullInjector : public InputInjector {
  public:
    void Key(int, bool) override {}
    void Button(MouseButton, bool) override {}
};

// Milliseconds by which `steps` steps of 10 ms overran 10 ms * steps.
double MacroOverrun(int steps, bool absoluteDeadlines) {
    MacroSlot macro;
    macro.repeatOn = 1;
    macro.repeatCount = static_cast<std::uint16_t>((steps + 99) / 100);
    macro.eventCount = 100;
    for (auto& e : macro.events)
        e = {65, 0, 10};
    NullInjector injector;
    ButtonEvents events;
    SteadyClock clock;
    const auto start = TimeSource::now();
    if (absoluteDeadlines) {
        PlayMacro(macro, 0, events, injector, clock);
    } else {
        for (int r = 0; r < macro.repeatCount; ++r) {
            for (int j = 0; j < macro.eventCount; ++j) {
                InjectMacroStep(macro.events[static_cast<std::size_t>(j)], injector);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(TimeSource::now() - start).count();
    return elapsedMs - 10.0 * macro.repeatCount * macro.eventCount;
}

int main(int argc, char** argv) {
    const int events = argc > 1 ? std::atoi(argv[1]) : 500;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const int macroSteps = argc > 3 ? std::atoi(argv[3]) : 1000;

    // Pelorix: the listener blocks in its read and latches with a wake-up; the
    // executor sleeps until it is woken.
    Figures ours;
    {
        PipeHandle device;
        HandshakeState handshake;
        ButtonEvents latch;
        std::atomic<int> mode{0};
        std::atomic<long> executorWakeups{0};
        std::atomic<TimeSource::rep> wokenAt{0};
        InputReportListener listener(handshake, latch, mode, {});
        std::thread executor;
        ours = Measure(
            events, idleSeconds, device, executorWakeups, wokenAt,
            [&] {
                listener.Start(&device, 8);
                executor = std::thread([&] {
                    while (latch.WaitForEvent()) {
                        wokenAt.store(TimeSource::now().time_since_epoch().count());
                        wokenAt.notify_one();
                        executorWakeups.fetch_add(1);
                        latch.FinishEvent();
                    }
                });
            },
            [&] {
                latch.Shutdown();
                executor.join();
                listener.Stop();
            });
    }

    // Reference: both threads sleep 2 ms between passes and the executor polls the flag.
    Figures reference;
    {
        PipeHandle device;
        std::atomic<bool> pending{false};
        std::atomic<bool> quit{false};
        std::atomic<long> executorWakeups{0};
        std::atomic<TimeSource::rep> wokenAt{0};
        std::thread listener, executor;
        reference = Measure(
            events, idleSeconds, device, executorWakeups, wokenAt,
            [&] {
                listener = std::thread([&] {
                    std::uint8_t buffer[8];
                    while (!quit.load()) {
                        if (device.ReadInputReport(buffer, sizeof buffer, 500) > 1 &&
                            buffer[1] > 240 && !pending.load()) {
                            pending.store(true);
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                });
                executor = std::thread([&] {
                    while (!quit.load()) {
                        executorWakeups.fetch_add(1);
                        if (pending.load()) {
                            wokenAt.store(TimeSource::now().time_since_epoch().count());
                            wokenAt.notify_one();
                            pending.store(false);
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                });
            },
            [&] {
                quit.store(true);
                executor.join();
                listener.join();
            });
    }

    // Press to first injected key: the real listener and executor, against the
    // reference loops calling the same copy function.
    std::vector<double> oursInject, referenceInject;
    {
        PipeHandle device;
        DriverState state;
        state.config.SetFactoryValues();
        state.config.buttonFunction[2] = 31;  // slot 3: copy
        TimingInjector injector;
        SteadyClock clock;
        ExecutorServices services;
        services.injector = &injector;
        services.clock = &clock;
        ActionExecutor executor(state, services);
        InputReportListener listener(state.handshake, state.events, state.macroMode, {});
        oursInject = PressToInject(
            events, device, injector,
            [&] {
                executor.Start();
                listener.Start(&device, 8);
            },
            [&] {
                executor.Stop();
                listener.Stop();
            });
    }
    {
        PipeHandle device;
        DriverState state;
        state.config.SetFactoryValues();
        state.config.buttonFunction[2] = 31;
        TimingInjector injector;
        SteadyClock clock;
        ExecutorServices services;
        services.injector = &injector;
        services.clock = &clock;
        ActionExecutor executor(state, services);  // only its HandleEvent is used
        std::atomic<bool> pending{false};
        std::atomic<int> code{0};
        std::atomic<bool> quit{false};
        std::thread listener, poller;
        referenceInject = PressToInject(
            events, device, injector,
            [&] {
                listener = std::thread([&] {
                    std::uint8_t buffer[8];
                    while (!quit.load()) {
                        if (device.ReadInputReport(buffer, sizeof buffer, 500) > 1 &&
                            buffer[1] > 240 && !pending.load()) {
                            code.store(buffer[1]);
                            pending.store(true);
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                });
                poller = std::thread([&] {
                    while (!quit.load()) {
                        if (pending.load()) {
                            executor.HandleEvent(static_cast<std::uint8_t>(code.load()));
                            pending.store(false);
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                });
            },
            [&] {
                quit.store(true);
                poller.join();
                listener.join();
            });
    }

    const double overrunOurs = MacroOverrun(macroSteps, true);
    const double overrunReference = MacroOverrun(macroSteps, false);

    std::printf("report-to-executor path, %d presses; idle over %d s\n", events, idleSeconds);
    std::printf("%-34s %12s %12s %8s\n", "figure", "pelorix", "2 ms polling", "ratio");
    auto row = [](const char* name, double a, double b) {
        std::printf("%-34s %12.1f %12.1f %8.3f\n", name, a, b, b > 0 ? a / b : 0.0);
    };
    row("median delay (us)", ours.medianUs, reference.medianUs);
    row("99th percentile delay (us)", ours.p99Us, reference.p99Us);
    row("idle wake-ups per second", ours.idleWakeupsPerSecond, reference.idleWakeupsPerSecond);
    row("press to first key, median (us)", Percentile(oursInject, 0.5),
        Percentile(referenceInject, 0.5));
    row("press to first key, 99th pct (us)", Percentile(oursInject, 0.99),
        Percentile(referenceInject, 0.99));
    std::printf("%d-step macro of 10 ms pauses, overrun (ms)  %12.1f %12.1f %8.3f\n", macroSteps,
                overrunOurs, overrunReference,
                overrunReference != 0 ? overrunOurs / overrunReference : 0.0);
    std::printf("voluntary context switches of the whole run: %ld\n", VoluntarySwitches());
    return 0;
}
