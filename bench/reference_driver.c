/* The end-to-end reference: a one-thread driver in C that sleeps in a
 * blocking read of the virtual mouse's socket and performs, for each press
 * report, what Pelorix's log injector writes for the function press_bench
 * gives that button, with the same pauses on absolute deadlines:
 *   243 (slot 3)  volume mute: the key pressed and released
 *   245 (slot 4)  Ctrl+C: Ctrl and C pressed, 20 ms, C and Ctrl released
 *   244 (slot 5)  a macro: A pressed, 5 ms, A released
 *
 *   reference_driver SOCKET LOGFILE */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

static int logFd = -1;

static int Line(const char* text) {
    size_t n = strlen(text);
    return write(logFd, text, n) == (ssize_t)n ? 0 : -1;
}

/* Sleeps until milliseconds after from. */
static void SleepFrom(const struct timespec* from, long milliseconds) {
    struct timespec at = *from;
    at.tv_nsec += milliseconds * 1000000L;
    at.tv_sec += at.tv_nsec / 1000000000L;
    at.tv_nsec %= 1000000000L;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL) != 0) {
    }
}

static int Perform(unsigned char code) {
    struct timespec start;
    switch (code) {
        case 243:
            return Line("key 173 down\n") || Line("key 173 up\n");
        case 245:
            if (Line("key 17 down\n") || Line("key 67 down\n"))
                return -1;
            clock_gettime(CLOCK_MONOTONIC, &start);
            SleepFrom(&start, 20);
            return Line("key 67 up\n") || Line("key 17 up\n");
        case 244:
            clock_gettime(CLOCK_MONOTONIC, &start);
            if (Line("key 65 down\n"))
                return -1;
            SleepFrom(&start, 5);
            return Line("key 65 up\n");
        default:
            return 0;
    }
}

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    logFd = open(argv[2], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", argv[1]);
    if (logFd < 0 || fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0)
        return 1;
    /* Frames: type, 16-bit little-endian length, payload. */
    static unsigned char buffer[1 << 17];
    size_t have = 0;
    for (;;) {
        ssize_t n = read(fd, buffer + have, sizeof buffer - have);
        if (n <= 0)
            return 0;
        have += (size_t)n;
        size_t at = 0;
        while (have - at >= 3) {
            size_t length = buffer[at + 1] | (size_t)buffer[at + 2] << 8;
            if (have - at < 3 + length)
                break;
            const unsigned char* payload = buffer + at + 3;
            if (buffer[at] == 'I' && length >= 2 && Perform(payload[1]) != 0)
                return 1;
            at += 3 + length;
        }
        memmove(buffer, buffer + at, have - at);
        have -= at;
    }
}
