/* The idle reference: a one-thread driver that sleeps in a blocking read of
 * its input and does nothing else, as a C driver of the mouse would. */
#include <unistd.h>

int main(void) {
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
