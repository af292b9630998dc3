// The path a press takes inside the driver, as users get it: the production
// socket HID backend reading a device-like stream, the production listener
// and ActionExecutor thread, and the log injector writing its file. Against
// it, in the same rounds and the same process, a reference whose listener and
// executor both sleep 2 ms between polls and then call the same executor
// function on the same injector. The two alternate round by round; each
// round presses a volume-mute button PRESSES times at random gaps and times
// report sent -> first log line written (inotify). Afterwards the timing error
// of a macro of 10 ms pauses, played against absolute deadlines and, for
// reference, with one relative sleep per step.
//
//   report_path_bench [ROUNDS] [PRESSES] [MACRO_STEPS]

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "actions/action_executor.h"
#include "actions/log_injector.h"
#include "actions/macro_player.h"
#include "bench/bench_stats.h"
#include "bench/log_watch.h"
#include "config/function_codes.h"
#include "device/input_listener.h"
#include "platform/hid_socket.h"
#include "platform/injection.h"

using namespace pelorix;
using bench::TimeSource;
namespace fs = std::filesystem;

namespace {

// Slot 3 is device button 3: its press report carries 240 + 3.
constexpr std::size_t kSlot = 2;
constexpr std::uint8_t kPressCode = 243;

// The mouse's side of the socket backend, in this process so that the send
// time is taken right before the report enters the stream.
class SocketMouse {
  public:
    explicit SocketMouse(const fs::path& path) : path_(path) {
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 4) != 0)
            std::abort();
    }
    ~SocketMouse() {
        Disconnect();
        ::close(listen_);
    }
    // A production handle connected to this mouse.
    std::unique_ptr<HidHandle> Connect() {
        HidOpenError error;
        auto handle = MakeSocketHidBackend(path_.string())->Open(path_.string(), error);
        Disconnect();
        host_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (!handle || host_ < 0)
            std::abort();
        return handle;
    }
    void Disconnect() {
        if (host_ >= 0)
            ::close(host_);
        host_ = -1;
    }
    TimeSource::time_point Press() {
        const std::uint8_t report[8] = {6, kPressCode};
        const auto frame = EncodeSocketFrame(kSocketFrameInput, report);
        const auto at = TimeSource::now();
        if (::write(host_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            std::abort();
        return at;
    }

  private:
    fs::path path_;
    int listen_ = -1;
    int host_ = -1;
};

// What both designs share: the driver state with slot 3 on volume mute, and
// the injection the environment chooses (the log file).
struct Driver {
    Driver() {
        state.config.SetFactoryValues();
        state.config.buttonFunction[kSlot] = VOLUME_MUTE_CODE;
        state.config.buttonDpiAction[kSlot] = 0;
        state.handshake.driverReady.store(true);
        injection = MakeInjection([](const std::string&) {});
        clock = std::make_unique<SteadyClock>();
        services.injector = injection.input.get();
        services.shell = injection.shell.get();
        services.clock = clock.get();
    }
    DriverState state;
    Injection injection;
    std::unique_ptr<SteadyClock> clock;
    ExecutorServices services;
};

// Press to log line, once per press, in microseconds.
std::vector<double> Presses(int presses, SocketMouse& mouse, bench::LogWatch& log,
                            std::mt19937& rng) {
    std::uniform_int_distribution<int> gapUs(4000, 9000);
    std::vector<double> delays;
    for (int i = 0; i < presses; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(rng)));
        log.Drain();  // the release line of the press before
        const auto sent = mouse.Press();
        const auto written = log.NextWrite(std::chrono::milliseconds(2000));
        if (!written) {
            std::fprintf(stderr, "report_path_bench: no log line for a press\n");
            std::exit(1);
        }
        delays.push_back(bench::MicrosecondsBetween(sent, *written));
    }
    return delays;
}

std::vector<double> Pelorix(int presses, SocketMouse& mouse, bench::LogWatch& log,
                            std::mt19937& rng) {
    Driver driver;
    auto handle = mouse.Connect();
    ActionExecutor executor(driver.state, driver.services);
    InputReportListener listener(driver.state.handshake, driver.state.events,
                                 driver.state.macroMode, {});
    executor.Start();
    listener.Start(handle.get(), 8);
    auto delays = Presses(presses, mouse, log, rng);
    listener.Stop();
    executor.Stop();
    return delays;
}

std::vector<double> Polling(int presses, SocketMouse& mouse, bench::LogWatch& log,
                            std::mt19937& rng) {
    Driver driver;
    auto handle = mouse.Connect();
    ActionExecutor executor(driver.state, driver.services);  // only its HandleEvent is used
    std::atomic<bool> pending{false};
    std::atomic<int> code{0};
    std::atomic<bool> quit{false};
    std::thread listener([&] {
        std::uint8_t buffer[8];
        while (!quit.load()) {
            if (handle->ReadInputReport(buffer, sizeof buffer, 500) > 1 && buffer[1] > 240 &&
                !pending.load()) {
                code.store(buffer[1]);
                pending.store(true);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread poller([&] {
        while (!quit.load()) {
            if (pending.load()) {
                executor.HandleEvent(static_cast<std::uint8_t>(code.load()));
                pending.store(false);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    auto delays = Presses(presses, mouse, log, rng);
    quit.store(true);
    poller.join();
    listener.join();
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

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int presses = argc > 2 ? std::atoi(argv[2]) : 200;
    // Whole repeats of a 100-step macro.
    const int macroSteps = (std::max(argc > 3 ? std::atoi(argv[3]) : 1000, 1) + 99) / 100 * 100;

    char templ[] = "/tmp/pelorix-report-XXXXXX";
    const fs::path dir = ::mkdtemp(templ);
    const fs::path logFile = dir / "inject.log";
    std::ofstream(logFile).close();
    ::setenv("PELORIX_INJECTOR", ("log:" + logFile.string()).c_str(), 1);
    bench::LogWatch log(logFile);
    SocketMouse mouse(dir / "m");
    std::mt19937 rng(42);

    const auto figures = bench::InterleavedRounds(
        rounds, [&] { return Pelorix(presses, mouse, log, rng); },
        [&] { return Polling(presses, mouse, log, rng); });
    std::printf(
        "Press report -> log line, %d rounds of %d presses, against 2 ms polling "
        "(per-round figures; median (min-max))\n",
        rounds, presses);
    bench::PrintPercentileRatios(figures, "us");

    const double overrunOurs = MacroOverrun(macroSteps, true);
    const double overrunReference = MacroOverrun(macroSteps, false);
    std::printf(
        "%d-step macro of 10 ms pauses, overrun: %.1f ms against %.1f ms with relative "
        "sleeps\n",
        macroSteps, overrunOurs, overrunReference);
    fs::remove_all(dir);
    return 0;
}
