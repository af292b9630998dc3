#include "platform/read_interrupt.h"

#include <pthread.h>

#include <csignal>
#include <mutex>

namespace pelorix {

namespace {

// A real-time signal nothing else in the program uses; above the ones glibc
// keeps for itself and away from SIGRTMIN, which timers default to.
int InterruptSignal() {
    return SIGRTMIN + 5;
}

void Ignore(int) {}

}  // namespace

bool CanInterruptBlockingReads() {
    return true;
}

void PrepareReadInterrupts() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = Ignore;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the read returns EINTR
        sigaction(InterruptSignal(), &action, nullptr);
    });
}

void AcceptReadInterrupts() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, InterruptSignal());
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void InterruptBlockingRead(std::thread::native_handle_type thread) {
    pthread_kill(thread, InterruptSignal());
}

}  // namespace pelorix
