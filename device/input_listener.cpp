#include "device/input_listener.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/read_interrupt.h"

namespace pelorix {

namespace {
constexpr std::uint8_t kInputReportId = 6;
constexpr std::uint8_t kReleaseCode = 0;
constexpr std::uint8_t kFirstPressCode = 241;
constexpr std::size_t kUnknownLengthBuffer = 64;
}  // namespace

InputReportListener::InputReportListener(HandshakeState& handshake, ButtonEvents& events,
                                         const std::atomic<int>& macroMode, ListenerHooks hooks)
    : handshake_(handshake), events_(events), macroMode_(macroMode), hooks_(std::move(hooks)) {}

InputReportListener::~InputReportListener() {
    Stop();
}

void InputReportListener::ProcessReport(const std::uint8_t* report, std::size_t length) {
    if (length < 2)
        return;
    const std::uint8_t code = report[1];
    if (handshake_.driverReady.load()) {
        // Byte 0 is not looked at once the mouse has confirmed.
        if (code >= kFirstPressCode) {
            // One event at a time: a press while busy is not latched; in the
            // play-by-count mode it stops the playing macro instead.
            if (!events_.Latch(code) && macroMode_.load() == 0)
                events_.RequestStop();
        } else if (code == kReleaseCode) {
            if ((macroMode_.load() & 1) != 0)
                events_.RequestStop();
        }
        return;
    }
    if (report[0] == kInputReportId && code == kReleaseCode) {
        handshake_.driverReady.store(true);
        handshake_.blinkStarted.store(false);
        handshake_.statusBlinkOn.store(false);
        if (hooks_.invalidate)
            hooks_.invalidate();
    }
}

void InputReportListener::Start(HidHandle* handle, int inputReportLength,
                                std::vector<std::uint8_t> reportIds) {
    if (handle == nullptr || thread_.joinable())
        return;
    stop_.store(false);
    // A wake-up left from an earlier Stop is taken away.
    wake_.Clear();
    interruptible_ = CanInterruptBlockingReads();
    if (interruptible_)
        PrepareReadInterrupts();
    exited_ = false;
    // A descriptor with longer reports is refused; this only guards the buffer.
    const std::size_t length =
        inputReportLength > 0
            ? std::min(static_cast<std::size_t>(inputReportLength), kMaxHidReportLength)
            : kUnknownLengthBuffer;
    thread_ = std::thread([this, handle, length, ids = std::move(reportIds)]() mutable {
        Run(handle, length, std::move(ids));
    });
}

void InputReportListener::Stop() {
    stop_.store(true);
    if (!thread_.joinable())
        return;
    wake_.Set();
    if (interruptible_) {
        // A signal sent just before the thread entered its read is lost: it
        // goes again until the thread is out.
        std::unique_lock<std::mutex> lock(exitMutex_);
        while (!exited_) {
            InterruptBlockingRead(thread_.native_handle());
            exitDone_.wait_for(lock, kReadInterruptRetry);
        }
    }
    thread_.join();
}

void InputReportListener::Run(HidHandle* handle, std::size_t length,
                              std::vector<std::uint8_t> reportIds) {
    if (interruptible_)
        AcceptReadInterrupts();
    ReadReports(handle, length, reportIds);
    {
        std::lock_guard<std::mutex> guard(exitMutex_);
        exited_ = true;
    }
    exitDone_.notify_all();
}

void InputReportListener::ReadReports(HidHandle* handle, std::size_t length,
                                      const std::vector<std::uint8_t>& reportIds) {
    std::vector<std::uint8_t> buffer(length);
    bool blocking = interruptible_;
    while (!stop_.load()) {
        int n = 0;
        if (blocking) {
            n = handle->ReadInputReportBlocking(buffer.data(), buffer.size());
            if (n == kReadBlockingUnsupported) {
                blocking = false;
                continue;
            }
        } else {
            n = handle->ReadInputReportUntilWoken(buffer.data(), buffer.size(), wake_.handle());
        }
        if (n < 0) {
            // The node is gone: removal, handled by whoever owns the program.
            if (hooks_.deviceGone)
                hooks_.deviceGone();
            return;
        }
        if (n <= 0)
            continue;
        if (!reportIds.empty() &&
            std::find(reportIds.begin(), reportIds.end(), buffer[0]) == reportIds.end())
            continue;
        ProcessReport(buffer.data(), static_cast<std::size_t>(n));
    }
}

}  // namespace pelorix
