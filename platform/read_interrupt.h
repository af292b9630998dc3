#pragma once
// Blocking reads that another thread can end: the input listener waits in the
// system's read of the mouse alone, as a one-thread driver does, instead of a
// poll of the mouse and its waker followed by the read (one system call less
// on the way from the report to the key, and one less after it). Stop ends the
// read with a signal whose handler does nothing, so the read returns EINTR.
//
// A signal sent just before the thread enters the read is not remembered by
// it, so the stopping side sends it again until the thread has left
// (ReadInterruptRetry apart). Where the system has no such signal (Windows),
// CanInterruptBlockingReads is false and the listener waits with its waker.

#include <chrono>
#include <thread>

namespace pelorix {

// How long the stopping side waits for the thread before signalling again.
inline constexpr std::chrono::milliseconds kReadInterruptRetry{1};

#ifdef _WIN32
inline bool CanInterruptBlockingReads() {
    return false;
}
inline void PrepareReadInterrupts() {}
inline void AcceptReadInterrupts() {}
inline void InterruptBlockingRead(std::thread::native_handle_type) {}
#else
// Whether blocking reads can be ended here (POSIX: yes).
bool CanInterruptBlockingReads();
// Installs the signal's handler (once per process; no SA_RESTART, so a read
// it reaches returns EINTR). Before any thread is interrupted.
void PrepareReadInterrupts();
// In the thread that will block: lets the signal reach it even when the
// thread that started it blocks signals (pelorixctl takes SIGINT, SIGTERM
// and SIGHUP through a signalfd).
void AcceptReadInterrupts();
// Ends a blocking read the thread is in, or its next system call that can be
// interrupted; nothing happens to a thread that is not waiting.
void InterruptBlockingRead(std::thread::native_handle_type thread);
#endif

}  // namespace pelorix
