// QtMessagePort: the program's MessagePort. Messages posted from any thread are queued and
// delivered to the attached sink on the thread this object lives on (the GUI thread), one at a
// time in posting order, from that thread's event loop.
//
// The queue itself is a QueuedMessagePort (its order, detach and drop rules); this class adds the
// wake-up: one Qt event pumps the queue however many messages wait, so a burst of notices costs
// one event and the sink sees them in order.
//
// Threads: Post from any thread; Attach, Detach, DeliverPending and the sink's calls on the
// object's thread. Owner: the window or dialog whose sink it serves; the sink outlives the
// attachment (detach before the sink goes).
#pragma once

#include <QObject>

#include <atomic>
#include <cstddef>

#include "controller/MessagePort.h"

namespace tavu::gui {

class QtMessagePort final : public QObject, public MessagePort {
    Q_OBJECT
public:
    explicit QtMessagePort(QObject* parent = nullptr);
    ~QtMessagePort() override;

    void Attach(MessageSink* sink) override;
    bool Post(unsigned number, Word wParam, Word lParam) override;
    void Detach() override;

    // Delivers what is queued now without waiting for the event loop; returns how many. For
    // tests and for code that must see the queue empty before it goes on.
    std::size_t DeliverPending();
    std::size_t Pending() const;

protected:
    bool event(QEvent* event) override;

private:
    QueuedMessagePort queue_;
    std::atomic<bool> wakePosted_{false};  // a wake event is on its way; no need for another
};

}  // namespace tavu::gui
