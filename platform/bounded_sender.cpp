#include "platform/bounded_sender.h"

#include <algorithm>

namespace pelorix {

BoundedSender::BoundedSender(SendFunction send, std::chrono::milliseconds timeout)
    : timeout_(timeout), shared_(std::make_shared<Shared>()) {
    shared_->send = std::move(send);
    thread_ = std::thread(Run, shared_);
}

BoundedSender::~BoundedSender() {
    bool inCall = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->quit = true;
        inCall = shared_->inCall;
    }
    shared_->wake.notify_all();
    // A call stuck in the kernel would hold up closing for as long as the
    // device likes; the thread keeps its own reference to what it uses.
    if (inCall)
        thread_.detach();
    else
        thread_.join();
}

void BoundedSender::Run(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->quit || !shared->queue.empty(); });
        if (shared->quit)
            return;
        auto request = shared->queue.front();
        shared->queue.pop_front();
        request->started = true;
        shared->inCall = true;
        lock.unlock();
        const bool ok = shared->send(request->report);
        lock.lock();
        request->ok = ok;
        request->finished = true;
        shared->inCall = false;
        shared->hanging = false;
        shared->done.notify_all();
    }
}

bool BoundedSender::Send(std::vector<std::uint8_t> report) {
    auto request = std::make_shared<Request>();
    request->report = std::move(report);
    std::unique_lock lock(shared_->mutex);
    if (shared_->hanging)
        return false;
    shared_->queue.push_back(request);
    shared_->wake.notify_one();
    if (shared_->done.wait_for(lock, timeout_, [&] { return request->finished; }))
        return request->ok;
    if (request->started) {
        shared_->hanging = true;
    } else {
        // Given up before it began: it must not reach the device later, out of turn.
        auto& queue = shared_->queue;
        queue.erase(std::remove(queue.begin(), queue.end(), request), queue.end());
    }
    return false;
}

}  // namespace pelorix
