/*
 * Checks that input events and shell actions turn into lines of text, in a file for LogInjector
 * and in memory for RecordingInjector. Each serves as input injector and shell launcher at once,
 * so PlayEveryEvent can drive either, and both are held to the same list of expected lines.
 * Further cases cover appending, copies used from two threads, a file that cannot be opened, time
 * stamps and waiting for another thread.
 */
#include "actions/log_injector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>
#include <vector>

#include "actions/recording_injector.h"
#include "test_support.h"

namespace pelorix {
namespace {

using std::chrono::milliseconds;
using test::ReadFile;
using test::ScratchDir;

// getline drops the line ends, so a last line without one looks the same as a complete one.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Drives every kind of event through one injector.
void PlayEveryEvent(InputInjector& input, ShellLauncher& shell) {
    input.Key(17, true);
    input.Key(67, true);
    input.Key(67, false);
    input.Key(17, false);
    // Pressed but not released: events are written as they come, without pairing.
    input.Key(173, true);
    input.Button(MouseButton::Left, true);
    input.Button(MouseButton::Left, false);
    input.Button(MouseButton::Right, true);
    input.Button(MouseButton::Right, false);
    input.Button(MouseButton::Middle, true);
    input.Button(MouseButton::Middle, false);
    shell.Open("/");
    shell.Open("https://example.com/support page");
    shell.Lock();
    shell.StartCalculator();
    shell.StartTerminal();
}

// Must match PlayEveryEvent call by call; a call added there needs its line at the same place
// here.
const std::vector<std::string> kEveryEventLines = {
    "key 17 down",
    "key 67 down",
    "key 67 up",
    "key 17 up",
    "key 173 down",
    "button left down",
    "button left up",
    "button right down",
    "button right up",
    "button middle down",
    "button middle up",
    "open /",
    "open https://example.com/support page",
    "lock",
    "start calculator",
    "start terminal",
};

TEST(LogInjector, WritesOneLinePerEvent) {
    ScratchDir dir;
    LogInjector log(dir / "events.log");
    ASSERT_TRUE(log.IsOpen());
    PlayEveryEvent(log, log);
    // Each line is in the file as soon as the call returns.
    EXPECT_EQ(SplitLines(ReadFile(dir / "events.log")), kEveryEventLines);
    // SplitLines cannot show a missing final line end, so it is checked on the raw text.
    EXPECT_EQ(ReadFile(dir / "events.log").back(), '\n');
}

TEST(LogInjector, AppendsToWhatTheFileHolds) {
    ScratchDir dir;
    test::WriteFile(dir / "events.log", "key 1 down\n");
    {
        // The inner block closes the first injector before the second opens the file, as two runs
        // of the program would.
        LogInjector log(dir / "events.log");
        log.Lock();
    }
    LogInjector again(dir / "events.log");
    again.Key(2, false);
    EXPECT_EQ(ReadFile(dir / "events.log"), "key 1 down\nlock\nkey 2 up\n");
}

// The program holds one copy as its input injector and one as its shell
// launcher, used from different threads.
TEST(LogInjector, CopiesShareTheFileWithoutTearingLines) {
    ScratchDir dir;
    LogInjector input(dir / "events.log");
    // A copy, not a second injector opened on the same path.
    LogInjector shell(input);
    constexpr int kPerThread = 500;
    std::thread a([&] {
        for (int i = 0; i < kPerThread; ++i) {
            // The number and its parity make each line predictable for the check below.
            input.Key(i, i % 2 == 0);
        }
    });
    std::thread b([&] {
        for (int i = 0; i < kPerThread; ++i) {
            shell.Open("/some/long/folder/name/" + std::to_string(i));
        }
    });
    a.join();
    b.join();

    const std::vector<std::string> lines = SplitLines(ReadFile(dir / "events.log"));
    ASSERT_EQ(lines.size(), 2u * kPerThread);
    int keys = 0, opens = 0;
    for (const std::string& line : lines) {
        if (line.starts_with("key ")) {
            // The two threads may interleave freely, but each one's lines must keep their order,
            // so a counter per kind predicts the next line: the third key line has to be "key 2
            // down".
            EXPECT_EQ(line, KeyEventLine(keys, keys % 2 == 0));
            ++keys;
        } else {
            EXPECT_EQ(line, "open /some/long/folder/name/" + std::to_string(opens));
            ++opens;
        }
    }
}

TEST(LogInjector, UnwritableFileDropsEventsQuietly) {
    ScratchDir dir;
    LogInjector log(dir / "missing-folder" / "events.log");
    EXPECT_FALSE(log.IsOpen());
    PlayEveryEvent(log, log);
    // The missing folder must not be created in order to open the log.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

TEST(RecordingInjector, RecordsTheLogLinesWithTheirTimes) {
    // Each reading moves the time on by 5 ms, so the gap between two entries tells how often the
    // clock was read.
    class StepClock : public Clock {
      public:
        TimePoint Now() override { return now += milliseconds(5); }
        bool SleepUntil(TimePoint, const ButtonEvents&) override { return true; }
        TimePoint now{};
    } clock;
    RecordingInjector recorder(&clock);
    PlayEveryEvent(recorder, recorder);
    EXPECT_EQ(recorder.Lines(), kEveryEventLines);
    const auto entries = recorder.Entries();
    ASSERT_EQ(entries.size(), kEveryEventLines.size());
    // Exactly one step apart: the clock is read once per event.
    EXPECT_EQ(entries[1].at - entries[0].at, milliseconds(5));
    recorder.Clear();
    EXPECT_TRUE(recorder.Lines().empty());
}

TEST(RecordingInjector, WaitsForLinesFromAnotherThread) {
    RecordingInjector recorder;
    // Nothing has been recorded yet, so the wait has to run out and report failure.
    EXPECT_FALSE(recorder.WaitForLines(1, milliseconds(20)));
    std::thread producer([&] {
        // The delay makes it likely that the main thread is already waiting when the lines arrive.
        std::this_thread::sleep_for(milliseconds(30));
        recorder.Key(65, true);
        recorder.Key(65, false);
    });
    // The 10 s are only an upper limit for slow machines.
    EXPECT_TRUE(recorder.WaitForLines(2, std::chrono::seconds(10)));
    producer.join();
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"key 65 down", "key 65 up"}));
    // Two lines are there and three are asked for: a partial count is a failure.
    EXPECT_FALSE(recorder.WaitForLines(3, milliseconds(20)));
}

}  // namespace
}  // namespace pelorix
