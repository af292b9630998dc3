#include "app/ctl_commands.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "config/private_profile.h"
#include "device/fake_hid.h"
#include "macros/macro_file.h"
#include "test_support.h"

namespace pelorix {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

struct Result {
    int status;
    std::string out;
    std::string err;
};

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
    EXPECT_EQ(
        r.out,
        "K1=1\nK2=31\nK3=3\nK4=5\nK5=4\nK6=41\nDPI_LEVEL=1\nWHEEL_STATUS=0\nMACRO_MODE2=1\n"
        "DPI_SET1=1\nDPI_SET_EN1=1\nDPI_SET2=2\nDPI_SET_EN2=1\nDPI_SET3=3\nDPI_SET_EN3=0\n"
        "DPI_SET4=4\nDPI_SET_EN4=1\nLED_STATUS=2\nDPI_SPEED=5\nWHEEL_SPEED=3\nFIRE_TIME=1234\n");
    EXPECT_EQ(r.err, "");

    // Factory profile 5 follows --lang, and without it the file's own language.
    const auto k1 = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"profile",   "--settings", path,
                                         "--profile", "5",          "--factory"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result res = RunTool(args);
        return res.out.substr(0, res.out.find('\n'));
    };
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
    table.slots[0].events[0] = {65, 1, 120};
    table.slots[0].events[1] = {65, 2, 30};
    table.slots[1].SetName("\xE5\xA4\x8D\xE5\x88\xB6");  // 复制
    table.slots[1].repeatCount = 1;
    table.slots[1].eventCount = 1;
    table.slots[1].events[0] = {255, 0, 5};
    ASSERT_TRUE(SaveMacroFile(dir / "m.dat", table));

    const Result en = RunTool({"macros", "--file", (dir / "m.dat").string()});
    EXPECT_EQ(en.status, 0) << en.err;
    EXPECT_EQ(en.out,
              "[0] Go repeat=1 count=3 events=2\n[\xE2\x86\x93]A\n    120ms\n[\xE2\x86\x91]A\n"
              "[1] \xE5\xA4\x8D\xE5\x88\xB6 repeat=0 count=1 events=1\nNot Available\n");
    const Result cn = RunTool({"macros", "--lang", "cn", "--file", (dir / "m.dat").string()});
    EXPECT_NE(cn.out.find("\n\xE4\xB8\x8D\xE5\x8F\xAF\xE5\xBD\x95\xE5\x88\xB6\n"),
              std::string::npos);  // 不可录制
}

TEST(CtlErrorsTest, UsageErrorsAndFailuresHaveTheirExitCodes) {
    ScratchDir dir;
    WriteFile(dir / "c.ini", "[Config1]\nK1=1\n");
    const std::string ini = (dir / "c.ini").string();
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"profile", "--profile", "1"}, 2},
        {{"profile", "--settings", ini}, 2},
        {{"profile", "--settings", ini, "--profile", "8"}, 2},
        {{"profile", "--settings", ini, "--profile", "x"}, 2},
        {{"profile", "--settings", ini, "--profile", "1", "--lang", "fr"}, 2},
        {{"profile", "--settings", ini, "--profile", "1", "--colour"}, 2},
        {{"profile", "--settings"}, 2},
        {{"macros"}, 2},
        {{"profile", "--settings", (dir / "none.ini").string(), "--profile", "1"}, 1},
        {{"macros", "--file", (dir / "none.dat").string()}, 1},
        {{"macros", "--file", dir.path().string()}, 1},
    };
    for (const auto& c : cases) {
        const Result r = RunTool(c.args);
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined;
        EXPECT_EQ(r.out, "") << joined;
        EXPECT_NE(r.err, "") << joined;
    }

    const Result help = RunTool({"profile", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("pelorixctl COMMAND"), std::string::npos);
}

// upload and run against an in-memory mouse: the reports it took, as "07 10 01 01".
struct MouseRig {
    MouseRig() {
        context.makeBackend = [this](const std::string&) {
            auto backend = std::make_unique<test::FakeHidBackend>();
            node = backend->AddMouse();
            return std::unique_ptr<HidBackend>(std::move(backend));
        };
        context.makePointerSettings = [] { return std::unique_ptr<PointerSettings>(); };
    }
    std::vector<std::string> Reports() const {
        std::vector<std::string> reports;
        for (const auto& report :
             node ? node->SentFeatureReports() : decltype(node->SentFeatureReports()){}) {
            std::string text;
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

TEST(CtlUploadTest, ASettingsFileThatCannotBeReadIsAnErrorAndNothingIsUploaded) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string path;
    };
    std::filesystem::create_directories(dir / "folder");
    ::mkfifo((dir / "fifo.ini").c_str(), 0600);
    WriteFile(dir / "huge.ini", std::string(kMaxProfileFileBytes + 1, ' '));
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
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_EQ(std::filesystem::file_size(dir / "huge.ini"), kMaxProfileFileBytes + 1);
}

TEST(CtlUploadTest, AProfileWithoutLeftClickIsUploadedWithTheLeftClickInSlotOne) {
    ScratchDir dir;
    const std::string settings = (dir / "config.ini").string();
    WriteFile(settings, "[Init]\nCurConfig=2\n[Config2]\nK1=2\nK2=3\nK3=4\nK4=5\nK5=2\nK6=3\n");
    MouseRig rig;
    const Result r = RunTool({"upload", "--settings", settings}, rig.context);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> reports = rig.Reports();
    ASSERT_GE(reports.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(reports.begin(), reports.begin() + 6),
              (std::vector<std::string>{"07 10 01 01", "07 10 02 03", "07 10 03 04", "07 10 05 05",
                                        "07 10 04 02", "07 10 06 03"}));
    EXPECT_EQ(ReadProfileString(settings, "Config2", "K1", 5), "1");
}

TEST(CtlUploadTest, AnUploadWhoseSaveFailedIsNoSuccess) {
    ScratchDir dir;
    // The folder of the settings file is gone: the mouse gets the profile, the file cannot.
    const std::string settings = (dir / "gone" / "config.ini").string();
    MouseRig rig;
    const Result r = RunTool({"upload", "--settings", settings, "--profile", "1"}, rig.context);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("Uploaded"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("cannot write " + settings), std::string::npos) << r.err;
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
    const auto upload = [&] {
        MouseRig rig;
        const Result r = RunTool({"upload", "--settings", settings}, rig.context);
        const bool claimed = r.out.find("Uploaded") != std::string::npos;
        const bool said = r.err.find("cannot write " + settings) != std::string::npos;
        return r.status == 1 && !claimed && said && !rig.Reports().empty();
    };
    using std::filesystem::perms;
    if (::geteuid() != 0) {
        std::filesystem::permissions(dir / "pelorix", perms::owner_read | perms::owner_exec);
        EXPECT_TRUE(upload());
        std::filesystem::permissions(dir / "pelorix", perms::owner_all);
    } else {
        std::filesystem::permissions(dir.path(), perms::all);  // nobody may look in
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(10);
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(120);
            try {
                ::_exit(upload() ? 0 : 1);
            } catch (...) {
                ::_exit(121);
            }
        }
        ASSERT_GT(child, 0);
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(ReadFile(settings), text);
}

}  // namespace
}  // namespace pelorix
