#pragma once
// Reads the mouse's vendor input reports and turns them into three signals:
// the confirmation of an upload (06 00 while waiting), a latched button event
// for the executor, and a request to stop a playing macro. It never writes to
// the device; the only actions it performs are those the executor hands it
// through ButtonEvents' immediate handler (the key events a function sends
// before its first wait).
//
// It does not poll: the thread sleeps in a read with no timeout, which only a
// report, the removal of the device or Stop ends, and a latched event wakes
// the executor at once. Where the handle and the system allow it, that read
// is the system's blocking read alone, as in a one-thread driver, and Stop
// ends it with a signal (read_interrupt.h); otherwise the read waits on the
// device and a waker together, which Stop sets.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "device/handshake.h"
#include "platform/hid.h"
#include "platform/waker.h"

namespace pelorix {

struct ListenerHooks {
    std::function<void()> invalidate;  // the status line changed (may be empty)
    std::function<void()> deviceGone;  // a read failed: the mouse was removed (may be empty)
};

class InputReportListener {
  public:
    // macroMode mirrors MACRO_MODE2 of the configuration in use.
    InputReportListener(HandshakeState& handshake, ButtonEvents& events,
                        const std::atomic<int>& macroMode, ListenerHooks hooks);
    ~InputReportListener();
    InputReportListener(const InputReportListener&) = delete;
    InputReportListener& operator=(const InputReportListener&) = delete;

    // Applies the rules to one report (byte 0 the report ID, byte 1 the event code).
    void ProcessReport(const std::uint8_t* report, std::size_t length);

    // Starts the reading thread on handle (no thread without a handle).
    // inputReportLength sizes the reads (0: unknown). When reportIds is not
    // empty, reports with other IDs belong to other collections of the same
    // node (the mouse's pointer reports) and are passed over.
    void Start(HidHandle* handle, int inputReportLength, std::vector<std::uint8_t> reportIds = {});
    // Ends the thread at once.
    void Stop();

  private:
    void Run(HidHandle* handle, std::size_t length, std::vector<std::uint8_t> reportIds);
    void ReadReports(HidHandle* handle, std::size_t length,
                     const std::vector<std::uint8_t>& reportIds);

    HandshakeState& handshake_;
    ButtonEvents& events_;
    const std::atomic<int>& macroMode_;
    ListenerHooks hooks_;
    std::atomic<bool> stop_{false};
    Waker wake_;  // set by Stop
    // The thread may be in a blocking read: Stop signals it until it has left.
    bool interruptible_ = false;
    std::mutex exitMutex_;
    std::condition_variable exitDone_;
    bool exited_ = false;
    std::thread thread_;
};

}  // namespace pelorix
