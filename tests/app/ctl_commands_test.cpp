/*
 * Runs the pelorixctl commands inside the test process and checks their exit status, both output
 * streams, the files they leave and the reports a fake mouse took. RunTool makes one call of
 * RunCtl, and the CtlContext given to it replaces what the command would take from the machine,
 * such as the HID backend, the pointer settings, the unplug watch, the root check and the user's
 * folder. MouseRig serves commands that end by themselves. FakeMouseRunContext serves a run on a
 * second thread, which goes on until its mouse node is disconnected. Such a test must join that
 * thread before the objects it uses go out of scope.
 */
#include "app/ctl/ctl_commands.h"

#include <grp.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "config/version.h"
#include "device/fake_hid.h"
#include "macros/macro_file.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// What one call of the tool left: its exit status and the two streams, kept apart so that a test
// can require one of them to be empty.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// The args are the words after the program's name. The default context replaces nothing, which is
// enough for commands that only read the files they are given.
Result RunTool(std::vector<std::string> args, const CtlContext& context = {}) {
    std::ostringstream out, err;
    const int status = RunCtl(args, context, out, err);
    return {status, out.str(), err.str()};
}

TEST(CtlProfileTest, PrintsTheProfileAsReadWithoutChangingTheFile) {
    ScratchDir dir;
    const auto path = (dir / "config.ini").string();
    const std::string text =
        "[Init]\nVER_SEL=1\n[Config2]\nK1=1\nK2=31\nK3=3\nK4=5\nK5=4\nK6=41\nDPI_LEVEL=1\n"
        "WHEEL_STATUS=0\nMACRO_MODE2=1\nDPI_SET1=1\nDPI_SET_EN1=2\nDPI_SET2=2\nDPI_SET_EN2=1\n"
        "DPI_SET3=3\nDPI_SET_EN3=0\nDPI_SET4=4\nDPI_SET_EN4=1\nLED_STATUS=2\nDPI_SPEED=5\n"
        "WHEEL_SPEED=3\nFIRE_TIME=12345\n"
        "[CfgReset5]\nK1=11\nK2=1\n[CfgReset_EN5]\nK1=22\nK2=1\n";
    WriteFile(path, text);

    const Result r = RunTool({"profile", "--settings", path, "--profile", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Two values differ from the file: DPI_SET_EN1=2 is printed as 1, and FIRE_TIME=12345 keeps
    // its first four digits, 1234. The context names no data folder, and the codes stand here
    // without function names.
    EXPECT_EQ(
        r.out,
        "K1=1\nK2=31\nK3=3\nK4=5\nK5=4\nK6=41\nDPI_LEVEL=1\nWHEEL_STATUS=0\nMACRO_MODE2=1\n"
        "DPI_SET1=1\nDPI_SET_EN1=1\nDPI_SET2=2\nDPI_SET_EN2=1\nDPI_SET3=3\nDPI_SET_EN3=0\n"
        "DPI_SET4=4\nDPI_SET_EN4=1\nLED_STATUS=2\nDPI_SPEED=5\nWHEEL_SPEED=3\nFIRE_TIME=1234\n");
    EXPECT_EQ(r.err, "");

    // Factory profile 5 follows --lang, and without it the file's own language.
    const auto k1 = [&](std::vector<std::string> extra) {
        // The extra words go behind the fixed ones, and only the first line of the output is
        // returned, which is the K1 line.
        std::vector<std::string> args = {"profile",   "--settings", path,
                                         "--profile", "5",          "--factory"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result res = RunTool(args);
        return res.out.substr(0, res.out.find('\n'));
    };
    // VER_SEL=1 makes the file English, so without --lang the value is the 22 of [CfgReset_EN5].
    // With cn it is the 11 of [CfgReset5], whatever the file says.
    EXPECT_EQ(k1({}), "K1=22");
    EXPECT_EQ(k1({"--lang", "cn"}), "K1=11");
    EXPECT_EQ(k1({"--lang", "en"}), "K1=22");

    EXPECT_EQ(ReadFile(path), text);
}

TEST(CtlMacrosTest, PrintsHeaderAndEventLinesOfEachMacro) {
    ScratchDir dir;
    MacroTable table;
    table.macroCount = 2;
    table.slots[0].SetName("Go");
    table.slots[0].repeatOn = 1;
    table.slots[0].repeatCount = 3;
    table.slots[0].eventCount = 2;
    // An event is a key code, a direction and a delay in milliseconds: {65, 1, 120} is A pressed
    // and {65, 2, 30} is A released.
    table.slots[0].events[0] = {65, 1, 120};
    table.slots[0].events[1] = {65, 2, 30};
    table.slots[1].SetName("\xE5\xA4\x8D\xE5\x88\xB6");  // 复制
    table.slots[1].repeatCount = 1;
    table.slots[1].eventCount = 1;
    table.slots[1].events[0] = {255, 0, 5};
    ASSERT_TRUE(SaveMacroFile(dir / "m.dat", table));

    const Result en = RunTool({"macros", "--file", (dir / "m.dat").string()});
    EXPECT_EQ(en.status, 0) << en.err;
    // The 120 ms between the two events are printed, but the 30 ms after the last one are not. Key
    // code 255 has no name to show and gives the line "Not Available", again without the delay of
    // a last event.
    EXPECT_EQ(en.out,
              "[0] Go repeat=1 count=3 events=2\n[\xE2\x86\x93]A\n    120ms\n[\xE2\x86\x91]A\n"
              "[1] \xE5\xA4\x8D\xE5\x88\xB6 repeat=0 count=1 events=1\nNot Available\n");
    // Only the placeholder text is looked for here: it follows --lang, while the macro names come
    // from the file.
    const Result cn = RunTool({"macros", "--lang", "cn", "--file", (dir / "m.dat").string()});
    EXPECT_NE(cn.out.find("\n\xE4\xB8\x8D\xE5\x8F\xAF\xE5\xBD\x95\xE5\x88\xB6\n"),
              std::string::npos);  // 不可录制
}

TEST(CtlErrorsTest, UsageErrorsAndFailuresHaveTheirExitCodes) {
    ScratchDir dir;
    WriteFile(dir / "c.ini", "[Config1]\nK1=1\n");
    const std::string ini = (dir / "c.ini").string();
    // Status 2 is for a command line that is wrong in itself, status 1 for a well-formed one that
    // could not be carried out, such as a missing file or a file that names no current profile.
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        // Without --settings the program's config.ini, here none.
        {{"profile", "--profile", "1"}, 1},
        // Without --profile the current one, which c.ini does not name.
        {{"profile", "--settings", ini}, 1},
        {{"profile", "--settings", ini, "--profile", "8"}, 2},
        {{"profile", "--settings", ini, "--profile", "x"}, 2},
        {{"profile", "--settings", ini, "--profile", "1", "--lang", "fr"}, 2},
        {{"profile", "--settings", ini, "--profile", "1", "--colour"}, 2},
        {{"profile", "--settings"}, 2},
        {{"macros"}, 2},
        {{"profile", "--settings", (dir / "none.ini").string(), "--profile", "1"}, 1},
        {{"macros", "--file", (dir / "none.dat").string()}, 1},
        {{"macros", "--file", dir.path().string()}, 1},
        // A readable INI file that is no macro file.
        {{"macros", "--file", ini}, 1},
        {{"profile", "--settings", ini, "--profile=1", "--json=maybe"}, 2},
        {{"--frobnicate"}, 2},
    };
    for (const auto& c : cases) {
        const Result r = RunTool(c.args);
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        // A failure must leave stdout empty, so that a script reading it never takes an error for
        // data.
        EXPECT_EQ(r.status, c.status) << joined;
        EXPECT_EQ(r.out, "") << joined;
        EXPECT_NE(r.err, "") << joined;
    }

    // Each command has its own help; the version is the project's.
    const Result help = RunTool({"profile", "--help"});
    EXPECT_EQ(help.status, 0);
    // The help of profile has to list its own options and none that belong to other commands.
    EXPECT_NE(help.out.find("--factory"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("--virtual-mouse"), std::string::npos) << help.out;
    const Result all = RunTool({"--help"});
    EXPECT_EQ(all.status, 0);
    EXPECT_NE(all.out.find("reports"), std::string::npos) << all.out;
    const Result version = RunTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("pelorixctl ") + kPelorixVersion + "\n");
}

// A context whose backend has one mouse or none. Each call of makeBackend builds a new fake, so no
// state passes from one command to the next.
CtlContext ContextWithBackend(bool withMouse) {
    CtlContext context;
    // withMouse is captured by value because the function object outlives this call.
    context.makeBackend = [withMouse](const std::string&) -> std::unique_ptr<HidBackend> {
        auto backend = std::make_unique<test::FakeHidBackend>();
        if (withMouse)
            backend->AddMouse("/dev/hidraw2");
        return backend;
    };
    return context;
}

TEST(CtlJsonTest, EachCommandPrintsOneDocumentWithTheTextOutputsValues) {
    ScratchDir dir;
    const std::string ini = (dir / "c.ini").string();
    WriteFile(ini, "[Init]\nVER_SEL=1\n[Config3]\nK1=1\nK2=31\nDPI_SPEED=12\n");
    MacroTable table;
    table.macroCount = 1;
    table.slots[0].SetName("Go");
    table.slots[0].repeatCount = 2;
    table.slots[0].eventCount = 1;
    table.slots[0].events[0] = {65, 1, 120};
    ASSERT_TRUE(SaveMacroFile(dir / "m.dat", table));

    // --option=value works as well as two words.
    const Result profile = RunTool({"profile", "--settings=" + ini, "--profile=3", "--json"});
    ASSERT_EQ(profile.status, 0) << profile.err;
    const auto p = nlohmann::json::parse(profile.out);
    EXPECT_EQ(p["profile"], 3);
    EXPECT_EQ(p["values"]["K2"], 31);
    EXPECT_EQ(p["values"]["DPI_SPEED"], 12);
    const Result text = RunTool({"profile", "--settings", ini, "--profile", "3"});
    // The text output has one line for each value, so its number of newlines is the number of
    // values the JSON must hold.
    EXPECT_EQ(p["values"].size(),
              static_cast<std::size_t>(std::count(text.out.begin(), text.out.end(), '\n')));

    const Result macros = RunTool({"macros", "--file", (dir / "m.dat").string(), "--json"});
    ASSERT_EQ(macros.status, 0) << macros.err;
    const auto m = nlohmann::json::parse(macros.out);
    ASSERT_EQ(m["macros"].size(), 1u);
    EXPECT_EQ(m["macros"][0]["name"], "Go");
    EXPECT_EQ(m["macros"][0]["count"], 2);
    EXPECT_EQ(m["macros"][0]["events"][0]["keyCode"], 65);
    EXPECT_EQ(m["macros"][0]["events"][0]["delay"], 120);
    // The macro's only event is also its last, so its delay of 120 gives no line of its own: there
    // is one line, though the event's delay field still says 120.
    EXPECT_EQ(m["macros"][0]["lines"].size(), 1u);

    const Result reports = RunTool({"reports", "--settings", ini, "--profile", "3", "--json"});
    ASSERT_EQ(reports.status, 0) << reports.err;
    const auto r = nlohmann::json::parse(reports.out);
    const Result reportText = RunTool({"reports", "--settings", ini, "--profile", "3"});
    ASSERT_FALSE(r["reports"].empty());
    // The text output prints one report on each line, which makes the two counts comparable. A
    // JSON report is a list of numbers, and its first, 7, is the "07" that begins each text line.
    EXPECT_EQ(r["reports"].size(), static_cast<std::size_t>(std::count(
                                       reportText.out.begin(), reportText.out.end(), '\n')));
    EXPECT_EQ(r["reports"][0].size(), static_cast<std::size_t>(kReportsCommandReportLength));
    EXPECT_EQ(r["reports"][0][0], 7);

    const Result devices = RunTool({"devices", "--json"}, ContextWithBackend(true));
    ASSERT_EQ(devices.status, 0) << devices.err;
    const auto d = nlohmann::json::parse(devices.out);
    ASSERT_FALSE(d["devices"].empty());
    EXPECT_EQ(d["devices"][0]["path"], "/dev/hidraw2");
    EXPECT_TRUE(d["devices"][0]["feature"].is_number());

    // No mouse is a failure, in both forms.
    const Result none = RunTool({"devices", "--json"}, ContextWithBackend(false));
    // With --json a missing mouse still gives a complete document with an empty list on stdout
    // beside status 1. The text form has nothing to print there and explains itself on stderr.
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(nlohmann::json::parse(none.out)["devices"].empty());
    const Result noneText = RunTool({"devices"}, ContextWithBackend(false));
    EXPECT_EQ(noneText.status, 1);
    EXPECT_EQ(noneText.out, "");
    EXPECT_NE(noneText.err, "");
}

// reports only reads: no temporary copy, no file written or created, in the
// settings file's folder or the temporary one, even where neither could be.
TEST(CtlReportsTest, PrintsTheUploadsBytesWithoutTouchingAnyFile) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "settings");
    std::filesystem::create_directories(dir / "tmp");
    const std::string ini = (dir / "settings" / "config.ini").string();
    const std::string text = "[Init]\nCurConfig=1\n[Config3]\nK1=1\nK2=31\nFIRE_TIME=120\n";
    WriteFile(ini, text);
    // Nine reports: one for each of the six buttons, then three more. K2=31 shows as 1F in the
    // second, and the buttons the section does not name are sent as 00.
    const std::string expected =
        "07 10 01 01\n07 10 02 1F\n07 10 03 00\n07 10 05 00\n07 10 04 00\n07 10 06 00\n"
        "07 11 00 00\n07 09 00 80\n07 12 0F 00\n";

    // Non-blocking, so that the read at the end returns at once when no event is waiting instead
    // of hanging the test.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Everything that changes a folder or a file in it, but no plain opening or reading, because
    // the commands do have to read the settings file. The watches are added after the test wrote
    // its own file, so that write is not counted.
    constexpr std::uint32_t kWrites = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO |
                                      IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;
    for (const char* folder : {"settings", "tmp"})
        ASSERT_GE(::inotify_add_watch(watch, (dir / folder).c_str(), kWrites), 0) << folder;

    // TMPDIR points first to a watched folder, where a temporary copy would be noticed, then to
    // one that does not exist, where making a copy would fail.
    for (const char* tmp : {"tmp", "missing"}) {
        const test::ScopedEnv tmpdir("TMPDIR", (dir / tmp).string());
        const Result r = RunTool({"reports", "--settings", ini, "--profile", "3"});
        EXPECT_EQ(r.status, 0) << tmp << ": " << r.err;
        EXPECT_EQ(r.out, expected) << tmp;
        const Result json = RunTool({"reports", "--settings", ini, "--profile", "3", "--json"});
        EXPECT_EQ(json.status, 0) << tmp << ": " << json.err;
    }
    // The kernel writes inotify_event records into the buffer, so it needs their alignment.
    alignas(inotify_event) char buffer[4096];
    // With no event queued the non-blocking read fails and returns -1. A single change in either
    // folder would give a positive number of bytes.
    EXPECT_LE(::read(watch, buffer, sizeof buffer), 0) << "a file was written or created";
    ::close(watch);
    EXPECT_EQ(ReadFile(ini), text);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(CtlRootTest, WritingCommandsRefuseRootOnlyInAnotherUsersFolder) {
    ScratchDir dir;
    const std::string ini = (dir / "c.ini").string();
    WriteFile(ini, "[Init]\nCurConfig=1\n");
    // One set of facts the root check may find, and what the command then has to do.
    struct Case {
        RootFacts facts;
        int status;  // of upload without a mouse: 1 either way
        bool refused;
        bool warned;
    };
    // The facts by their effect: without the first nothing is refused. With it, the second lets
    // the command pass quietly and the third lets it pass with a warning. When the fourth is false
    // there is nothing to refuse even for root.
    const Case cases[] = {
        {{false, false, false, true}, 1, false, false},
        {{true, false, false, true}, 1, true, false},
        {{true, true, false, true}, 1, false, false},
        {{true, false, true, true}, 1, false, true},
        {{true, false, false, false}, 1, false, false},
    };
    for (const auto& c : cases) {
        // switch and dpi write the settings file when no window serves them.
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"upload"}, {"run"}, {"switch", "2"}, {"dpi", "up"}}) {
            // The backend has no mouse, so a command that passes the root check still ends with
            // status 1. Whether it was refused can therefore only be told from the text on stderr.
            const std::string command = words.front();
            CtlContext context = ContextWithBackend(false);
            std::string asked;
            // Notes which folder the command asks about, then answers with the facts of the row.
            context.rootFacts = [&](const std::string& folder) {
                asked = folder;
                return c.facts;
            };
            bool prepared = false;
            // The assignment both records the call and returns true, which tells the command that
            // the folder is ready.
            context.prepareUserFolder = [&] { return prepared = true; };
            context.userFolder = dir.path().string();
            const Result r = RunTool(words, context);
            // No --settings is given, so the folder asked about has to be the user's folder from
            // the context.
            EXPECT_EQ(asked, dir.path().string()) << command;
            const bool refused = r.err.find("refusing to run as root") != std::string::npos;
            EXPECT_EQ(refused, c.refused) << command << r.err;
            EXPECT_EQ(r.err.find("warning: running as root") != std::string::npos, c.warned)
                << command << r.err;
            // A refusal creates nothing; the text assumes no sudo.
            EXPECT_EQ(prepared, !c.refused) << command;
            EXPECT_EQ(r.err.find("sudo"), std::string::npos) << r.err;
            if (c.refused) {
                EXPECT_NE(r.err.find("PELORIX_ALLOW_ROOT=1"), std::string::npos);
            }
        }
    }
    // A relative --settings is a file of the current folder.
    {
        // The name "c.ini" has no folder part. The check must get the full path of the current
        // folder and not an empty string.
        CtlContext relative = ContextWithBackend(false);
        std::string asked;
        relative.rootFacts = [&](const std::string& folder) {
            asked = folder;
            return RootFacts{};
        };
        RunTool({"upload", "--settings", "c.ini"}, relative);
        EXPECT_EQ(asked, std::filesystem::current_path().string());
    }
    // Reading commands never ask.
    WriteFile(ini, "[Init]\nCurConfig=1\n[Config1]\nK1=1\n");
    CtlContext context;
    // Being called at all is the failure. The return is there only because the hook must give a
    // value.
    context.rootFacts = [](const std::string&) -> RootFacts {
        ADD_FAILURE() << "asked";
        return {};
    };
    EXPECT_EQ(RunTool({"profile", "--settings", ini, "--profile", "1"}, context).status, 0);
}

TEST(RootPolicyTest, TheOwnerOfTheNearestExistingFolderDecides) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    ScratchDir dir;
    const auto home = dir / "home";
    std::filesystem::create_directories(home);
    // Any owner other than root will do; the id 1000 does not have to belong to an account.
    ASSERT_EQ(::chown(home.c_str(), 1000, 1000), 0);
    // Neither .config nor pelorix exists below home, so the search goes up to home itself, which
    // belongs to user 1000.
    const RootFacts user = GatherRootFacts((home / ".config/pelorix").string(), "/usr/bin");
    EXPECT_TRUE(user.root);
    EXPECT_TRUE(user.folderOfAnotherUser);
    EXPECT_FALSE(user.inProgramFolder);
    // The scratch folder was made by this process, so it is root's own. Given as the program
    // folder too, it counts as lying inside it.
    const RootFacts own = GatherRootFacts(dir.path().string(), dir.path().string());
    EXPECT_FALSE(own.folderOfAnotherUser);
    EXPECT_TRUE(own.inProgramFolder);
}

// upload and run against an in-memory mouse: the reports it took, as "07 10 01 01".
struct MouseRig {
    // The factory lambda captures this, so a rig must stay where it was built while a command may
    // use its context.
    MouseRig() {
        context.makeBackend = [this](const std::string&) {
            auto backend = std::make_unique<test::FakeHidBackend>();
            // The command owns the backend and destroys it when it ends. The shared node stays, so
            // the reports can be read afterwards.
            node = backend->AddMouse();
            return std::unique_ptr<HidBackend>(std::move(backend));
        };
        // An empty pointer: these commands get no desktop pointer settings at all.
        context.makePointerSettings = [] { return std::unique_ptr<PointerSettings>(); };
    }
    // What the mouse was sent, in order. The list is also empty when no backend was ever asked
    // for, so "nothing was uploaded" can be checked in both cases.
    std::vector<std::string> Reports() const {
        std::vector<std::string> reports;
        // node is null until a command opens the backend. The decltype gives an empty list of the
        // same type for that case.
        for (const auto& report :
             node ? node->SentFeatureReports() : decltype(node->SentFeatureReports()){}) {
            std::string text;
            // Four bytes are as many as a text line of the reports command shows, so the two can
            // be compared directly.
            for (std::size_t i = 0; i < 4 && i < report.size(); ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", report[i]);
                text += (i > 0 ? " " : "") + std::string(hex);
            }
            reports.push_back(text);
        }
        return reports;
    }
    std::shared_ptr<test::FakeHidNode> node;
    CtlContext context;
};

// Every command that takes a profile, at the edges of its range: profile and
// reports read any profile section (1 to 5, 6 the snapshot of the last upload,
// 7 the section of an import or export file); upload and switch give the mouse
// one of its five profiles. The command's help and the manual page name the
// same range.
TEST(CtlProfileRangeTest, EachCommandTakesItsProfilesAndRefusesTheRestByName) {
    ScratchDir dir;
    const std::string ini = (dir / "c.ini").string();
    // Section n: K2 = 30 + n, and a DPI step and lighting of its own, which the
    // DPI report of an upload carries.
    const auto section = [](int n, int as) {
        // n chooses the values and as the number in the section's name, so section(7, 1) is
        // [Config1] with the values of section 7: K2=37, DPI_SET1=2 and LED_STATUS=1. The button
        // alone would not do, since functions 31 and 32 both go to the mouse as 1F. The pair of n
        // % 5 and n / 5 is different for each n from 1 to 7.
        return "[Config" + std::to_string(as) + "]\nK1=1\nK2=3" + std::to_string(n) +
               "\nDPI_SET1=" + std::to_string(n % 5) +
               "\nDPI_SET_EN1=1\nLED_STATUS=" + std::to_string(n / 5) + "\n";
    };
    std::string text = "[Init]\nCurConfig=1\nVER_SEL=1\n";
    for (int n = 1; n <= 7; ++n)
        text += section(n, n);

    const std::string readHelp =
        "The profile, 1 to 7: 1 to 5 the profiles, 6 the snapshot of the last upload, 7 the "
        "section of an import or export file.";
    const std::string sectionNote =
        " (6, the snapshot of the last upload, and 7, the section of an import or export file, "
        "are read by 'profile' and 'reports')";
    // Builds the whole of stderr for a refusal, such as "pelorixctl: --profile: Value 8 not in
    // range 1 to 7" and the line that points to the help.
    const auto refused = [](const std::string& option, const std::string& n, int last,
                            const std::string& note = "") {
        return "pelorixctl: " + option + ": Value " + n + " not in range 1 to " +
               std::to_string(last) + note + "\nTry 'pelorixctl --help'.\n";
    };
    struct Row {
        std::string command;
        std::string n;
        std::string refusal;  // empty: taken
    };
    // The rows take each limit and the number just beyond it. Upload and switch add the note only
    // for 6 and 7, which other commands do accept; 0 and 8 are no profile for any command, so they
    // get the plain refusal.
    const Row rows[] = {
        {"profile", "0", refused("--profile", "0", 7)},
        {"profile", "1", ""},
        {"profile", "5", ""},
        {"profile", "6", ""},
        {"profile", "7", ""},
        {"profile", "8", refused("--profile", "8", 7)},
        {"reports", "0", refused("--profile", "0", 7)},
        {"reports", "1", ""},
        {"reports", "5", ""},
        {"reports", "6", ""},
        {"reports", "7", ""},
        {"reports", "8", refused("--profile", "8", 7)},
        {"upload", "0", refused("--profile", "0", 5)},
        {"upload", "1", ""},
        {"upload", "5", ""},
        {"upload", "6", refused("--profile", "6", 5, sectionNote)},
        {"upload", "7", refused("--profile", "7", 5, sectionNote)},
        {"upload", "8", refused("--profile", "8", 5)},
        {"switch", "0", refused("N", "0", 5)},
        {"switch", "1", ""},
        {"switch", "5", ""},
        {"switch", "6", refused("N", "6", 5, sectionNote)},
        {"switch", "7", refused("N", "7", 5, sectionNote)},
        {"switch", "8", refused("N", "8", 5)},
    };
    for (const Row& row : rows) {
        const std::string why = row.command + " " + row.n;
        WriteFile(ini, text);  // upload and switch write it
        // switch takes the profile as a word of its own, which its refusals call N; the other
        // commands take it with --profile.
        const std::vector<std::string> words =
            row.command == "switch"
                ? std::vector<std::string>{"switch", row.n, "--settings", ini}
                : std::vector<std::string>{row.command, "--settings", ini, "--profile", row.n};
        MouseRig rig;  // the mouse of upload and switch, which find no running window
        const Result r = RunTool(words, rig.context);
        if (!row.refusal.empty()) {
            EXPECT_EQ(r.status, kCtlUsage) << why;
            EXPECT_EQ(r.out, "") << why;
            EXPECT_EQ(r.err, row.refusal) << why;
            // The number has to be refused before the mouse or the file is touched, not after half
            // of the work.
            EXPECT_EQ(rig.Reports(), std::vector<std::string>{}) << why;
            EXPECT_EQ(ReadFile(ini), text) << why;
            continue;
        }
        EXPECT_EQ(r.status, kCtlOk) << why << ": " << r.err;
        EXPECT_EQ(r.err, "") << why;
        const int n = std::stoi(row.n);
        if (row.command == "profile") {
            // The newlines on both sides make this a whole line, so K2=3 followed by another digit
            // cannot pass for it.
            EXPECT_NE(r.out.find("\nK2=3" + row.n + "\n"), std::string::npos) << why << r.out;
            EXPECT_EQ(ReadFile(ini), text) << why;
        } else if (row.command == "reports") {
            // The same reports as profile 1 of a file that holds section n's values.
            const std::string same = (dir / "same.ini").string();
            // Sections 6 and 7 cannot be compared with an upload, because upload refuses them. The
            // same values under the name of profile 1 give the reports to expect.
            WriteFile(same, "[Init]\nCurConfig=1\nVER_SEL=1\n" + section(n, 1));
            const Result expected = RunTool({"reports", "--settings", same, "--profile", "1"});
            EXPECT_EQ(r.out, expected.out) << why;
            EXPECT_NE(r.out.find("07 09 00 "), std::string::npos) << why << r.out;
            EXPECT_EQ(ReadFile(ini), text) << why;
        } else {
            // rfind with position 0 can match only at the start, so this asks whether the output
            // begins with that line.
            EXPECT_EQ(r.out.rfind("Uploaded profile " + row.n + " to /dev/hidraw0.\n", 0), 0u)
                << why << r.out;
            EXPECT_FALSE(rig.Reports().empty()) << why;
            // Both commands also make the profile the current one in the file.
            EXPECT_EQ(ReadCurrentProfile(ini), n) << why;
        }
    }
    // Sections 1 to 7 give seven different uploads, so each row above read its own.
    std::set<std::string> uploads;
    // The last row of the table is a refused one, so the file holds all seven sections again as
    // they were written.
    for (int n = 1; n <= 7; ++n)
        uploads.insert(RunTool({"reports", "--settings", ini, "--profile", std::to_string(n)}).out);
    EXPECT_EQ(uploads.size(), 7u);

    struct Words {
        std::string command;
        std::string help;  // what COMMAND --help says of the number
        std::string man;   // what the manual page's paragraph says of it
    };
    const Words words[] = {
        {"profile", readHelp,
         "Print profile N of FILE as KEY=value lines: 1\\-5 the profiles, 6 the snapshot of the "
         "last upload, 7 the section of an import or export file."},
        {"reports", readHelp, "Run the upload of profile N (1\\-7, as for .BR profile )"},
        {"upload", "The profile, 1 to 5 (default: the current profile).",
         "Upload profile N (1\\-5; default: the current profile) to the mouse."},
        {"switch", "The profile, 1 to 5.", "Switch to profile N (1\\-5)"},
    };
    // The manual page with its lines joined.
    std::string man;
    {
        // The page breaks its lines anywhere, so they are joined with spaces to find a phrase that
        // runs over a line end. The roff macros stay in the text, which is why one expected phrase
        // contains ".BR profile".
        std::istringstream lines(
            ReadFile(std::string(PELORIX_SOURCE_DIR) + "/resources/man/pelorixctl.1"));
        for (std::string line; std::getline(lines, line);)
            man += line + " ";
    }
    for (const Words& w : words) {
        const Result help = RunTool({w.command, "--help"});
        EXPECT_EQ(help.status, kCtlOk) << w.command;
        EXPECT_NE(help.out.find(w.help), std::string::npos) << w.command << "\n" << help.out;
        // No second range beside the text (CLI11's own "INT in [1 - 5]").
        EXPECT_EQ(help.out.find("[1 - "), std::string::npos) << w.command << "\n" << help.out;
        // A command that takes five profiles must not mention the wider range of the reading
        // commands in its help.
        if (w.help.find("1 to 7") == std::string::npos) {
            EXPECT_EQ(help.out.find("1 to 7"), std::string::npos) << w.command << help.out;
        }
        // A command's paragraph begins with .TP and .B and its name. The space behind the name
        // keeps a longer word from matching.
        const std::size_t start = man.find(".TP .B " + w.command + " ");
        ASSERT_NE(start, std::string::npos) << w.command;
        // The search starts behind this paragraph's own .TP, or it would find that one again.
        // After the last paragraph end is npos, and substr then takes the rest of the page.
        const std::size_t end = man.find(".TP", start + 3);
        const std::string paragraph = man.substr(start, end - start);
        EXPECT_NE(paragraph.find(w.man), std::string::npos) << w.command << "\n" << paragraph;
    }
}

TEST(CtlUploadTest, ASettingsFileThatCannotBeReadIsAnErrorAndNothingIsUploaded) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string path;
    };
    std::filesystem::create_directories(dir / "folder");
    ::mkfifo((dir / "fifo.ini").c_str(), 0600);
    // One byte more than the limit for a settings file.
    WriteFile(dir / "huge.ini", std::string(kMaxProfileFileBytes + 1, ' '));
    // The FIFO has no writer, and a plain blocking open for reading would wait for one. A command
    // that tried it would hang here instead of failing.
    std::vector<Case> cases = {
        {"folder", (dir / "folder").string()},
        {"FIFO", (dir / "fifo.ini").string()},
        {"huge file", (dir / "huge.ini").string()},
    };
    // Permission bits do not stop root, so that row needs an ordinary user.
    if (::geteuid() != 0) {
        WriteFile(dir / "secret.ini", "[Init]\nCurConfig=1\n");
        std::filesystem::permissions(dir / "secret.ini", std::filesystem::perms::none);
        cases.push_back({"no read permission", (dir / "secret.ini").string()});
    }
    for (const Case& c : cases) {
        // The file has to be refused with a named profile as well as without one, and by run just
        // as by upload.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"upload", "--settings", c.path},
              std::vector<std::string>{"upload", "--settings", c.path, "--profile", "1"},
              std::vector<std::string>{"run", "--settings", c.path}}) {
            MouseRig rig;
            const Result r = RunTool(args, rig.context);
            EXPECT_EQ(r.status, 1) << c.name << " " << args[0];
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_NE(r.err.find(c.path), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("nothing was uploaded"), std::string::npos) << r.err;
            EXPECT_EQ(rig.Reports(), std::vector<std::string>{}) << c.name;
        }
    }
    // The commands must not have put a file in the folder's place or cut the huge file short.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_EQ(std::filesystem::file_size(dir / "huge.ini"), kMaxProfileFileBytes + 1);
}

// UTF-16LE of ASCII text, with or without the byte-order mark.
std::string Utf16Le(std::string_view text, bool bom) {
    std::string bytes = bom ? "\xFF\xFE" : "";
    for (const char c : text) {
        // The low byte comes first and the high byte of an ASCII character is 0, so 'K' becomes 4B
        // 00.
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// A settings file that holds no section for the profile is no profile of
// zeros: upload says what is missing and what to do, sends nothing and leaves
// the file as it was. A file that is no settings file at all is never written.
TEST(CtlUploadTest, AFileWithoutTheProfilesSectionUploadsNothingAndIsLeftAsItWas) {
    const std::string valid =
        "[Init]\nCurConfig=2\n[Config2]\nK1=1\nK2=3\nK3=4\nK4=5\nK5=2\nK6=3\nFIRE_TIME=40\n";
    // The E is written as \x45 because a plain E behind \x7F would be read as one more hexadecimal
    // digit.
    std::string garbage = "\x7F\x45LF\x02\x01\x01";
    // 73 is odd, so the first 256 steps give each byte value once (11, 84, 157 and so on),
    // including zero bytes and line ends.
    for (int i = 0; i < 300; ++i)
        garbage += static_cast<char>((i * 73 + 11) % 256);
    struct Case {
        const char* name;
        std::string bytes;
        // A part of the message the command must print for these bytes.
        const char* said;  // nullptr: uploaded
    };
    const Case cases[] = {
        {"empty", "", "holds no section [Config2], so profile 2 is not in it"},
        {"blank lines and a comment", "\n\r\n; mine\n", "holds no section [Config2]"},
        {"other profiles only", "[Init]\nCurConfig=2\n[Config1]\nK1=1\n",
         "holds no section [Config2]"},
        {"garbage bytes", garbage, "is not a settings file"},
        {"text without sections", "just some words\nK1=1\n", "is not a settings file"},
        {"UTF-16 without a byte-order mark", Utf16Le(valid, false),
         "is UTF-16 text without a byte-order mark"},
        {"valid", valid, nullptr},
        {"valid UTF-16 with a byte-order mark", Utf16Le(valid, true), nullptr},
        // Missing keys of a section that is there still read as 0.
        {"the section without keys", "[Config2]\n", nullptr},
    };
    for (const Case& c : cases) {
        // The same file is reached in two ways: as config.ini in the user's folder, or by name
        // with --settings. The advice in the message depends on which it was.
        for (const bool defaultFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (defaultFile ? ", default file" : ", --settings"));
            ScratchDir dir;
            const std::string settings = (dir / "config.ini").string();
            WriteFile(settings, c.bytes);
            MouseRig rig;
            rig.context.userFolder = dir.path().string();
            std::vector<std::string> args = {"upload", "--profile", "2"};
            if (!defaultFile)
                args.insert(args.end(), {"--settings", settings});
            const Result r = RunTool(args, rig.context);
            if (c.said == nullptr) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_FALSE(rig.Reports().empty());
                // This holds for the section without keys too: its K1 reads as 0, the upload puts
                // the missing left click into slot 1, and the saved file then says 1.
                EXPECT_EQ(ReadProfileString(settings, "Config2", "K1", 5), "1");
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("pelorixctl: " + settings), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("nothing was uploaded"), std::string::npos) << r.err;
            // What to do: the default file can go (the factory file replaces it).
            EXPECT_NE(r.err.find(defaultFile ? "move it away" : "give --settings"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(rig.Reports(), std::vector<std::string>{});
            // Compared byte for byte: a refused file must not even be written back in a tidier
            // form.
            EXPECT_EQ(ReadFile(settings), c.bytes);
            // switch uploads as upload does; run uploads the current profile.
            for (std::vector<std::string> other :
                 {std::vector<std::string>{"switch", "2"}, std::vector<std::string>{"run"}}) {
                // A settings file without a current profile: said differently, below.
                if (other[0] == "run" && c.bytes.find("CurConfig") == std::string::npos &&
                    std::string_view(c.said).starts_with("holds no section")) {
                    // Only run is skipped, for the empty file and the one with just a comment,
                    // where it has no current profile to look for. The file with other profiles
                    // only names profile 2 and is tried. The files that are no settings file are
                    // tried as well, because that is what run must say about them.
                    continue;
                }
                if (!defaultFile)
                    other.insert(other.end(), {"--settings", settings});
                // A rig of its own, so that an empty list of reports speaks for this command
                // alone.
                MouseRig again;
                again.context.userFolder = dir.path().string();
                const Result o = RunTool(other, again.context);
                EXPECT_EQ(o.status, 1) << other[0];
                EXPECT_NE(o.err.find(c.said), std::string::npos) << other[0] << ": " << o.err;
                EXPECT_EQ(again.Reports(), std::vector<std::string>{}) << other[0];
                EXPECT_EQ(ReadFile(settings), c.bytes) << other[0];
            }
        }
    }
    // run on a file that names no current profile uploads nothing either.
    ScratchDir dir;
    const std::string settings = (dir / "config.ini").string();
    // This is the case left out above: an empty file is acceptable in form, but it does not tell
    // run which profile to upload.
    WriteFile(settings, "");
    MouseRig rig;
    const Result r = RunTool({"run", "--settings", settings}, rig.context);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("names no current profile"), std::string::npos) << r.err;
    EXPECT_EQ(rig.Reports(), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(settings), "");
    // A missing file is still created by the upload, as the program does.
    MouseRig fresh;
    // Missing and empty are treated differently: an empty file is refused, while one that does not
    // exist is made, with the uploaded profile as its current one.
    const std::string created = (dir / "new.ini").string();
    EXPECT_EQ(RunTool({"upload", "--settings", created, "--profile", "2"}, fresh.context).status,
              0);
    EXPECT_FALSE(fresh.Reports().empty());
    EXPECT_EQ(ReadProfileString(created, "Init", "CurConfig", 5), "2");
}

TEST(CtlUploadTest, AProfileWithoutLeftClickIsUploadedWithTheLeftClickInSlotOne) {
    ScratchDir dir;
    const std::string settings = (dir / "config.ini").string();
    // No key has the value 1, so this profile would leave the mouse without a left click.
    WriteFile(settings, "[Init]\nCurConfig=2\n[Config2]\nK1=2\nK2=3\nK3=4\nK4=5\nK5=2\nK6=3\n");
    MouseRig rig;
    const Result r = RunTool({"upload", "--settings", settings}, rig.context);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> reports = rig.Reports();
    ASSERT_GE(reports.size(), 6u);
    // K1=2 is sent as 01, the left click, and the other buttons keep their functions. The fourth
    // and fifth reports are crossed: K4=5 goes to slot 05 and K5=2 to slot 04.
    EXPECT_EQ(std::vector<std::string>(reports.begin(), reports.begin() + 6),
              (std::vector<std::string>{"07 10 01 01", "07 10 02 03", "07 10 03 04", "07 10 05 05",
                                        "07 10 04 02", "07 10 06 03"}));
    // The correction is saved as well, so the file and the mouse agree afterwards.
    EXPECT_EQ(ReadProfileString(settings, "Config2", "K1", 5), "1");
}

TEST(CtlUploadTest, AnUploadWhoseSaveFailedIsNoSuccess) {
    ScratchDir dir;
    // The folder of the settings file is gone: the mouse gets the profile, the file cannot.
    const std::string settings = (dir / "gone" / "config.ini").string();
    // A missing file alone is no obstacle, since upload creates it. Here its folder is missing
    // too, and the command does not make that.
    MouseRig rig;
    const Result r = RunTool({"upload", "--settings", settings, "--profile", "1"}, rig.context);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("Uploaded"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("cannot write " + settings), std::string::npos) << r.err;
    // The mouse takes the profile before the save is tried, so the reports are there although the
    // command fails.
    EXPECT_FALSE(rig.Reports().empty());
}

// The user's folder was made by root (an earlier "sudo pelorixctl upload"): the
// user's upload reaches the mouse but cannot save, and must say so. As root
// the upload runs in a child process as nobody; otherwise a folder the user
// cannot write stands in for root's.
TEST(CtlUploadTest, AnUploadIntoAFolderOfAnotherUserIsNoSuccess) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "pelorix");
    const std::string settings = (dir / "pelorix" / "config.ini").string();
    const std::string text = "[Init]\nCurConfig=1\n[Config1]\nK1=1\nK2=2\n";
    WriteFile(settings, text);
    // Returns a bool instead of using assertions, because it may run in a child process whose
    // failed assertions this process would never count. True means status 1, no claim of success,
    // the write error named, and reports that still reached the mouse.
    const auto upload = [&] {
        MouseRig rig;
        const Result r = RunTool({"upload", "--settings", settings}, rig.context);
        const bool claimed = r.out.find("Uploaded") != std::string::npos;
        const bool said = r.err.find("cannot write " + settings) != std::string::npos;
        return r.status == 1 && !claimed && said && !rig.Reports().empty();
    };
    using std::filesystem::perms;
    if (::geteuid() != 0) {
        // The file stays readable, but without write permission on the folder nothing can be
        // created or renamed in it.
        std::filesystem::permissions(dir / "pelorix", perms::owner_read | perms::owner_exec);
        EXPECT_TRUE(upload());
        // Given back so that the scratch folder can be removed.
        std::filesystem::permissions(dir / "pelorix", perms::owner_all);
    } else {
        std::filesystem::permissions(dir.path(), perms::all);  // nobody may look in
        // Giving up root cannot be undone, so it happens in a child and the test process keeps its
        // rights.
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(10);
            // The order matters: once the user id is changed, the process may no longer change its
            // groups. Status 120 tells this failure apart from a failed check.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(120);
            // _exit skips the destructors and exit handlers, which would otherwise remove the
            // scratch folder while the parent still uses it. An exception must not leave the child
            // either, or a second copy of the test program would carry on.
            try {
                ::_exit(upload() ? 0 : 1);
            } catch (...) {
                ::_exit(121);
            }
        }
        ASSERT_GT(child, 0);
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child stopped by its 10 second alarm did not exit normally, so a hang fails here as
        // well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(ReadFile(settings), text);
}

// A desktop without pointer settings.
class NoPointerSettings : public PointerSettings {
  public:
    // An empty optional says that there is no value to read, which is not the same as a speed of
    // 0.
    std::optional<int> MouseSpeed() override { return std::nullopt; }
    bool SetMouseSpeed(int) override { return false; }
    std::optional<int> ScrollLines() override { return std::nullopt; }
    bool SetScrollLines(int) override { return false; }
};

// udev out of reach, as in a container without netlink.
class UnavailableRemovalWatch : public RemovalWatch {
  public:
    // Fails at once and never calls the callback. The text given here comes out again in the
    // message run prints; problem is written without a check, so the caller must pass a valid
    // pointer.
    bool Start(RemovalCallback, std::string* problem) override {
        *problem = "no netlink here";
        return false;
    }
    void Stop() override {}
};

// A run on the fake mouse of backend (taken at the first open), with no
// desktop pointer values and no watch for unplugging.
CtlContext FakeMouseRunContext(std::unique_ptr<test::FakeHidBackend>& backend) {
    CtlContext context;
    // The backend is captured by reference and moved out at the first call, so the caller's
    // pointer must still exist when the command starts. A second call would get an empty pointer.
    context.makeBackend = [&backend](const std::string&) -> std::unique_ptr<HidBackend> {
        return std::move(backend);
    };
    context.makePointerSettings = []() -> std::unique_ptr<PointerSettings> {
        return std::make_unique<NoPointerSettings>();
    };
    context.makeRemovalWatch = []() -> std::unique_ptr<RemovalWatch> {
        return std::make_unique<UnavailableRemovalWatch>();
    };
    return context;
}

// Without the watch for unplugging, run says so once on stderr and goes on;
// the mouse's first failed read still ends it as a removal.
TEST(CtlRunTest, AWatchForUnpluggingThatCannotStartIsReportedAndAFailedReadStillEndsTheRun) {
    ScratchDir dir;
    const std::string settings = (dir / "config.ini").string();
    WriteFile(settings, "[Init]\nCurConfig=1\n[Config1]\nK1=1\n");
    ::setenv("PELORIX_INJECTOR", ("log:" + (dir / "inject.log").string()).c_str(), 1);
    auto backend = std::make_unique<test::FakeHidBackend>();
    // The node is fetched now because the backend itself goes to the command; through it the test
    // can still see the reports and unplug the mouse.
    const auto node = backend->AddMouse("/dev/hidraw2");
    CtlContext context = FakeMouseRunContext(backend);

    // The run's thread writes r before it sets ended, and the test reads r only after the join, so
    // r needs no lock.
    Result r{};
    std::atomic<bool> ended{false};
    std::thread run([&] {
        r = RunTool({"run", "--settings", settings}, context);
        ended.store(true);
    });
    // The upload follows the start of the watches.
    EXPECT_TRUE(test::WaitUntil([&] { return !node->SentFeatureReports().empty(); }));
    // The watch never started, so a failed read of the node is the only sign of removal that run
    // can get.
    node->Disconnect();
    const bool endedByRead = test::WaitUntil([&] { return ended.load(); });
    if (!endedByRead)
        ::pthread_kill(run.native_handle(), SIGTERM);  // the run's own thread takes it: no hang
    run.join();
    ::unsetenv("PELORIX_INJECTOR");

    EXPECT_TRUE(endedByRead);
    // A removed mouse is a normal end of a run, not an error.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("The mouse was removed."), std::string::npos) << r.out;
    // All lines that mention unplugging are collected and compared as a list, so a message printed
    // twice fails just as a missing one does.
    std::vector<std::string> said;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("unplugged") != std::string::npos)
            said.push_back(line);
    }
    EXPECT_EQ(said, (std::vector<std::string>{
                        "pelorixctl: cannot watch for the mouse being unplugged: no netlink here; "
                        "the driver stops at the first failed read instead"}))
        << r.err;
}

// The current folder, put back when the test is done with it.
class InFolder {
  public:
    // The old folder is noted before the change. The current folder belongs to the whole process,
    // so the run's thread sees the change too.
    explicit InFolder(const std::filesystem::path& folder)
        : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() {
        // The form with an error code does not throw, which a destructor must not do.
        std::error_code ec;
        std::filesystem::current_path(before_, ec);
    }
    // A copy would go back to the old folder a second time, and at the wrong moment.
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::filesystem::path before_;
};

// "run --settings settings.ini": a settings file named without a folder lies
// in the current folder, and so do the macro files beside it (not the root
// folder's). A press of the macro button plays the macro from there.
TEST(CtlRunTest, ASettingsFileNamedWithoutAFolderHasItsMacroFilesInTheCurrentFolder) {
    ScratchDir dir;
    WriteFile(dir / "settings.ini",
              "[Init]\nCurConfig=1\nVER_SEL=1\n[Config1]\nK1=1\nK2=2\nK3=41\nK4=5\nK5=4\n"
              "K6=6\nMACRO_MODE2=0\n");
    // One macro that presses and releases key 16 once. K3=41 in the settings file puts it on
    // button 3, and VER_SEL=1 goes with the file name Macro_EN.dat.
    MacroTable table;
    table.macroCount = 1;
    table.slots[0].SetName("Shift");
    table.slots[0].repeatCount = 1;
    table.slots[0].eventCount = 2;
    table.slots[0].events[0] = {16, 1, 1};
    table.slots[0].events[1] = {16, 2, 1};
    ASSERT_TRUE(SaveMacroFile(dir / "Macro_EN.dat", table));
    const std::filesystem::path log = dir / "inject.log";
    ::setenv("PELORIX_INJECTOR", ("log:" + log.string()).c_str(), 1);
    auto backend = std::make_unique<test::FakeHidBackend>();
    const auto node = backend->AddMouse("/dev/hidraw2");
    CtlContext context = FakeMouseRunContext(backend);

    Result r{};
    std::atomic<bool> ended{false};
    bool played = false;
    {
        // Declared before the thread and joined inside the same block, so the relative name means
        // this folder for as long as the run lasts.
        InFolder here(dir.path());
        std::thread run([&] {
            r = RunTool({"run", "--settings", "settings.ini"}, context);
            ended.store(true);
        });
        if (test::WaitUntil([&] { return !node->SentFeatureReports().empty(); })) {
            // The order counts: after an upload the driver waits for a click before it serves
            // buttons, so the macro button would do nothing without this report.
            node->PushInputReport({6, 0, 0, 0, 0, 0, 0, 0});     // the click that confirms
            node->PushInputReport({6, 0xF3, 0, 0, 0, 0, 0, 0});  // button 3: the macro
            node->PushInputReport({6, 0, 0, 0, 0, 0, 0, 0});
            // The whole log is compared: the macro must play exactly once, press before release,
            // and nothing else may be injected.
            played = test::WaitUntil([&] { return ReadFile(log) == "key 16 down\nkey 16 up\n"; });
        }
        // Done whether or not the macro played, because only the end of the run lets the join
        // below return.
        node->Disconnect();
        if (!test::WaitUntil([&] { return ended.load(); }))
            ::pthread_kill(run.native_handle(), SIGTERM);
        run.join();
    }
    ::unsetenv("PELORIX_INJECTOR");

    EXPECT_EQ(r.err.find("no macro file"), std::string::npos) << r.err;
    EXPECT_TRUE(played) << ReadFile(log) << r.err;
    // The upload saved the file it read.
    EXPECT_NE(ReadFile(dir / "settings.ini").find("[Config6]"), std::string::npos);
}

// The shipped layout files of both languages, which name the functions.
const std::string kData = PELORIX_BUILD_DIR;

// Profile 2 is current, with DPI level 1 active, levels 0, 1 and 3 switched on and level 2 off;
// the cases below rely on this. Profile 3 is there to show that a change to profile 2 leaves it
// alone.
const std::string kSetProfile =
    "[Init]\nCurConfig=2\nVER_SEL=1\n"
    "[Config2]\nK1=1\nK2=2\nK3=3\nK4=5\nK5=4\nK6=6\nDPI_LEVEL=1\nWHEEL_STATUS=0\n"
    "MACRO_MODE2=0\nDPI_SET1=1\nDPI_SET_EN1=1\nDPI_SET2=2\nDPI_SET_EN2=1\nDPI_SET3=3\n"
    "DPI_SET_EN3=0\nDPI_SET4=4\nDPI_SET_EN4=1\nLED_STATUS=0\nDPI_SPEED=4\nWHEEL_SPEED=2\n"
    "FIRE_TIME=50\n"
    "[Config3]\nK1=1\nK2=2\nK3=3\nK4=5\nK5=4\nK6=6\nDPI_LEVEL=0\nDPI_SET_EN1=1\n";

// Each item changes its own keys of the profile as the window's controls do,
// in the file alone with --no-upload; the output names what changed.
TEST(CtlSetTest, EachItemChangesItsKeysAsTheWindowsControlsDo) {
    struct Case {
        std::vector<std::string> words;           // after "set"
        std::string said;                         // the changes as printed
        std::map<std::string, std::string> keys;  // of [Config2] afterwards
    };
    // Levels count from 0 on the command line and from 1 in the file, so "dpi 0 4" writes
    // DPI_SET1. Functions are found by code or by name, whatever the case, with hyphens for spaces
    // and in either language. Switching off level 1, the active one, passes over level 2, which is
    // off, and lands on level 3.
    const Case cases[] = {
        {{"button", "4", "copy"}, "K4=31 (Copy)", {{"K4", "31"}}},
        {{"button", "4", "Select all"}, "K4=33 (Select all)", {{"K4", "33"}}},
        {{"button", "4", "LOCK-SCREEN"}, "K4=37 (Lock screen)", {{"K4", "37"}}},
        {{"button", "2", "复制"}, "K2=31 (Copy)", {{"K2", "31"}}},
        {{"button", "3", "21"}, "K3=21 (Play/Pause)", {{"K3", "21"}}},
        // The macro of the settings file's folder, by its name.
        {{"button", "5", "Greet"}, "K5=41 (Greet)", {{"K5", "41"}}},
        // The only left click moves to the next button, as the menu's choice does.
        {{"button", "1", "middle click"},
         "K1=3 (Middle click), K2=1 (Left click)",
         {{"K1", "3"}, {"K2", "1"}}},
        {{"dpi", "0", "4"}, "DPI_SET1=4", {{"DPI_SET1", "4"}}},
        {{"dpi-enabled", "2", "on"}, "DPI_SET_EN3=1", {{"DPI_SET_EN3", "1"}}},
        // Off on the active level: the next enabled level becomes active.
        {{"dpi-enabled", "1", "off"},
         "DPI_LEVEL=3, DPI_SET_EN2=0",
         {{"DPI_LEVEL", "3"}, {"DPI_SET_EN2", "0"}}},
        {{"level", "3"}, "DPI_LEVEL=3", {{"DPI_LEVEL", "3"}}},
        {{"lighting", "steady"}, "LED_STATUS=2 (Steady)", {{"LED_STATUS", "2"}}},
        {{"lighting", "3"}, "LED_STATUS=3 (Off)", {{"LED_STATUS", "3"}}},
        {{"wheel", "reverse"}, "WHEEL_STATUS=1", {{"WHEEL_STATUS", "1"}}},
        {{"fire", "300"}, "FIRE_TIME=300", {{"FIRE_TIME", "300"}}},
        {{"speed", "9"}, "DPI_SPEED=9", {{"DPI_SPEED", "9"}}},
        {{"scroll", "0"}, "WHEEL_SPEED=0", {{"WHEEL_SPEED", "0"}}},
        {{"wheel", "normal"}, "no value changed", {}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& w : c.words)
            joined += w + " ";
        SCOPED_TRACE(joined);
        ScratchDir dir;
        const std::string ini = (dir / "config.ini").string();
        WriteFile(ini, kSetProfile);
        MacroTable table;
        table.macroCount = 1;
        table.slots[0].SetName("Greet");
        // 41 is the code of the first macro, and its name "Greet" can only be found through this
        // file beside the settings file.
        ASSERT_TRUE(SaveMacroFile(dir / "Macro_EN.dat", table));
        // Read before the command runs, as the standard for the keys that must not change.
        MouseConfig before;
        LoadProfile(ini, 2, false, Language::English, before);

        CtlContext context;
        // The function names come from the layout files in this folder.
        context.dataFolder = kData;
        std::vector<std::string> args = {"set", "--settings", ini, "--no-upload"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const Result r = RunTool(args, context);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Profile 2: " + c.said + " (" + ini + "); not uploaded.\n");
        EXPECT_EQ(r.err, "");
        // Those keys and no others changed; the other profile is untouched.
        MouseConfig after;
        LoadProfile(ini, 2, false, Language::English, after);
        const auto was = ProfileKeyValues(before);
        const auto now = ProfileKeyValues(after);
        // Each key must hold either the value the case names or its old one. Both lists come from
        // the same function, so the same index means the same key.
        for (std::size_t i = 0; i < now.size(); ++i) {
            const auto it = c.keys.find(now[i].first);
            EXPECT_EQ(now[i].second, it == c.keys.end() ? was[i].second : it->second)
                << now[i].first;
        }
        EXPECT_EQ(ReadProfileString(ini, "Config3", "K4", 8), "5");
        EXPECT_EQ(ReadCurrentProfile(ini), 2);
    }
}

// What the window cannot make is refused with the reason and the choices,
// and the file stays as it was.
TEST(CtlSetTest, AValueTheWindowCannotMakeIsRefusedAndNothingChanges) {
    ScratchDir dir;
    const std::string ini = (dir / "config.ini").string();
    // A single level is switched on, and it has to stay on, or the mouse would have no DPI level
    // to use.
    const std::string onlyLevel0 =
        "[Init]\nCurConfig=1\n[Config1]\nK1=1\nDPI_SET_EN1=1\nDPI_SET_EN2=0\nDPI_SET_EN3=0\n"
        "DPI_SET_EN4=0\n";
    struct Case {
        std::string file;
        std::vector<std::string> words;  // after set --no-upload
        int status;
        std::string said;
    };
    // Status 2 is for a value that is never possible, status 1 for one that only this file rules
    // out, such as a level that is switched off. The numbers lie just beyond the limits: fire 301
    // where 300 is taken, speed 10 where 9 is.
    const Case cases[] = {
        {kSetProfile, {"button", "4", "frobnicate"}, 2, "'frobnicate' names no function"},
        // The list names what there is, in the file's language.
        {kSetProfile, {"button", "4", "frobnicate"}, 2, "31 Copy, 32 Paste"},
        // Category entries, codes no menu gives and macros that are not there.
        {kSetProfile, {"button", "4", "Shortcuts"}, 2, "names no function"},
        {kSetProfile, {"button", "4", "7"}, 2, "names no function"},
        {kSetProfile, {"button", "4", "27"}, 2, "names no function"},
        {kSetProfile, {"button", "4", "41"}, 2, "names no function"},
        {kSetProfile, {"button", "7", "copy"}, 2, "SLOT"},
        {kSetProfile, {"dpi", "4", "1"}, 2, "LEVEL"},
        {kSetProfile, {"dpi", "0", "5"}, 2, "STEP"},
        {kSetProfile, {"lighting", "disco"}, 2, "0 Slow cycle, 1 Fast cycle, 2 Steady, 3 Off"},
        {kSetProfile, {"fire", "301"}, 2, "MS"},
        {kSetProfile, {"speed", "10"}, 2, "N"},
        {kSetProfile, {"wheel", "backwards"}, 2, "normal|reverse"},
        {kSetProfile, {"level", "2"}, 1, "DPI level 2 is switched off"},
        {onlyLevel0, {"dpi-enabled", "0", "off"}, 1, "DPI level 0 is the only level switched on"},
        {kSetProfile,
         {"frobnicate", "1"},
         2,
         "The items of set are: button, dpi, dpi-enabled, "
         "level, lighting, wheel, fire, speed, scroll."},
        {kSetProfile, {}, 2, "The items of set are: button"},
        {"[Init]\nCurConfig=1\n[Config2]\nK1=1\n",
         {"fire", "20"},
         1,
         "holds no section [Config1], so profile 1 is not in it"},
        {"# Pelorix\n\nSome words, no sections.\n", {"fire", "20"}, 1, "is not a settings file"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& w : c.words)
            joined += w + " ";
        SCOPED_TRACE(joined);
        // Written again for each case, so that one case that did change the file cannot spoil the
        // next.
        WriteFile(ini, c.file);
        CtlContext context;
        context.dataFolder = kData;
        std::vector<std::string> args = {"set", "--settings", ini, "--no-upload"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const Result r = RunTool(args, context);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(ini), c.file);
    }
}

// Without a running driver set uploads the changed profile to the mouse, which
// then holds what the file holds; without the mouse nothing changes at all.
TEST(CtlSetTest, WithoutADriverTheChangeGoesToTheMouseOrNowhere) {
    // With the session bus out of reach no running driver can be found, not even a real one on the
    // desktop where the test runs, and set has to reach for the mouse itself.
    const test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::string("disabled:"));
    ScratchDir dir;
    const std::string ini = (dir / "config.ini").string();
    WriteFile(ini, kSetProfile);
    MouseRig rig;
    rig.context.dataFolder = kData;
    Result r =
        RunTool({"set", "--settings", ini, "--profile", "3", "button", "3", "paste"}, rig.context);
    ASSERT_EQ(r.status, 0) << r.err;
    // The first line ends behind the file's name, without the "not uploaded" of --no-upload; what
    // the upload says follows on lines of its own.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Profile 3: K3=32 (Paste) (" + ini + ");");
    EXPECT_NE(r.out.find("Uploaded profile 3 to /dev/hidraw0.\n"), std::string::npos) << r.out;
    // Slot 3's report makes the mouse hand the button to the PC; profile 3 is current.
    const std::vector<std::string> reports = rig.Reports();
    ASSERT_GE(reports.size(), 3u);
    // Paste is function 32, yet the mouse is sent 1F, the same byte as for Copy.
    EXPECT_EQ(reports[2], "07 10 03 1F");
    EXPECT_EQ(ReadProfileString(ini, "Config3", "K3", 8), "32");
    EXPECT_EQ(ReadCurrentProfile(ini), 3);
    // The same reports as an upload of the file now sends.
    const Result expected = RunTool({"reports", "--settings", ini, "--profile", "3"});
    // Joined with newlines, the reports taken by the mouse have the form the reports command
    // prints.
    std::string sent;
    for (const auto& line : reports)
        sent += line + "\n";
    EXPECT_EQ(sent, expected.out);

    const std::string before = ReadFile(ini);
    // Saving first and uploading afterwards would leave a changed file behind here. The command
    // has to find the mouse before it writes.
    CtlContext noMouse = ContextWithBackend(false);
    noMouse.dataFolder = kData;
    r = RunTool({"set", "--settings", ini, "fire", "100"}, noMouse);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("found"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was changed; 'set --no-upload' changes the file alone"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(ini), before);
}

// profile prints the names the window shows beside the codes, in the file's
// language or --lang's, as text and as JSON; the file defaults as for the
// writing commands, and a file without the profile is an error, not zeros.
TEST(CtlProfileTest, NamesStandBesideTheCodesAndAFileThatIsNoSettingsFileIsAnError) {
    ScratchDir dir;
    const std::string ini = (dir / "config.ini").string();
    // K3=41 needs the macro file for its name, and FIRE_TIME is left out on purpose, to be read as
    // 0.
    WriteFile(ini,
              "[Init]\nCurConfig=2\nVER_SEL=1\n[Config2]\nK1=1\nK2=31\nK3=41\nK4=6\n"
              "K5=4\nK6=26\nLED_STATUS=2\n");
    MacroTable table;
    table.macroCount = 1;
    table.slots[0].SetName("Greet");
    ASSERT_TRUE(SaveMacroFile(dir / "Macro_EN.dat", table));
    CtlContext context;
    context.dataFolder = kData;
    context.userFolder = dir.path().string();

    // No options at all: the file comes from the user's folder and the profile, 2, from its
    // CurConfig.
    Result r = RunTool({"profile"}, context);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("DPI_LEVEL")),
              "K1=1 (Left click)\nK2=31 (Copy)\nK3=41 (Greet)\nK4=6 (DPI cycle)\nK5=4 (Back)\n"
              "K6=26 (Mute)\n");
    EXPECT_NE(r.out.find("\nLED_STATUS=2 (Steady)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nFIRE_TIME=0\n"), std::string::npos) << r.out;
    // --lang changes the names only; the codes stay as they are in the file.
    r = RunTool({"profile", "--lang", "cn", "--json"}, context);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["profile"], 2);
    EXPECT_EQ(json["settings"], ini);
    EXPECT_EQ(json["values"]["K2"], 31);
    EXPECT_EQ(json["names"]["K2"], "\xE5\xA4\x8D\xE5\x88\xB6");  // 复制
    EXPECT_EQ(json["names"]["LED_STATUS"], "\xE5\xB8\xB8\xE4\xBA\xAE");
    // A plain number has no name, so the key is missing from names instead of standing there
    // empty.
    EXPECT_FALSE(json["names"].contains("FIRE_TIME"));
    // reports defaults alike.
    r = RunTool({"reports"}, context);
    EXPECT_EQ(r.status, 0) << r.err;
    // Each line is eleven characters and a newline, so 24 characters are the first two reports.
    EXPECT_EQ(r.out.substr(0, 24), "07 10 01 01\n07 10 02 1F\n");

    // Text that is no settings file, and a settings file without the profile.
    for (const std::string& text : {std::string("# Pelorix\n\nA mouse tool. [link](x)\n"),
                                    std::string("[Init]\nCurConfig=2\n[Config1]\nK1=1\n")}) {
        WriteFile(ini, text);
        for (const char* command : {"profile", "reports"}) {
            // The profile is named on the command line, so a missing current profile cannot be the
            // reason for the failure.
            r = RunTool({command, "--profile", "2"}, context);
            EXPECT_EQ(r.status, 1) << command << " " << text;
            EXPECT_EQ(r.out, "") << command;
            EXPECT_NE(r.err, "") << command;
        }
    }
}

// A missing or unknown command, and set without its item, list what there is.
TEST(CtlErrorsTest, AMissingOrUnknownCommandListsTheCommands) {
    // The comparison is with the whole of stderr, so a new command, or a new order in the list,
    // has to be entered here as well.
    const std::string commands =
        "The commands are: profile, reports, devices, upload, set, run, macros, status, switch, "
        "dpi.\nTry 'pelorixctl --help'.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The last row shows that the unknown command is reported and not its option, since without a
    // known command no option can be judged.
    const Case cases[] = {
        {{}, "pelorixctl: a command is required.\n" + commands},
        {{"frobnicate"}, "pelorixctl: unknown command 'frobnicate'.\n" + commands},
        {{"frobnicate", "--profile", "2"},
         "pelorixctl: unknown command 'frobnicate'.\n" + commands},
    };
    for (const Case& c : cases) {
        const Result r = RunTool(c.args);
        EXPECT_EQ(r.status, kCtlUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    const std::string items =
        "The items of set are: button, dpi, dpi-enabled, level, lighting, wheel, fire, speed, "
        "scroll.\nTry 'pelorixctl set --help'.\n";
    // The item is judged before the settings file is looked at: x.ini is never made by this test,
    // and the message is still about the item.
    const Case setCases[] = {
        {{"set", "--no-upload"}, "pelorixctl set: an ITEM is required.\n" + items},
        {{"set", "--profile", "2", "colour", "red"},
         "pelorixctl set: unknown item 'colour'.\n" + items},
        {{"set", "--settings=x.ini", "colour"}, "pelorixctl set: unknown item 'colour'.\n" + items},
    };
    for (const Case& c : setCases) {
        const Result r = RunTool(c.args);
        EXPECT_EQ(r.status, kCtlUsage);
        EXPECT_EQ(r.err, c.err);
    }
    // Each item has its help, which says what its values are.
    const Result help = RunTool({"set", "button", "--help"});
    EXPECT_EQ(help.status, kCtlOk);
    EXPECT_NE(help.out.find("FUNCTION"), std::string::npos) << help.out;
    // The help lists the function names in the hyphenated form that can be typed as one word.
    EXPECT_NE(help.out.find("left-click"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace pelorix
