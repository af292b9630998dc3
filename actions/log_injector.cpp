#include "actions/log_injector.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pelorix {

std::string KeyEventLine(int vk, bool down) {
    return "key " + std::to_string(vk) + (down ? " down" : " up");
}

std::string ButtonEventLine(MouseButton button, bool down) {
    const char* name = "left";
    switch (button) {
        case MouseButton::Left:
            name = "left";
            break;
        case MouseButton::Right:
            name = "right";
            break;
        case MouseButton::Middle:
            name = "middle";
            break;
    }
    return std::string("button ") + name + (down ? " down" : " up");
}

std::string OpenLine(const std::string& target) {
    return "open " + target;
}
std::string LockLine() {
    return "lock";
}
std::string StartCalculatorLine() {
    return "start calculator";
}
std::string StartTerminalLine() {
    return "start terminal";
}

// One write per line straight to the file, as a one-thread C program makes it:
// no stream buffer and no flush around it. The mutex keeps the lines of
// threads (the listener's, the executor's) whole and in order.
struct LogInjector::Sink {
    explicit Sink(const std::filesystem::path& file) {
#ifdef _WIN32
        fd = ::_wopen(file.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                      _S_IREAD | _S_IWRITE);
#else
        fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
#endif
    }
    ~Sink() {
        if (fd >= 0) {
#ifdef _WIN32
            ::_close(fd);
#else
            ::close(fd);
#endif
        }
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // The line, which ends with its newline.
    void Write(const char* line, std::size_t length) {
        std::lock_guard lock(mutex);
        if (fd < 0)
            return;
        while (length > 0) {
#ifdef _WIN32
            const int n = ::_write(fd, line, static_cast<unsigned>(length));
#else
            const ssize_t n = ::write(fd, line, length);
            if (n < 0 && errno == EINTR)
                continue;
#endif
            if (n <= 0)
                return;  // a full disk loses the line, as a stream's failed flush did
            line += n;
            length -= static_cast<std::size_t>(n);
        }
    }

    std::mutex mutex;
    int fd = -1;
};

LogInjector::LogInjector(const std::filesystem::path& file) : sink_(std::make_shared<Sink>(file)) {}

bool LogInjector::IsOpen() const {
    return sink_->fd >= 0;
}

void LogInjector::Write(const std::string& line) {
    const std::string withEnd = line + '\n';
    sink_->Write(withEnd.data(), withEnd.size());
}

void LogInjector::Key(int vk, bool down) {
    // The line KeyEventLine makes, put together on the stack: a key is what
    // a press sends first, and nothing is allocated for it.
    char line[32] = "key ";
    char* end = std::to_chars(line + 4, line + 16, vk).ptr;
    const std::string_view state = down ? " down\n" : " up\n";
    end = std::copy(state.begin(), state.end(), end);
    sink_->Write(line, static_cast<std::size_t>(end - line));
}
void LogInjector::Button(MouseButton button, bool down) {
    Write(ButtonEventLine(button, down));
}
void LogInjector::Open(const std::string& target) {
    Write(OpenLine(target));
}
void LogInjector::Lock() {
    Write(LockLine());
}
void LogInjector::StartCalculator() {
    Write(StartCalculatorLine());
}
void LogInjector::StartTerminal() {
    Write(StartTerminalLine());
}

}  // namespace pelorix
