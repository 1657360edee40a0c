#include "gui/QtMessagePort.h"

#include <QCoreApplication>
#include <QEvent>

namespace tavu::gui {
namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

QtMessagePort::QtMessagePort(QObject* parent) : QObject(parent) {}

QtMessagePort::~QtMessagePort() { Detach(); }

void QtMessagePort::Attach(MessageSink* sink) {
    std::lock_guard lock(mutex_);
    sink_ = sink;
    open_ = sink != nullptr;
}

bool QtMessagePort::Post(unsigned number, Word wParam, Word lParam) {
    {
        std::lock_guard lock(mutex_);
        if (!open_) return false;
        queue_.push_back({number, wParam, lParam});
        if (wakePosted_) return true;
        wakePosted_ = true;
    }
    // postEvent is thread-safe and takes the event; the loop deletes it after delivery.
    QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
    return true;
}

void QtMessagePort::Detach() {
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

std::size_t QtMessagePort::DeliverPending() {
    // One message at a time: a handler may detach the port (its window closing), and then the
    // rest must go to DropMessage rather than to a sink that is leaving.
    std::size_t budget;
    {
        std::lock_guard lock(mutex_);
        wakePosted_ = false;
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

std::size_t QtMessagePort::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool QtMessagePort::event(QEvent* event) {
    if (event->type() != kWakeEvent) return QObject::event(event);
    DeliverPending();
    // Messages posted by the handlers above found wakePosted_ cleared and sent their own wake.
    return true;
}

}  // namespace tavu::gui
