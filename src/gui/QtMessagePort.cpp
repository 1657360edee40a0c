#include "gui/QtMessagePort.h"

#include <QCoreApplication>
#include <QEvent>

namespace tavu::gui {
namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

QtMessagePort::QtMessagePort(QObject* parent) : QObject(parent) {}

QtMessagePort::~QtMessagePort() { Detach(); }

void QtMessagePort::Attach(MessageSink* sink) { queue_.Attach(sink); }

bool QtMessagePort::Post(unsigned number, Word wParam, Word lParam) {
    if (!queue_.Post(number, wParam, lParam)) return false;
    // The message is queued before the flag is looked at, so a delivery that cleared the flag
    // after taking its share either delivers this message or leaves a wake to do it.
    if (wakePosted_.exchange(true)) return true;
    // postEvent is thread-safe and takes the event; the loop deletes it after delivery.
    QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
    return true;
}

void QtMessagePort::Detach() { queue_.Detach(); }

std::size_t QtMessagePort::DeliverPending() {
    wakePosted_.store(false);
    return queue_.Pump();
}

std::size_t QtMessagePort::Pending() const { return queue_.Pending(); }

bool QtMessagePort::event(QEvent* event) {
    if (event->type() != kWakeEvent) return QObject::event(event);
    DeliverPending();
    // Messages posted by the handlers above found wakePosted_ cleared and sent their own wake.
    return true;
}

}  // namespace tavu::gui
