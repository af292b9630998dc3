// pelorix-evdev-watch: waits for an input device by name and prints its key
// events with their kernel time stamps, so a test can read back what was
// injected and when.

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Programs read this output, so the line formats and exit codes given here must stay in step with
// PrintKey, PrintHeld and Watch.
constexpr const char* kUsage =
    "Usage: pelorix-evdev-watch NAME [--count N] [--timeout-ms T]\n"
    "       pelorix-evdev-watch NAME --held [--timeout-ms T]\n"
    "\n"
    "Waits up to T ms for an input device named NAME under /dev/input/event*,\n"
    "prints \"ready\" once it is open, then one line per key event:\n"
    "  key CODE down|up MONOTONIC_NS\n"
    "(CODE: the evdev key code; the time: the event's CLOCK_MONOTONIC stamp).\n"
    "Exits 0 after N key events, after T ms without one, or when the device\n"
    "goes away; 1 when the device never appears; 2 on a usage error.\n"
    "T defaults to 5000.\n"
    "\n"
    "--held prints instead the keys and buttons the kernel holds down on the\n"
    "device, as one line \"held CODE...\" (\"held\" alone when none), and exits.\n";

constexpr const char* kInputDir = "/dev/input";
// Between scans when no inotify event wakes us (the folder may not exist yet).
constexpr int kRescanMs = 100;

struct Options {
    std::string name;
    long count = 0;  // 0: no limit
    // Used twice: as the time the device has to appear, and then as the longest wait for each next
    // event. A watch with steady events can therefore last much longer than this.
    int timeoutMs = 5000;
    bool held = false;  // print the keys held down and exit
};

// The whole text must be a number from 0 to max: "5x" fails because parsing stops before the x,
// and an empty text fails too. On failure *value is left as it was.
bool ParseNumber(std::string_view text, long max, long* value) {
    long parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size() || parsed < 0 || parsed > max)
        return false;
    *value = parsed;
    return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        long value = 0;
        if ((arg == "--count" || arg == "--timeout-ms") && i + 1 < argc) {
            // The limit of 1000000000 fits an int, so the cast for the timeout below loses
            // nothing.
            if (!ParseNumber(argv[++i], 1000000000L, &value))
                return false;
            if (arg == "--count")
                options->count = value;
            else
                options->timeoutMs = static_cast<int>(value);
        } else if (arg == "--held") {
            options->held = true;
        } else if (!arg.starts_with("-") && options->name.empty()) {
            options->name = arg;
        } else {
            // Reached by an unknown switch, a second name, or a --count or --timeout-ms that comes
            // last without its value.
            return false;
        }
    }
    // --held prints one state and exits, so a number of events to wait for makes no sense with it.
    return !options->name.empty() && !(options->held && options->count > 0);
}

int MillisLeft(Clock::time_point deadline) {
    // Rounded up, so 0.4 ms left becomes 1 and the caller does not spin on zero waits just before
    // the deadline. A deadline already past gives 0, since poll takes a negative time as forever.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

// An open event node whose device is called name, or -1.
int OpenByName(const std::string& name) {
    DIR* dir = ::opendir(kInputDir);
    if (dir == nullptr)
        return -1;
    std::vector<std::string> nodes;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::string_view(entry->d_name).starts_with("event"))
            nodes.push_back(std::string(kInputDir) + "/" + entry->d_name);
    }
    ::closedir(dir);
    // readdir has no fixed order; sorting makes the choice repeatable when several devices share
    // the name. The order is by text, so event10 comes before event2.
    std::sort(nodes.begin(), nodes.end());
    for (const auto& node : nodes) {
        // Non-blocking, because Watch reads until nothing is left and must then get -EAGAIN
        // instead of hanging. A node that cannot be opened is passed over.
        const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Zeroed, and the ioctl is told one byte less, so the name ends in a zero even if it is
        // cut.
        char found[256] = {};
        if (::ioctl(fd, EVIOCGNAME(sizeof found - 1), found) >= 0 && name == found)
            return fd;
        ::close(fd);
    }
    return -1;
}

// Waits until the device is there; -1 when deadline passes first.
int WaitForDevice(const std::string& name, Clock::time_point deadline) {
    // New nodes wake the wait at once; the timed rescan covers a /dev/input
    // that does not exist yet.
    const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    bool watching = false;
    int fd = -1;
    for (;;) {
        // The watch is set before the scan: a node created in between is either found by the scan
        // or leaves an event that ends the poll at once. IN_ATTRIB covers a node that becomes
        // readable only after its creation, when its permissions are set. While the folder is
        // missing the call fails and is tried again each round.
        if (notify >= 0 && !watching)
            watching = ::inotify_add_watch(notify, kInputDir, IN_CREATE | IN_ATTRIB) >= 0;
        fd = OpenByName(name);
        // Checked after the scan, so a timeout of 0 still gets one look at the devices.
        if (fd >= 0 || Clock::now() >= deadline)
            break;
        pollfd pfd{notify, POLLIN, 0};
        const int wait = std::min(MillisLeft(deadline), kRescanMs);
        if (notify >= 0 && ::poll(&pfd, 1, wait) > 0) {
            char buffer[4096];
            // Empties the queue; events left in it would make each later poll return at once. The
            // descriptor is non-blocking, so the loop ends when nothing is left.
            while (::read(notify, buffer, sizeof buffer) > 0) {
            }
        } else if (notify < 0) {
            ::poll(nullptr, 0, wait);
        }
    }
    if (notify >= 0)
        ::close(notify);
    // Still -1 if the deadline passed first; otherwise the caller has to close it.
    return fd;
}

void PrintKey(const input_event& event) {
    // Seconds and microseconds become one number: 12 s and 345678 us give 12345678000. The sum is
    // made in long long, as a narrower type could overflow.
    const long long ns = static_cast<long long>(event.input_event_sec) * 1000000000LL +
                         static_cast<long long>(event.input_event_usec) * 1000LL;
    std::printf("key %u %s %lld\n", static_cast<unsigned>(event.code), event.value ? "down" : "up",
                ns);
    // Standard output into a pipe is buffered in blocks, so without the flush a waiting reader
    // would get the line late.
    std::fflush(stdout);
}

// The kernel's record of the keys and buttons down on the device (EV_KEY
// codes, buttons included), as one line.
int PrintHeld(int fd, const std::string& name) {
    // One bit for each code from 0 to KEY_MAX; the + 1 makes room for the last ones, which the
    // division rounds away.
    unsigned char bits[KEY_MAX / 8 + 1] = {};
    if (::ioctl(fd, EVIOCGKEY(sizeof bits), bits) < 0) {
        std::fprintf(stderr, "pelorix-evdev-watch: cannot read the key state of \"%s\": %s\n",
                     name.c_str(), std::strerror(errno));
        return 1;
    }
    std::string line = "held";
    for (unsigned code = 0; code <= KEY_MAX; ++code) {
        // Code 30, for example, is bit 6 of byte 3.
        if ((bits[code / 8] >> (code % 8)) & 1)
            line += " " + std::to_string(code);
    }
    std::printf("%s\n", line.c_str());
    return 0;
}

int Watch(const Options& options) {
    const int fd =
        WaitForDevice(options.name, Clock::now() + std::chrono::milliseconds(options.timeoutMs));
    if (fd < 0) {
        std::fprintf(stderr, "pelorix-evdev-watch: no input device named \"%s\" within %d ms\n",
                     options.name.c_str(), options.timeoutMs);
        return 1;
    }
    // Handled before libevdev is set up, as the key state needs nothing but the open descriptor.
    if (options.held) {
        const int status = PrintHeld(fd, options.name);
        ::close(fd);
        return status;
    }
    libevdev* dev = nullptr;
    int rc = libevdev_new_from_fd(fd, &dev);
    // The clock is chosen before "ready" is printed, so events injected in answer to that line
    // carry monotonic stamps. libevdev returns errors as negative errno values, hence the -rc
    // below.
    if (rc == 0)
        rc = libevdev_set_clock_id(dev, CLOCK_MONOTONIC);
    if (rc != 0) {
        std::fprintf(stderr, "pelorix-evdev-watch: cannot read \"%s\": %s\n", options.name.c_str(),
                     std::strerror(-rc));
        libevdev_free(dev);
        ::close(fd);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    long keys = 0;
    int status = 0;
    bool done = false;
    while (!done) {
        pollfd pfd{fd, POLLIN, 0};
        // The time starts anew on each round, so it measures quiet and not the whole run. Events
        // that print nothing, such as auto-repeat, also start it anew.
        const int ready = ::poll(&pfd, 1, options.timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;  // quiet for the whole timeout
        // libevdev reads ahead into a queue of its own, which poll on the descriptor cannot see.
        // So everything is taken out, up to -EAGAIN, before the next poll.
        for (;;) {
            input_event event{};
            rc = libevdev_next_event(dev, LIBEVDEV_READ_FLAG_NORMAL, &event);
            if (rc == LIBEVDEV_READ_STATUS_SYNC) {
                // The kernel's buffer overflowed: what was lost cannot be
                // printed with true times, so the gap is only reported.
                std::fprintf(stderr, "pelorix-evdev-watch: events were dropped\n");
                // Takes the events libevdev makes up to catch up with the device's present state
                // and throws them away; after that, normal reading goes on.
                while (libevdev_next_event(dev, LIBEVDEV_READ_FLAG_SYNC, &event) ==
                       LIBEVDEV_READ_STATUS_SYNC) {
                }
                continue;
            }
            if (rc == -EAGAIN)
                break;
            if (rc != LIBEVDEV_READ_STATUS_SUCCESS) {
                // -ENODEV: the device went away, which ends the watch normally.
                if (rc != -ENODEV) {
                    std::fprintf(stderr, "pelorix-evdev-watch: read: %s\n", std::strerror(-rc));
                    status = 1;
                }
                // The break leaves only the inner loop; done ends the outer one.
                done = true;
                break;
            }
            // Auto-repeat (value 2) is not a key change.
            if (event.type != EV_KEY || event.value > 1)
                continue;
            PrintKey(event);
            // Without a limit the left side is false and keys is not counted at all. A press and
            // its release count as two.
            if (options.count > 0 && ++keys >= options.count) {
                done = true;
                break;
            }
        }
    }
    // libevdev does not own the descriptor, so it is closed separately.
    libevdev_free(dev);
    ::close(fd);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is looked for before the options are parsed, so it works among incomplete or wrong
    // arguments too, and exits with 0.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return Watch(options);
}
