#include "core/Notifier.h"

namespace tavu {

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
    for (int i = 0; i < kListenerSlots; ++i) {
        Listener* expected = listener;
        if (listener != nullptr && slots_[i].compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel))
            return i;
    }
    return kListenerSlots;
}

void Notifier::Post(Word kind, Word code, Word value) { Handle(kind, code, value); }

void Notifier::Broadcast(Word code, Word value, Word extra) {
    for (auto& slot : slots_) {
        if (Listener* listener = slot.load(std::memory_order_acquire)) listener->OnNotify(senderId_, code, value, extra);
    }
}

}  // namespace tavu
