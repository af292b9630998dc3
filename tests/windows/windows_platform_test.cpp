// The Windows backends on Windows itself (wine in CI): what the core relies
// on from each.
#include <winsock2.h>
#include <ws2tcpip.h>
//
#include <shellapi.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/driver_lock.h"
#include "platform/hid_socket.h"
#include "platform/pointer_settings.h"
#include "platform/waker.h"
#include "platform/windows/spawn_win.h"
#include "platform/windows/win_text.h"
#include "test_support.h"

namespace pelorix {
namespace {

// Each argument comes back from the command line as the C runtime splits it.
TEST(WindowsSpawnTest, QuotedArgumentsSplitBackAsGiven) {
    // The escapes hide the real text: "trailing\\" ends in one backslash, and the item after it
    // holds two backslashes between letters and later one straight before a quote, cases the
    // splitting rules treat differently. The empty item must still take a place of its own.
    const std::vector<std::string> argv = {
        "C:/Program Files/app.exe",
        "plain",
        "two words",
        "",
        "quote\"inside",
        "trailing\\",
        "back\\\\slashes\\\" and quote",
        "tab\there",
        "ünïcode",
    };
    const std::wstring line = win::CommandLineOf(argv);
    int count = 0;
    wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    // This has to stop the test: the loop below indexes argv by count, so a line that split into
    // more parts would read past its end.
    ASSERT_EQ(count, static_cast<int>(argv.size())) << win::Narrow(line);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(win::Narrow(split[i]), argv[static_cast<std::size_t>(i)]) << win::Narrow(line);
    // CommandLineToArgvW puts the pointers and their strings in one block, so a single LocalFree
    // releases them all.
    LocalFree(split);
}

TEST(WindowsFilesTest, ReplacementLeavesOneFileWithTheNewContents) {
    const auto folder = std::filesystem::temp_directory_path() / "pelorix-replace-test";
    // Clears what a broken-off earlier run may have left, since the file count at the end takes in
    // everything in the folder.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "config.ini";
    ASSERT_TRUE(ReplaceFileAtomically(file, "first"));
    // The first save met no file; this one meets the one just written, which is the case that
    // really replaces.
    ASSERT_TRUE(ReplaceFileAtomically(file, "second, longer"));
    std::string bytes;
    ASSERT_EQ(ReadRegularFile(file, 1024, bytes), ReadStatus::Ok);
    EXPECT_EQ(bytes, "second, longer");
    // The number is a size limit: the file's 14 bytes exceed 4, and that gives Unreadable, not the
    // first 4 bytes. A folder in the file's place is Unreadable too, while an absent file has its
    // own status.
    EXPECT_EQ(ReadRegularFile(file, 4, bytes), ReadStatus::Unreadable);
    EXPECT_EQ(ReadRegularFile(folder / "missing.ini", 1024, bytes), ReadStatus::Missing);
    EXPECT_EQ(ReadRegularFile(folder, 1024, bytes), ReadStatus::Unreadable);
    // A leftover of a killed save goes with the next save; only the file stays.
    std::ofstream(folder / ReplacementTempName("config.ini")) << "killed";
    ASSERT_TRUE(ReplaceFileAtomically(file, "third"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove_all(folder);
}

TEST(WindowsDriverLockTest, ASecondDriverSeesWhoHoldsTheMouse) {
    const std::string device = "\\\\?\\hid#vid_18f8&pid_0f99#test";
    std::optional<DriverLockHolder> holder;
    std::string problem;
    // Both Take calls run in this process, so the lock has to refuse a second owner even there;
    // that is also why the holder's pid below is the test's own.
    auto lock = DriverLock::Take(device, "run", &holder, &problem);
    ASSERT_NE(lock, nullptr) << problem;
    auto second = DriverLock::Take(device, "upload", &holder, &problem);
    EXPECT_EQ(second, nullptr);
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->who, "run");
    EXPECT_EQ(holder->pid, static_cast<long>(GetCurrentProcessId()));
    EXPECT_EQ(DriverLock::Holder(device)->who, "run");
    // Destroying the object is what gives the mouse free, and Holder then has no one to name.
    lock.reset();
    EXPECT_FALSE(DriverLock::Holder(device).has_value());
    // The refused attempt left "run" in here, so it is emptied before the next one.
    holder.reset();
    // The returned lock is a temporary: it is let go at the end of this statement, and the test
    // leaves nothing held.
    EXPECT_NE(DriverLock::Take(device, "upload", &holder, &problem), nullptr);
}

TEST(WindowsPointerSettingsTest, TheUsersValuesComeBackAtTheEnd) {
    auto pointer = MakeDesktopPointerSettings();
    const auto speed = pointer->MouseSpeed();
    const auto lines = pointer->ScrollLines();
    ASSERT_TRUE(speed && lines);
    // Has to come before the first Set call: what is remembered here is what RestoreDesktopSpeed
    // brings back, the scroll lines included.
    pointer->RememberDesktopSpeed();
    // Picks a value sure to differ from the user's: a speed of 3 becomes 4, any other becomes 3.
    // Setting the present value again would prove nothing.
    const int otherSpeed = *speed == 3 ? 4 : 3;
    const int otherLines = *lines == 7 ? 8 : 7;
    ASSERT_TRUE(pointer->SetMouseSpeed(otherSpeed));
    ASSERT_TRUE(pointer->SetScrollLines(otherLines));
    EXPECT_EQ(pointer->MouseSpeed(), otherSpeed);
    EXPECT_EQ(pointer->ScrollLines(), otherLines);
    EXPECT_TRUE(pointer->RestoreDesktopSpeed());
    EXPECT_EQ(pointer->MouseSpeed(), speed);
    EXPECT_EQ(pointer->ScrollLines(), lines);
}

// A mouse on a TCP port that says hello and then nothing: the read waits for
// good, and the waker ends it at once.
TEST(WindowsSocketHidTest, TheWakerEndsABlockedReadAtOnce) {
    // Winsock calls fail in a process until WSAStartup has succeeded, and the test uses sockets
    // itself before it makes a backend.
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the initialiser, so bind picks a free one and getsockname below reads
    // back which.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    // Listening before Open lets one thread play both ends: the connection completes in the
    // backlog, and accept collects it afterwards.
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string where = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    auto backend = MakeSocketHidBackend(where);
    HidOpenError error = HidOpenError::Other;
    auto handle = backend->Open(where, error);
    ASSERT_NE(handle, nullptr);
    const SOCKET mouse = accept(listener, nullptr, nullptr);
    const auto input = EncodeSocketFrame(kSocketFrameInput, std::vector<std::uint8_t>{6, 0xF3});
    send(mouse, reinterpret_cast<const char*>(input.data()), static_cast<int>(input.size()), 0);

    Waker waker;
    std::uint8_t report[8] = {};
    // A report that is already there comes back with its length, 2 bytes, although the waker is
    // unset. This shows the connection works, so the wait that follows is a real one.
    EXPECT_EQ(handle->ReadInputReportUntilWoken(report, sizeof report, waker.handle()), 2);
    EXPECT_EQ(report[1], 0xF3);
    auto blocked = std::async(std::launch::async, [&] {
        return handle->ReadInputReportUntilWoken(report, sizeof report, waker.handle());
    });
    // Still running after 200 ms counts as blocked; only then is the waker set and the time taken.
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    const auto woken = std::chrono::steady_clock::now();
    waker.Set();
    // A wake gives 0, apart from a report's length and from the -1 of a lost connection.
    EXPECT_EQ(blocked.get(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - woken, std::chrono::milliseconds(500));
    // The mouse going away is a failed read, not a wait.
    waker.Clear();
    // With the waker cleared first, the -1 below can only come from the closed connection.
    closesocket(mouse);
    EXPECT_EQ(handle->ReadInputReportUntilWoken(report, sizeof report, waker.handle()), -1);
    closesocket(listener);
}

}  // namespace
}  // namespace pelorix
