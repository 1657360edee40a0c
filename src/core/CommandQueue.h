// CommandQueue: the ring of requests that a component with a command thread (a deck, the Library,
// the LibraryWorker) serves one at a time in posting order.
//
// Many threads post (the GUI, the other deck, the deck's own trigger callbacks on the audio thread,
// the controller's read thread); one thread, the owner's WorkerThread, takes. The ring is a bounded
// lock-free queue (per-cell sequence numbers), so posting never blocks and never allocates, which
// makes it safe to post from the audio thread.
//
// Overload rule: when kDropThreshold requests already wait, posting first drops the oldest one. A
// request marked `keep` (a tick, whose pending flag would otherwise never clear, or a message that
// carries a counted reference, which would leak) is never dropped: it is moved to the back instead,
// so in that rare overload case it may be served after requests posted later.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Message.h"

namespace tavu {

struct Command {
    Word kind = 0;
    Word code = 0;
    Word value = 0;
    bool keep = false;  // never dropped by the overload rule
};

class CommandQueue {
public:
    static constexpr std::size_t kCapacity = 16384;
    static constexpr std::size_t kDropThreshold = 10000;

    CommandQueue();
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Appends a request, applying the overload rule. Returns false only when the ring is completely
    // full of kept requests; the caller then still owns whatever the request carries.
    bool Push(const Command& command);
    // Takes the oldest request; false when none waits.
    bool Pop(Command& command);
    // Requests waiting now (a snapshot; other threads may change it at once).
    std::size_t Size() const;
    bool Empty() const { return Size() == 0; }
    // Requests discarded by the overload rule since construction.
    std::uint64_t DroppedCount() const { return dropped_.load(std::memory_order_relaxed); }

private:
    struct Cell;
    bool TryPush(const Command& command);
    void DropOldest();

    std::unique_ptr<Cell[]> cells_;
    alignas(64) std::atomic<std::size_t> writePosition_{0};
    alignas(64) std::atomic<std::size_t> readPosition_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace tavu
