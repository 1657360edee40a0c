// MessagePort: how code on other threads hands work to the GUI thread, as numbered messages with
// two words. QueuedMessagePort: a port that queues and is pumped by hand (tests, the tool).
//
// The program implements the port with a GUI-thread object of its toolkit; nothing here knows it.
// A message may carry a counted reference in a word; whoever posts it gives that reference to the
// port, and the sink gives it back exactly once: after handling, or in DropMessage when the port
// stops with the message still pending. A Post that returns false took nothing.
//
// Threads: Post from any thread; Attach, Detach and the sink's calls on the sink's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "core/Message.h"

namespace tavu {

struct PortMessage {
    unsigned number = 0;
    Word wParam = 0;
    Word lParam = 0;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void HandleMessage(const PortMessage& message) = 0;
    // The message will never be handled; give back what it carries.
    virtual void DropMessage(const PortMessage& message) = 0;
};

class MessagePort {
public:
    virtual ~MessagePort() = default;
    // Sets the sink that handles delivered messages; before the first Post.
    virtual void Attach(MessageSink* sink) = 0;
    // Queues a message for the sink's thread; false when the port takes no more messages.
    virtual bool Post(unsigned number, Word wParam, Word lParam) = 0;
    // Ends delivery: every pending message goes to DropMessage, later posts return false.
    virtual void Detach() = 0;
};

class QueuedMessagePort final : public MessagePort {
public:
    QueuedMessagePort() = default;
    ~QueuedMessagePort() override { Detach(); }

    void Attach(MessageSink* sink) override;
    bool Post(unsigned number, Word wParam, Word lParam) override;
    void Detach() override;

    // Delivers the messages queued so far, in posting order, on the calling thread; returns how
    // many. Messages posted while pumping wait for the next call.
    std::size_t Pump();
    std::size_t Pending() const;
    // Waits until a message is queued or the deadline passes; true when one is waiting. Lets the
    // pumping thread hand messages on as they come instead of at its next tick.
    bool WaitForMessage(std::chrono::steady_clock::time_point deadline);

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<PortMessage> queue_;
    MessageSink* sink_ = nullptr;
    bool open_ = false;
};

}  // namespace tavu
