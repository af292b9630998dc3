/* The end-to-end reference: a one-thread driver in C that sleeps in a
 * blocking read of the virtual mouse's socket and, for every press report of
 * button 3, appends the lines Pelorix's log injector writes for a volume-mute
 * key to the same kind of log file.
 *
 *   reference_driver SOCKET LOGFILE */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

static const char kDown[] = "key 173 down\n";
static const char kUp[] = "key 173 up\n";

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    int log = open(argv[2], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", argv[1]);
    if (log < 0 || fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0)
        return 1;
    /* Frames: type, 16-bit little-endian length, payload. */
    unsigned char buffer[1 << 17];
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
            if (buffer[at] == 'I' && length >= 2 && payload[1] == 243) {
                if (write(log, kDown, sizeof kDown - 1) < 0 || write(log, kUp, sizeof kUp - 1) < 0)
                    return 1;
            }
            at += 3 + length;
        }
        memmove(buffer, buffer + at, have - at);
        have -= at;
    }
}
