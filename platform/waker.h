#pragma once
// Ends one thread's blocking wait at once, from another thread: Stop of the
// input listener wakes its read of the mouse this way. A wait on the system's
// own object (a readable descriptor, a signalled event) rather than a flag
// looked at between short waits, so the thread sleeps until something happens.

namespace pelorix {

// What a HID handle's wait watches besides the device.
#ifdef _WIN32
using WakeHandle = void*;  // a manual-reset event: signalled while set
#else
using WakeHandle = int;  // a descriptor: readable while set
#endif

class Waker {
  public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    // Ends the current and every later wait on handle() until Clear.
    void Set();
    void Clear();
    WakeHandle handle() const { return handle_; }

  private:
    WakeHandle handle_;
};

// Whether the waker behind handle is set now, without waiting.
bool IsWakeSet(WakeHandle handle);

}  // namespace pelorix
