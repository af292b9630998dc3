// Things that are not small regular files where the settings, macro and
// layout files should be, links that point nowhere, a restrictive umask, and
// saves killed halfway.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/app_profiles.h"
#include "config/notification_setting.h"
#include "config/private_profile.h"
#include "config/settings_file.h"
#include "macros/macro_file.h"
#include "platform/atomic_file.h"
#include "skin/skin_layout.h"
#include "test_support.h"

namespace pelorix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

constexpr uid_t kNobody = 65534;

// Runs body in a child process that is killed after a few seconds and may
// take at most 1 GiB, so a read that blocks or grows without end fails the
// test instead of hanging or exhausting the machine. As root the child can
// drop to an ordinary user, for whom permission bits count. The result is
// the child's exit status, or a text naming the signal that ended it.
std::string RunBounded(const std::function<int()>& body, bool asNobody = false) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
#ifndef PELORIX_TEST_ASAN
        const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        if (asNobody &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(120);
        }
        // Nothing may leave the child but its exit: not even an exception
        // back into the test runner.
        try {
            ::_exit(body());
        } catch (...) {
            ::_exit(121);
        }
    }
    if (pid < 0)
        return "fork failed";
    int status = 0;
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
        if (waited > 2000) {  // 20 s: the alarm has long fired
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return "child hung";
        }
        std::this_thread::sleep_for(10ms);
    }
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) +
               " (blocked or ran out of memory)";
    return "exit " + std::to_string(WEXITSTATUS(status));
}

// Every reader sees an unreadable file, and no writer writes over it.
int ReadAndWriteEverywhere(const fs::path& path) {
    FileStatus status = FileStatus::Ok;
    ProfileDocument::Load(path, &status);
    if (status != FileStatus::Unreadable)
        return 1;
    MacroTable table;
    if (LoadMacroFile(path, table) != FileStatus::Unreadable)
        return 2;
    if (!ReadLayoutEntry(path, "BUTTONPOS", 0).fileMissing)
        return 3;
    if (WriteProfileString(path, "Init", "CurConfig", "3"))
        return 4;
    if (SaveProfile(path, 1, MouseConfig{}))
        return 5;
    if (SaveMacroFile(path, table))
        return 6;
    return 0;
}

// What a file looks like from outside: its type, size and (for a regular
// file) contents, not following a last link.
std::string Fingerprint(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "gone";
    std::string print = std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
    if (S_ISREG(st.st_mode) && st.st_size < 4096)
        print += " " + ReadFile(path);
    return print;
}

TEST(HostileFileTest, NonFilesHugeFilesAndForbiddenFilesReadAsUnreadableAndStayAsTheyAre) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::function<fs::path()> make;
        bool asNobody = false;
    };
    const std::vector<Case> cases = {
        {"FIFO",
         [&] {
             ::mkfifo((dir / "fifo.ini").c_str(), 0600);
             return dir / "fifo.ini";
         }},
        {"link to /dev/zero",
         [&] {
             fs::create_symlink("/dev/zero", dir / "zero.ini");
             return dir / "zero.ini";
         }},
        {"folder",
         [&] {
             fs::create_directories(dir / "folder.ini" / "inner");
             return dir / "folder.ini";
         }},
        {"file one byte over the size limit",
         [&] {
             WriteFile(dir / "huge.ini", std::string(kMaxProfileFileBytes + 1, '\n'));
             return dir / "huge.ini";
         }},
        // Root reads any file, so the row runs as an ordinary user when the test is root.
        {"file without read permission",
         [&] {
             WriteFile(dir / "secret.ini", "[Init]\nCurConfig=2\n");
             fs::permissions(dir / "secret.ini", fs::perms::none);
             return dir / "secret.ini";
         },
         ::geteuid() == 0},
    };
    for (const Case& c : cases) {
        const fs::path path = c.make();
        const std::string before = Fingerprint(path);
        EXPECT_EQ(RunBounded([&] { return ReadAndWriteEverywhere(path); }, c.asNobody), "exit 0")
            << c.name;
        EXPECT_EQ(Fingerprint(path), before) << c.name;
    }
    // Nothing but the hostile files themselves: no temporary files either.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, static_cast<int>(cases.size()));
}

// Every writer of INI files, each adding a section or a key; true when all of
// them wrote (n = how many refused).
int WritersThatRefuse(const fs::path& path) {
    MacroTable table;
    table.macroCount = 1;
    MouseConfig config;
    config.SetFactoryValues();
    const bool wrote[] = {
        WriteProfileString(path, "Init", "CurConfig", "3"),
        SaveProfile(path, 2, config),
        SaveUploadedProfile(path, 2, config),
        SaveDpiLevel(path, 2, config),
        WriteCurrentProfile(path, 2),
        WriteLanguageSetting(path, Language::English),
        ExportProfile(path, config),
        SaveMacroFile(path, table),
        SaveAppRules(path, {AppRule{AppMatchKind::WindowClass, "firefox", 3}}),
        WriteNotificationsEnabled(path, false),
    };
    return static_cast<int>(std::count(std::begin(wrote), std::end(wrote), false));
}
constexpr int kWriters = 10;

std::string Utf16(std::string_view text, bool littleEndian, bool bom) {
    std::string bytes = bom ? (littleEndian ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (const char c : text)
        bytes += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    return bytes;
}

// A file that is not INI text (binary data, text in an encoding that is not
// read, text without any section) reads as unreadable and no writer adds to
// it; an empty file, comments, and any file with a section are written.
TEST(HostileFileTest, FilesThatAreNoIniTextAreNeverWrittenTo) {
    const std::string settings = "[Init]\nCurConfig=1\n[Config1]\nK1=1\n";
    std::string binary = "\x89PNG\r\n\x1A\n";
    for (int i = 0; i < 512; ++i)
        binary += static_cast<char>((i * 131 + 7) % 256);
    struct Case {
        const char* name;
        std::string bytes;
        bool ini;
    };
    const Case cases[] = {
        {"binary data", binary, false},
        {"UTF-16LE without a byte-order mark", Utf16(settings, true, false), false},
        {"UTF-16BE without a byte-order mark", Utf16(settings, false, false), false},
        {"UTF-16BE with its byte-order mark (not read)", Utf16(settings, false, true), false},
        {"text without sections", "hello\nCurConfig=1\n", false},
        {"a settings file with a NUL in it", settings + std::string(1, '\0') + "\n", false},
        {"empty", "", true},
        {"blank lines and comments", "\n  \r\n; a comment\n# another\n", true},
        {"a settings file", settings, true},
        {"UTF-16LE with its byte-order mark", Utf16(settings, true, true), true},
        {"words before the first section", "hello\n[Init]\nCurConfig=1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path path = dir / "config.ini";
        WriteFile(path, c.bytes);
        FileStatus status = FileStatus::Missing;
        ProfileDocument::Load(path, &status);
        EXPECT_EQ(status, c.ini ? FileStatus::Ok : FileStatus::Unreadable);
        EXPECT_EQ(WritersThatRefuse(path), c.ini ? 0 : kWriters);
        if (c.ini) {
            EXPECT_EQ(ReadProfileString(path, "AppProfiles", "Rule1", 64), "class,3,firefox");
        } else {
            EXPECT_EQ(ReadFile(path), c.bytes);
            EXPECT_EQ(RunBounded([&] { return ReadAndWriteEverywhere(path); }), "exit 0");
            EXPECT_EQ(ReadFile(path), c.bytes);
        }
    }
}

TEST(HostileFileTest, AFileAtTheSizeLimitStillLoadsInBoundedMemory) {
    ScratchDir dir;
    // The worst case for memory: nothing but line ends.
    WriteFile(dir / "lines.ini", std::string(kMaxProfileFileBytes - 7, '\n') + "[A]\nk=1");
    EXPECT_EQ(RunBounded([&] {
                  FileStatus status = FileStatus::Missing;
                  const ProfileDocument doc = ProfileDocument::Load(dir / "lines.ini", &status);
                  return status == FileStatus::Ok && doc.Find("A", "k") == "1" ? 0 : 1;
              }),
              "exit 0");
}

TEST(HostileFileTest, AnUnreadableLayoutFileStopsTheLoadWithTheMissingFileReport) {
    ScratchDir dir;
    const std::string skins = (dir / "skins").string();
    fs::create_directories(dir / "skins" / "INI_EN");
    ::mkfifo((dir / "skins" / "INI_EN" / "skin_main_en.ini").c_str(), 0600);
    EXPECT_EQ(RunBounded([&] {
                  std::string reported;
                  LayoutReporter reporter;
                  reporter.onFileMissing = [&](const std::string& path) { reported = path; };
                  SkinLayout layout;
                  const bool loaded = LoadSkinLayout(skins, Language::English, layout, reporter);
                  return !loaded && reported == skins + "/INI_EN/skin_main_en.ini" ? 0 : 1;
              }),
              "exit 0");
}

TEST(HostileFileTest, ADanglingLinkIsWrittenThroughToItsTarget) {
    ScratchDir dir;
    struct Case {
        const char* name;
        fs::path link;
        fs::path target;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"absolute", dir / "a.ini", dir / "a-target.ini",
         [&] { fs::create_symlink(dir / "a-target.ini", dir / "a.ini"); }},
        {"relative, into a subfolder", dir / "r.ini", dir / "sub" / "r-target.ini",
         [&] {
             fs::create_directories(dir / "sub");
             fs::create_symlink("sub/r-target.ini", dir / "r.ini");
         }},
        {"link to a dangling link", dir / "c.ini", dir / "c-target.ini",
         [&] {
             fs::create_symlink("c-middle.ini", dir / "c.ini");
             fs::create_symlink(dir / "c-target.ini", dir / "c-middle.ini");
         }},
    };
    for (const Case& c : cases) {
        c.make();
        FileStatus status = FileStatus::Ok;
        ProfileDocument::Load(c.link, &status);
        EXPECT_EQ(status, FileStatus::Missing) << c.name;
        ASSERT_TRUE(WriteProfileString(c.link, "Init", "CurConfig", "2")) << c.name;
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.name;
        EXPECT_EQ(ReadFile(c.target), "[Init]\nCurConfig=2\n") << c.name;
    }
    // A link into a folder that does not exist fails without creating anything.
    fs::create_symlink(dir / "none" / "x.ini", dir / "x.ini");
    EXPECT_FALSE(WriteProfileString(dir / "x.ini", "A", "k", "1"));
    EXPECT_FALSE(fs::exists(dir / "none"));
}

// Restores the umask of the process when the test ends.
class UmaskScope {
  public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }

  private:
    mode_t old_;
};

fs::perms ModeOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::all;
}

TEST(FileModeTest, NewFilesFollowTheUmaskAndExistingFilesKeepTheirMode) {
    ScratchDir dir;
    using fs::perms;
    const perms rw = perms::owner_read | perms::owner_write;
    {
        UmaskScope scope(077);
        ASSERT_TRUE(WriteProfileString(dir / "config.ini", "Init", "CurConfig", "1"));
        EXPECT_EQ(ModeOf(dir / "config.ini"), rw);
        MacroTable table;
        table.macroCount = 1;
        ASSERT_TRUE(SaveMacroFile(dir / "export.dat", table));
        EXPECT_EQ(ModeOf(dir / "export.dat"), rw);
    }
    {
        UmaskScope scope(022);
        ASSERT_TRUE(WriteProfileString(dir / "shared.ini", "Init", "CurConfig", "1"));
        EXPECT_EQ(ModeOf(dir / "shared.ini"), rw | perms::group_read | perms::others_read);
    }
    {
        // An existing file keeps its mode under any umask, wider or narrower.
        WriteFile(dir / "mine.ini", "[A]\n");
        fs::permissions(dir / "mine.ini", rw | perms::group_read | perms::group_write);
        UmaskScope scope(077);
        ASSERT_TRUE(WriteProfileString(dir / "mine.ini", "A", "k", "1"));
        EXPECT_EQ(ModeOf(dir / "mine.ini"), rw | perms::group_read | perms::group_write);
        fs::permissions(dir / "shared.ini", rw);
        ASSERT_TRUE(WriteProfileString(dir / "shared.ini", "A", "k", "1"));
        EXPECT_EQ(ModeOf(dir / "shared.ini"), rw);
    }
}

std::vector<std::string> TempFilesIn(const fs::path& folder, const std::string& target) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (IsReplacementTempName(name, target))
            found.push_back(name);
    }
    return found;
}

TEST(ReplaceFileTest, SavesKilledHalfwayLeaveNoTempFilesAfterTheNextSave) {
    ScratchDir dir;
    const fs::path path = dir / "Macro_EN.dat";
    // Large, so that a kill often lands while the temporary file is written.
    const std::string big(8 << 20, '7');
    std::size_t leftBehind = 0;
    for (int round = 0; round < 40 && (round < 3 || leftBehind == 0); ++round) {
        const std::vector<std::string> before = TempFilesIn(dir.path(), "Macro_EN.dat");
        const pid_t saver = ::fork();
        if (saver == 0) {
            ::alarm(10);
            for (;;)
                ReplaceFileAtomically(path, big);
        }
        ASSERT_GT(saver, 0);
        // Kill it at a moment when a temporary file of its own exists.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        const auto ownTempExists = [&] {
            for (const auto& name : TempFilesIn(dir.path(), "Macro_EN.dat")) {
                if (std::find(before.begin(), before.end(), name) == before.end())
                    return true;
            }
            return false;
        };
        while (!ownTempExists() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
        leftBehind = TempFilesIn(dir.path(), "Macro_EN.dat").size();
        // The file itself is never half written.
        if (fs::exists(path)) {
            ASSERT_EQ(fs::file_size(path), big.size());
        }
    }
    ASSERT_GE(leftBehind, 1) << "no save was killed while writing";

    // Names that only look similar, and the live temporary file of a save
    // still running (it holds its lock), are not the save's to remove.
    const std::vector<std::string> others = {".Macro_EN.dat.bak", ".Macro_EN.dat.ABCDEFG",
                                             ".Macro_CN.dat.ABCDEF", "Macro_EN.dat.ABCDEF"};
    for (const auto& name : others)
        WriteFile(dir / name, "x");
    const fs::path live = dir / ".Macro_EN.dat.Live01";
    WriteFile(live, "partial");
    const int liveFd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

    ASSERT_TRUE(ReplaceFileAtomically(path, "[Macros]\nmacroNum=0\n"));
    EXPECT_EQ(ReadFile(path), "[Macros]\nmacroNum=0\n");
    EXPECT_EQ(TempFilesIn(dir.path(), "Macro_EN.dat"), std::vector<std::string>{live.filename()});
    for (const auto& name : others)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    ::close(liveFd);
}

TEST(ReplaceFileTest, TempNamesAreTheTargetsNameWithSixLettersOrDigits) {
    const std::pair<const char*, bool> cases[] = {
        {".config.ini.Ab3xYz", true},  {".config.ini.Ab3xY", false}, {".config.ini.Ab3xYz7", false},
        {".config.ini.Ab-xYz", false}, {"config.ini.Ab3xYz", false}, {".config.inI.Ab3xYz", false},
        {".config.ini_Ab3xYz", false},
    };
    for (const auto& [name, matches] : cases)
        EXPECT_EQ(IsReplacementTempName(name, "config.ini"), matches) << name;
}

}  // namespace
}  // namespace pelorix
