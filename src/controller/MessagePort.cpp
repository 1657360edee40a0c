#include "controller/MessagePort.h"

namespace tavu {

void QueuedMessagePort::Attach(MessageSink* sink) {
    std::lock_guard lock(mutex_);
    sink_ = sink;
    open_ = sink != nullptr;
}

bool QueuedMessagePort::Post(unsigned number, Word wParam, Word lParam) {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    queue_.push_back({number, wParam, lParam});
    posted_.notify_all();
    return true;
}

bool QueuedMessagePort::WaitForMessage(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return posted_.wait_until(lock, deadline, [this] { return !queue_.empty(); });
}

void QueuedMessagePort::Detach() {
    std::deque<PortMessage> pending;
    MessageSink* sink = nullptr;
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        pending.swap(queue_);
        sink = sink_;
        sink_ = nullptr;
    }
    if (sink)
        for (const PortMessage& message : pending) sink->DropMessage(message);
}

std::size_t QueuedMessagePort::Pump() {
    // One message at a time, so that a handler that detaches the port (its sink going) leaves the
    // rest to be dropped rather than handed to a sink that is gone.
    std::size_t budget;
    {
        std::lock_guard lock(mutex_);
        budget = queue_.size();
    }
    std::size_t delivered = 0;
    for (; delivered < budget; ++delivered) {
        PortMessage message;
        MessageSink* sink;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty() || sink_ == nullptr) break;
            message = queue_.front();
            queue_.pop_front();
            sink = sink_;
        }
        sink->HandleMessage(message);
    }
    return delivered;
}

std::size_t QueuedMessagePort::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace tavu
