#include "app/ctl_commands.h"

#include <gtest/gtest.h>

#include <sstream>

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
        "[CfgReset5]\nK1=11\n[CfgReset_EN5]\nK1=22\n";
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

}  // namespace
}  // namespace pelorix
