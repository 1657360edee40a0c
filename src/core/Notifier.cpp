#include "core/Notifier.h"

#include <chrono>
#include <thread>

namespace tavu {
namespace {

// The notifiers whose broadcasts the current thread is inside, innermost last, so that a listener
// that removes a listener from inside OnNotify does not wait for the broadcast it is itself part
// of. Plain thread-local storage: no allocation, safe on the audio thread. Nesting deeper than the
// table is counted but not recorded; such a thread must not remove listeners from inside the deeper
// broadcasts.
constexpr int kRecordedBroadcasts = 16;
thread_local const Notifier* tBroadcasting[kRecordedBroadcasts];
thread_local int tBroadcastDepth = 0;

int OwnBroadcasts(const Notifier* notifier) {
    int own = 0;
    const int recorded = tBroadcastDepth < kRecordedBroadcasts ? tBroadcastDepth : kRecordedBroadcasts;
    for (int i = 0; i < recorded; ++i) {
        if (tBroadcasting[i] == notifier) ++own;
    }
    return own;
}

}  // namespace

int Notifier::AddListener(Listener* listener) {
    for (int i = 0; i < kListenerSlots; ++i) {
        Listener* current = slots_[i].load(std::memory_order_acquire);
        if (current == listener) return i;
        if (current == nullptr) {
            // Another thread may claim the same empty slot; then look on.
            if (slots_[i].compare_exchange_strong(current, listener, std::memory_order_acq_rel)) return i;
            if (current == listener) return i;
        }
    }
    return kListenerSlots;
}

int Notifier::RemoveListener(Listener* listener) {
    if (listener == nullptr) return kListenerSlots;
    for (int i = 0; i < kListenerSlots; ++i) {
        Listener* expected = listener;
        if (slots_[i].compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst)) {
            // A broadcast counts itself before it reads a slot (both sequentially consistent), so
            // one that read the listener before this clear is still counted now.
            WaitForBroadcasts();
            return i;
        }
    }
    return kListenerSlots;
}

void Notifier::WaitForBroadcasts() const {
    const int own = OwnBroadcasts(this);
    for (int spins = 0; running_.load(std::memory_order_seq_cst) > own; ++spins) {
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void Notifier::Post(Word kind, Word code, Word value) { Handle(kind, code, value); }

void Notifier::Broadcast(Word code, Word value, Word extra) {
    running_.fetch_add(1, std::memory_order_seq_cst);
    if (tBroadcastDepth < kRecordedBroadcasts) tBroadcasting[tBroadcastDepth] = this;
    ++tBroadcastDepth;
    for (auto& slot : slots_) {
        if (Listener* listener = slot.load(std::memory_order_seq_cst))
            listener->OnNotify(senderId_, code, value, extra);
    }
    --tBroadcastDepth;
    running_.fetch_sub(1, std::memory_order_release);
}

}  // namespace tavu
