#include <windows.h>

#include "platform/waker.h"

namespace pelorix {

// Manual reset: once set, every wait ends until Clear, like a readable eventfd.
Waker::Waker() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Waker::~Waker() {
    if (handle_ != nullptr)
        CloseHandle(handle_);
}

void Waker::Set() {
    SetEvent(handle_);
}

void Waker::Clear() {
    ResetEvent(handle_);
}

bool IsWakeSet(WakeHandle handle) {
    return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
}

}  // namespace pelorix
