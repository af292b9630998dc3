/*
 * Runs the choice of input backend and the launching of programs against the real system. The
 * MakeInjection cases steer the choice through PELORIX_INJECTOR, DISPLAY and a uinput path passed
 * in, then check the warning text and that the returned objects can be called. The SpawnDetached
 * and shell cases point PATH at a scratch folder holding small scripts, so that a lookup finds
 * just what the test put there. Launched programs run on their own, so their effect is observed by
 * polling for a file they write. Environment changes must be in place before the code that reads
 * them is called.
 */
#include "platform/injection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "test_support.h"

namespace pelorix {
namespace {

using std::chrono::milliseconds;
using test::ReadFile;
using test::ScopedEnv;
using test::ScratchDir;

// A stand-in program in dir: writes its arguments, one per line, to
// dir/NAME.out, renamed into place so a reader never sees half of it.
void WriteProgram(const ScratchDir& dir, const std::string& name) {
    const std::string out = (dir / (name + ".out")).string();
    // PATH may hold nothing but the scratch folder when this script runs, so mv is named by its
    // full path; printf is built into the usual shells.
    test::WriteFile(dir / name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".tmp'\n" +
                                    "/bin/mv '" + out + ".tmp' '" + out + "'\n");
    ::chmod((dir / name).c_str(), 0755);
}

// What the program wrote, once it has run; nullopt if it never did.
std::optional<std::string> WaitForOutput(const ScratchDir& dir, const std::string& name) {
    const auto path = dir / (name + ".out");
    // 500 tries with 10 ms between them give the program about 5 seconds.
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(path)) {
            return ReadFile(path);
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    return std::nullopt;
}

TEST(MakeInjection, LogModeWritesEventsAndShellActionsToTheFile) {
    ScratchDir dir;
    const auto file = dir / "events.log";
    ScopedEnv env("PELORIX_INJECTOR", "log:" + file.string());
    // Declared before the injection so that it outlives the callback, which refers to it.
    std::vector<std::string> logged;
    Injection injection = MakeInjection([&](const std::string& m) { logged.push_back(m); },
                                        (dir / "no-uinput").string());
    // The uinput path names nothing, yet no warning is expected: log mode does not need a device.
    EXPECT_EQ(injection.warning, "");
    injection.input->Key(17, true);
    injection.input->Button(MouseButton::Middle, false);
    injection.shell->Open("/");
    injection.shell->StartTerminal();
    // Both halves write to the same file, so input and shell lines appear in the order of the
    // calls.
    EXPECT_EQ(ReadFile(file), "key 17 down\nbutton middle up\nopen /\nstart terminal\n");
    EXPECT_TRUE(logged.empty());
}

TEST(MakeInjection, UnusableLogFileIsReported) {
    ScratchDir dir;
    // The folder "missing" is never created, so the log file cannot be opened.
    const auto file = dir / "missing" / "events.log";
    ScopedEnv env("PELORIX_INJECTOR", "log:" + file.string());
    Injection injection = MakeInjection(nullptr);
    // ASSERT, not EXPECT: the calls below go through these pointers.
    ASSERT_NE(injection.input, nullptr);
    ASSERT_NE(injection.shell, nullptr);
    EXPECT_NE(injection.warning.find(file.string()), std::string::npos) << injection.warning;
    // Nothing to compare here: the calls pass by returning although there is no file to write to.
    injection.input->Key(65, true);
    injection.shell->Lock();
}

TEST(MakeInjection, WithoutUinputOrDisplayItWarnsWhyAndSendsNothing) {
    ScratchDir dir;
    // Both variables are cleared so that the settings of the machine running the tests cannot
    // select a backend.
    ScopedEnv injector("PELORIX_INJECTOR", std::nullopt);
    ScopedEnv display("DISPLAY", std::nullopt);
    const std::string uinput = (dir / "uinput").string();
    Injection injection = MakeInjection(nullptr, uinput);
    ASSERT_NE(injection.input, nullptr);
    ASSERT_NE(injection.shell, nullptr);
    const std::string& w = injection.warning;
    EXPECT_NE(w.find("cannot type or click"), std::string::npos) << w;
    // The text in brackets is the system's message for ENOENT, expected in English.
    EXPECT_NE(w.find(uinput + " cannot be opened (No such file or directory)"), std::string::npos)
        << w;
    // One warning has to carry the reasons of both backends, uinput's above and X's here.
    EXPECT_NE(w.find("$DISPLAY is not set"), std::string::npos) << w;
    injection.input->Key(65, true);
    injection.input->Button(MouseButton::Left, true);
}

TEST(MakeInjection, UnknownSelectionIsNamedInTheWarning) {
    ScratchDir dir;
    ScopedEnv injector("PELORIX_INJECTOR", "lgo:/tmp/x");
    ScopedEnv display("DISPLAY", std::nullopt);
    Injection injection = MakeInjection(nullptr, (dir / "uinput").string());
    EXPECT_NE(injection.warning.find("PELORIX_INJECTOR=lgo:/tmp/x"), std::string::npos)
        << injection.warning;
    // An unknown value still leads on to the automatic choice, which finds neither uinput nor a
    // display, so both complaints share one warning.
    EXPECT_NE(injection.warning.find("cannot type or click"), std::string::npos);
}

TEST(MakeInjection, AnXTestFallbackOnWaylandSaysWhatItCannotReach) {
    const std::string reason = "/dev/uinput cannot be opened (Permission denied)";
    const std::string wayland = XTestFallbackWarning(reason, true);
    EXPECT_NE(wayland.find("XWayland"), std::string::npos) << wayland;
    EXPECT_NE(wayland.find("X11 programs only"), std::string::npos) << wayland;
    EXPECT_NE(wayland.find(reason), std::string::npos) << wayland;
    // Outside Wayland the fallback reaches the X programs, so even a known uinput failure gives no
    // warning.
    EXPECT_EQ(XTestFallbackWarning(reason, false), "");
}

TEST(Backends, CreationFailsWithAReason) {
    ScratchDir dir;
    std::string reason;
    // Opens, but is no uinput node: the device cannot be set up on it.
    test::WriteFile(dir / "not-uinput", "");
    EXPECT_EQ(MakeUinputInjector((dir / "not-uinput").string(), &reason), nullptr);
    EXPECT_NE(reason.find("cannot be created"), std::string::npos) << reason;

    // Relies on no X server running as display 97.
    ScopedEnv display("DISPLAY", ":97");
    // Emptied so that the text of the first failure cannot satisfy the check on the second.
    reason.clear();
    EXPECT_EQ(MakeXTestInjector(&reason), nullptr);
    EXPECT_NE(reason.find(":97"), std::string::npos) << reason;
}

TEST(SpawnDetached, PassesArgumentsLiterallyAndDetaches) {
    ScratchDir dir;
    ScopedEnv path("PATH", dir.path().string());
    // Reports its arguments, where its standard streams go and its session,
    // then outlives the call.
    const std::string outFile = (dir / "probe.out").string();
    // The script sets its own PATH because readlink, cut, mv and sleep are not in the scratch
    // folder. Inside $(...), $$ is still the main shell's process, so the links read are the
    // script's own streams and not the substitution's pipe. Field 6 of /proc/PID/stat is the
    // session; splitting at spaces works because the name "probe" contains none.
    test::WriteFile(dir / "probe",
                    "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                    "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                    "session=$(cut -d' ' -f6 /proc/$$/stat)\n"
                    "printf '%s\\n' \"$@\" \"$streams\" \"$session\" > '" +
                        outFile + ".tmp'\nmv '" + outFile + ".tmp' '" + outFile +
                        "'\nexec sleep 2\n");
    ::chmod((dir / "probe").c_str(), 0755);
    // Characters a shell would split at, expand or strip; they must arrive unchanged as one
    // argument.
    const std::string tricky = "a b; $(touch pwned) * 'q' \"d\" `x`";
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SpawnDetached({"probe", tricky, "--", ""}, &error)) << error;
    // The probe sleeps for 2 s after its report, so a call that waited for it to end would exceed
    // 1.5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1500));

    const std::optional<std::string> out = WaitForOutput(dir, "probe");
    ASSERT_TRUE(out);
    // The empty last argument shows up as the blank line after "--"; then come stdin, stdout and
    // stderr.
    const std::string expected = tricky + "\n--\n\n/dev/null\n/dev/null\n/dev/null\n";
    ASSERT_TRUE(out->starts_with(expected)) << *out;
    // What remains is the session number. It must differ from the test's own session, or the
    // program would not be detached.
    EXPECT_NE(std::stol(out->substr(expected.size())), static_cast<long>(::getsid(0)));
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(SpawnDetached, FailuresAreReportedNotTakenForSuccess) {
    ScratchDir dir;
    ScopedEnv path("PATH", dir.path().string());
    std::string error;
    EXPECT_FALSE(SpawnDetached({"pelorix-no-such-program"}, &error));
    EXPECT_NE(error.find("pelorix-no-such-program"), std::string::npos) << error;

    // Executable, but nothing the kernel can run: the exec itself fails.
    test::WriteFile(dir / "garbage", "\x01\x02\x03 not a program");
    ::chmod((dir / "garbage").c_str(), 0755);
    error.clear();
    EXPECT_FALSE(SpawnDetached({"garbage"}, &error));
    // The execvp family hands such a file to a shell instead; expecting ENOEXEC's text rules out
    // that retry.
    EXPECT_NE(error.find("garbage: Exec format error"), std::string::npos) << error;

    // Not executable at all: not taken from PATH.
    test::WriteFile(dir / "plain", "#!/bin/sh\n");
    error.clear();
    EXPECT_FALSE(SpawnDetached({"plain"}, &error));
}

// Member order matters: PATH is changed once the folder exists and before the shell is made, and
// the shell is destroyed before the vector its callback appends to.
class LinuxShellTest : public ::testing::Test {
  protected:
    ScratchDir dir;
    ScopedEnv path{"PATH", dir.path().string()};
    std::vector<std::string> logged;
    std::unique_ptr<ShellLauncher> shell =
        MakeLinuxShell([this](const std::string& m) { logged.push_back(m); });
};

TEST_F(LinuxShellTest, OpenHandsTheTargetToXdgOpen) {
    WriteProgram(dir, "xdg-open");
    shell->Open("/");
    EXPECT_EQ(WaitForOutput(dir, "xdg-open"), "/\n");
    EXPECT_TRUE(logged.empty());

    // With the script gone, PATH offers no xdg-open, so the launch fails and must be logged with
    // both the target and the program.
    std::filesystem::remove(dir / "xdg-open");
    shell->Open("https://example.com/");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("cannot open https://example.com/"), std::string::npos);
    EXPECT_NE(logged[0].find("xdg-open"), std::string::npos);
}

TEST_F(LinuxShellTest, StartsTheFirstProgramOfTheListThatIsInstalled) {
    // Both installed: the list's order decides, not the order on disk.
    WriteProgram(dir, "xcalc");
    WriteProgram(dir, "kcalc");
    WriteProgram(dir, "xterm");
    shell->StartCalculator();
    shell->StartTerminal();
    EXPECT_TRUE(WaitForOutput(dir, "kcalc"));
    EXPECT_TRUE(WaitForOutput(dir, "xterm"));
    // Starting kcalc ends the search; a later entry of the list must not be started as well.
    EXPECT_FALSE(std::filesystem::exists(dir / "xcalc.out"));
    EXPECT_TRUE(logged.empty());
}

TEST_F(LinuxShellTest, NothingInstalledIsLogged) {
    shell->StartCalculator();
    shell->StartTerminal();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("calculator"), std::string::npos) << logged[0];
    // The message lists the programs that were tried, so the user can see what to install.
    EXPECT_NE(logged[0].find("gnome-calculator"), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("terminal"), std::string::npos) << logged[1];
}

TEST_F(LinuxShellTest, LockFallsBackToLoginctlWhenLogindIsUnreachable) {
    // The address names a socket that does not exist, so connecting fails. This also keeps the
    // test from locking the session of whoever runs it.
    ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
    WriteProgram(dir, "loginctl");
    shell->Lock();
    EXPECT_EQ(WaitForOutput(dir, "loginctl"), "lock-session\n");
    // The failure of logind is logged even though the fallback then succeeds.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("logind"), std::string::npos) << logged[0];

    std::filesystem::remove(dir / "loginctl");
    // Cleared so that the count below covers the second Lock alone, which must give one message
    // although both ways fail.
    logged.clear();
    shell->Lock();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("cannot lock the session"), std::string::npos) << logged[0];
}

}  // namespace
}  // namespace pelorix
