#pragma once
// A program run by a test as a child process, its standard input, output and
// error on pipes. Every wait is bounded, and the child is killed and reaped
// with the object, so a fault fails the test instead of hanging it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace pelorix::test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The bound of the waits here unless a test gives its own.
inline constexpr Clock::duration kChildWait = 5s;

// Polls condition until it holds (true) or timeout has passed (false).
inline bool WaitUntil(const std::function<bool()>& condition,
                      Clock::duration timeout = kChildWait) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Milliseconds to deadline for poll(), never negative.
// Whether a program (such as the virtual mouse) accepts connections on socket.
inline bool Listening(const std::filesystem::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

inline int MillisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

class ChildProcess {
  public:
    // Starts program with args (without the program itself) and the inherited
    // environment, where each "NAME=VALUE" of env replaces or adds NAME.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}) {
        // A write to the pipe of a child that has gone must fail, not kill the test.
        ::signal(SIGPIPE, SIG_IGN);
        int in[2];
        int out[2];
        int err[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            CloseBoth(in);
            return;
        }
        if (::pipe2(err, O_CLOEXEC) != 0) {
            CloseBoth(in);
            CloseBoth(out);
            return;
        }
        std::vector<std::string> argText{program};
        argText.insert(argText.end(), args.begin(), args.end());
        const std::vector<std::string> envText = MergedEnvironment(env);
        std::vector<char*> argv = Pointers(argText);
        std::vector<char*> envp = Pointers(envText);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_ = in[1];
        output_ = out[0];
        error_ = err[0];
    }

    ~ChildProcess() {
        CloseInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {output_, error_}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0 || status_.has_value(); }
    pid_t pid() const { return pid_; }

    bool WriteLine(const std::string& line) {
        const std::string text = line + "\n";
        return input_ >= 0 &&
               ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    void CloseInput() {
        if (input_ >= 0)
            ::close(input_);
        input_ = -1;
    }

    bool Signal(int signal) { return pid_ > 0 && ::kill(pid_, signal) == 0; }

    // The first line of standard output not yet returned that satisfies match,
    // or nothing after timeout or at the end of the output. Lines passed over
    // are not returned later but stay in lines().
    std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& match,
                                           Clock::duration timeout = kChildWait) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            while (next_ < lines_.size()) {
                const std::string& line = lines_[next_++];
                if (match(line))
                    return line;
            }
            if (outputEnded_ || !Pump(deadline))
                return std::nullopt;
        }
    }

    std::optional<std::string> WaitForLine(std::string_view prefix,
                                           Clock::duration timeout = kChildWait) {
        return WaitForLine([prefix](const std::string& line) { return line.starts_with(prefix); },
                           timeout);
    }

    // The next line of standard output not yet returned.
    std::optional<std::string> ReadLine(Clock::duration timeout = kChildWait) {
        return WaitForLine([](const std::string&) { return true; }, timeout);
    }

    // Up to count further lines; fewer when the output ends or timeout passes.
    std::vector<std::string> ReadLines(std::size_t count, Clock::duration timeout = kChildWait) {
        const auto deadline = Clock::now() + timeout;
        std::vector<std::string> lines;
        while (lines.size() < count) {
            auto line = ReadLine(std::max<Clock::duration>(deadline - Clock::now(), 0s));
            if (!line)
                break;
            lines.push_back(std::move(*line));
        }
        return lines;
    }

    // Every line of standard output read so far, also those returned.
    const std::vector<std::string>& lines() const { return lines_; }
    // Standard error as far as it has been read.
    const std::string& errorOutput() const { return errorText_; }

    // Reads both outputs until the child has closed them; false after timeout.
    bool ReadToEnd(Clock::duration timeout = kChildWait) {
        const auto deadline = Clock::now() + timeout;
        while (!outputEnded_ || !errorEnded_) {
            if (!Pump(deadline))
                return false;
        }
        return true;
    }

    // The exit status once the child has ended within timeout, or -N for
    // signal N. Output keeps being read meanwhile, so a full pipe cannot stall
    // the child.
    std::optional<int> WaitForExit(Clock::duration timeout = kChildWait) {
        const auto deadline = Clock::now() + timeout;
        while (!Exited()) {
            if (Clock::now() >= deadline)
                return std::nullopt;
            if (outputEnded_ && errorEnded_)
                std::this_thread::sleep_for(5ms);
            else
                Pump(std::min(deadline, Clock::now() + 5ms));
        }
        if (WIFEXITED(*status_))
            return WEXITSTATUS(*status_);
        return -WTERMSIG(*status_);
    }

    // True once the child has ended (and has been reaped).
    bool Exited() {
        if (status_)
            return true;
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        status_ = status;
        pid_ = -1;
        return true;
    }

  private:
    static void CloseBoth(int (&fds)[2]) {
        ::close(fds[0]);
        ::close(fds[1]);
    }

    static std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
        auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
        std::vector<std::string> merged;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry = *e;
            const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& x) {
                return nameOf(x) == nameOf(entry);
            });
            if (!replaced)
                merged.emplace_back(entry);
        }
        merged.insert(merged.end(), extra.begin(), extra.end());
        return merged;
    }

    static std::vector<char*> Pointers(const std::vector<std::string>& texts) {
        std::vector<char*> pointers;
        for (const auto& t : texts)
            pointers.push_back(const_cast<char*>(t.c_str()));
        pointers.push_back(nullptr);
        return pointers;
    }

    // Waits until deadline for either output to have something, and takes it.
    // False when the deadline passed or there is nothing left to read.
    bool Pump(Clock::time_point deadline) {
        pollfd fds[2] = {{outputEnded_ ? -1 : output_, POLLIN, 0},
                         {errorEnded_ ? -1 : error_, POLLIN, 0}};
        if (fds[0].fd < 0 && fds[1].fd < 0)
            return false;
        int ready = 0;
        do {
            ready = ::poll(fds, 2, MillisLeft(deadline));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            return false;
        char chunk[4096];
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(output_, chunk, sizeof(chunk));
            if (n > 0) {
                outputText_.append(chunk, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                return true;
            } else {
                outputEnded_ = true;
                // A last line without its line end still counts.
                if (!outputText_.empty())
                    outputText_ += '\n';
            }
            for (auto end = outputText_.find('\n'); end != std::string::npos;
                 end = outputText_.find('\n')) {
                lines_.push_back(outputText_.substr(0, end));
                outputText_.erase(0, end + 1);
            }
        }
        if (fds[1].revents != 0) {
            const ssize_t n = ::read(error_, chunk, sizeof(chunk));
            if (n > 0)
                errorText_.append(chunk, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                errorEnded_ = true;
        }
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    std::optional<int> status_;
    std::string outputText_;  // standard output after the last whole line
    std::vector<std::string> lines_;
    std::size_t next_ = 0;  // the first line WaitForLine has not looked at
    bool outputEnded_ = false;
    std::string errorText_;
    bool errorEnded_ = false;
};

}  // namespace pelorix::test
