#include "engine/Deck.h"

#include "core/RefObject.h"

namespace tavu {

namespace {
// A load request hands its track over in the code word, with one reference.
bool CarriesReference(Word kind, Word code) { return kind == Deck::kLoadTrack && code != 0; }
}  // namespace

Deck::Deck(int senderId, int cueSlots) : Notifier(senderId), cueSlots_(cueSlots) {}

Deck::~Deck() {
    StopCommandThread();
    Command command;
    while (queue_.Pop(command)) ReleaseCarried(command);
}

void Deck::ReleaseCarried(const Command& command) {
    if (CarriesReference(command.kind, command.code)) WordToPointer<RefObject>(command.code)->Release();
}

void Deck::Post(Word kind, Word code, Word value) {
    const Command command{kind, code, value, kind == kTick || CarriesReference(kind, code)};
    if (!queue_.Push(command)) {
        ReleaseCarried(command);  // the ring is full of kept requests; the reference must not leak
        return;
    }
    commandThread_.Signal();
}

bool Deck::StartCommandThread(int priorityLevel) {
    if (!commandThread_.Start([this] { ServeOne(); }, WorkerThread::kInfinite, priorityLevel)) return false;
    // Requests posted before the thread existed are served now.
    if (!queue_.Empty()) commandThread_.Signal();
    return true;
}

void Deck::StopCommandThread() { commandThread_.Stop(); }

void Deck::ServeOne() {
    Command command;
    if (!queue_.Pop(command)) return;
    Handle(command.kind, command.code, command.value);
    // One request per wake-up; more waiting means another turn.
    if (!queue_.Empty()) commandThread_.Signal();
}

void Deck::Handle(Word kind, Word code, Word value) {
    switch (kind) {
        case kTick:
            Broadcast(kTickAcknowledged, 0, 0);
            break;
        case kLoadTrack:
            if (code != 0) WordToPointer<RefObject>(code)->Release();
            break;
        default:
            break;
    }
}

}  // namespace tavu
