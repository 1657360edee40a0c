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
    return true;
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
    std::deque<PortMessage> batch;
    MessageSink* sink = nullptr;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
        sink = sink_;
    }
    for (const PortMessage& message : batch) sink->HandleMessage(message);
    return batch.size();
}

std::size_t QueuedMessagePort::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace tavu
