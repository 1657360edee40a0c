// Notifier: the message protocol every component speaks.
//
// A component receives requests through Post(kind, code, value) and reports to up to ten listeners
// through Broadcast(code, value, extra). Components with a command thread override Post to queue the
// message; the others handle it at once on the posting thread.
//
// Threads: AddListener/RemoveListener may run on any thread while other threads broadcast; the
// slots are atomics, so a broadcast sees each slot either before or after the change. Broadcast runs
// the listeners on the broadcasting thread and takes no lock (decks broadcast from their command
// threads, and a broadcast from the audio thread must never wait).
//
// RemoveListener returns only once no broadcast that may still call the removed listener is running
// on another thread, so the caller may destroy the listener right after it: broadcasts count
// themselves in an atomic while they run, and removal waits for that count to fall (broadcasts are
// short; only an unbroken overlap of broadcasts on several threads would hold it up). A listener may
// remove itself (or another) from inside its own OnNotify: the broadcasts of the removing thread are
// not waited for.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/Message.h"

namespace tavu {

class Listener {
public:
    virtual ~Listener() = default;
    virtual void OnNotify(int senderId, Word code, Word value, Word extra) = 0;
};

class Notifier {
public:
    static constexpr int kListenerSlots = 10;

    explicit Notifier(int senderId) : senderId_(senderId) {}
    virtual ~Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Stores the listener in the first slot that already holds it or is empty; returns the slot
    // index, or kListenerSlots when all slots hold other listeners.
    virtual int AddListener(Listener* listener);
    // Clears the slot holding the listener and waits until no broadcast on another thread can still
    // be calling it; returns the slot index, or kListenerSlots when absent (then it does not wait).
    // Never call it from a thread that a running OnNotify of this notifier is waiting for.
    virtual int RemoveListener(Listener* listener);
    // Delivers a request. The base hands it to Handle at once.
    virtual void Post(Word kind, Word code, Word value);
    // Calls OnNotify(senderId, code, value, extra) on every listener, in slot order.
    virtual void Broadcast(Word code, Word value, Word extra);

    int SenderId() const { return senderId_; }

protected:
    // The component's message handler.
    virtual void Handle(Word kind, Word code, Word value) {}

private:
    // Waits until every running broadcast other than the calling thread's own has ended.
    void WaitForBroadcasts() const;

    const int senderId_;
    std::array<std::atomic<Listener*>, kListenerSlots> slots_{};
    std::atomic<int> running_{0};  // broadcasts under way
};

}  // namespace tavu
