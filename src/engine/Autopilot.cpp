#include "engine/Autopilot.h"

#include <utility>

#include "engine/DeckMessages.h"
#include "library/SourceList.h"
#include "library/TrackList.h"
#include "library/TrackRecord.h"

namespace tavu {

namespace {

// The library's deck mark for the autopilot's next track.
constexpr std::int32_t kNextTrackMark = 1;

bool IsAutopilotEvent(Word code) {
    switch (code) {
        case deck::kLoaded:
        case deck::kLoadFailed:
        case deck::kUnloaded:
        case deck::kEndOfTrack:
        case deck::kPaused:
        case deck::kStarted:
        case deck::kAtStart:
        case deck::kAtCue:
        case deck::kEndSection:
        case deck::kEndPoint:
        case deck::kLastMark:
            return true;
        default:
            return false;
    }
}

// Runs on the Engine's thread while an operation runs and clears the flag on the way out.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy), outer_(std::exchange(busy, true)) {}
    ~BusyScope() { busy_ = outer_; }

private:
    bool& busy_;
    bool outer_;
};

}  // namespace

void Autopilot::DeckEvents::OnNotify(int sender, Word code, Word value, Word) {
    if ((sender != 1 && sender != 2) || !IsAutopilotEvent(code)) return;
    if (!owner_.coordination_.IsAutopilotRunning()) return;
    // The event is taken on the Engine's thread; a 1003's track is only compared, never used, so
    // the deck need not keep it alive. The 1062 mark needs nothing but the prompt.
    if (code != deck::kLastMark) owner_.deckEvents_.Push(Command{sender, code, value, false});
    owner_.port_.BroadcastEngineEvent(kEventStateChanged, 0);
}

Autopilot::Autopilot(DeckPort& port, DeckCoordination& coordination) : port_(port), coordination_(coordination) {}

Autopilot::~Autopilot() { StopNow(); }

void Autopilot::Start(SourceList& sources) {
    // A listener of the Engine's events may answer at once, on this thread; an operation is never
    // begun inside another (the outer one takes whatever the inner one would have).
    if (busy_) return;
    BusyScope scope(busy_);
    if (IsRunning()) StopNow();
    library::TrackList* list = nullptr;
    if (sources.GetCurrentList(&list) != kStatusOk || list == nullptr) {
        // Nothing to play: whoever switched the autopilot on hears that it is off.
        port_.BroadcastEngineEvent(kEventRunning, 0);
        return;
    }
    list_ = list;
    stopRequested_ = false;
    failedLoads_ = 0;
    Command stale;
    while (deckEvents_.Pop(stale)) {
    }
    // What the decks do now, not what an earlier run last heard: a deck that plays is playing, any
    // other holds nothing of this run.
    ResetDecks();
    for (int deck : {1, 2}) state_[Slot(deck)] = port_.IsDeckPlaying(deck) ? kPlaying : kIdle;
    if (!port_.IsDeckPlaying(1)) coordination_.SetAutoLoaded(1, true);
    coordination_.SetAutopilotRunning(true);
    port_.BroadcastEngineEvent(kEventRunning, 1);

    const std::int64_t index = sources.GetCurrentTrackIndex();
    FetchNext(index < 0 ? 0 : index);
    if (state_[0] != kPlaying && state_[1] != kPlaying) target_[0] = kPlaying;
    AdvanceDeck(1);
    FinishOperation();
}

void Autopilot::Stop() {
    if (busy_) {
        stopRequested_ = true;
        return;
    }
    StopNow();
}

void Autopilot::StopNow() {
    const bool wasRunning = IsRunning();
    coordination_.SetAutopilotRunning(false);
    coordination_.ClearMatchPending();
    if (list_ != nullptr) std::exchange(list_, nullptr)->Release();
    index_ = -1;
    DropNext();
    ResetDecks();
    Command stale;
    while (deckEvents_.Pop(stale)) {
    }
    stopRequested_ = false;
    if (wasRunning) port_.BroadcastEngineEvent(kEventRunning, 0);
}

void Autopilot::ResetDecks() {
    for (library::TrackRecord*& offered : offered_)
        if (offered != nullptr) std::exchange(offered, nullptr)->Release();
    state_ = {};
    target_ = {};
    ours_ = {};
}

void Autopilot::FinishOperation() {
    if (stopRequested_) StopNow();
}

void Autopilot::Next() {
    if (!IsRunning() || busy_) return;
    BusyScope scope(busy_);
    const std::int64_t index = index_ + 1;
    DropNext();
    FetchNext(index);
    FinishOperation();
}

void Autopilot::Previous() {
    if (!IsRunning() || busy_) return;
    BusyScope scope(busy_);
    std::int64_t index = index_ - 1;
    if (index < 0) {
        const std::int64_t count = list_->CountTracks(0);
        index = count > 0 ? count - 1 : 0;
    }
    DropNext();
    FetchNext(index);
    FinishOperation();
}

void Autopilot::Advance() {
    if (!IsRunning() || busy_) return;
    BusyScope scope(busy_);
    TakeDeckEvents();
    if (!stopRequested_) {
        AdvanceDeck(1);
        AdvanceDeck(2);
    }
    FinishOperation();
}

void Autopilot::TakeDeckEvents() {
    Command event;
    while (!stopRequested_ && deckEvents_.Pop(event)) OnDeckEvent(static_cast<int>(event.kind), event.code, event.value);
}

void Autopilot::OnDeckEvent(int deck, Word code, Word value) {
    const int slot = Slot(deck);
    switch (code) {
        case deck::kLoaded:
            if (offered_[slot] != nullptr && value == PointerToWord(offered_[slot])) {
                OnLoadOutcome(deck, true);
            } else {
                // Somebody else's track: the deck holds nothing of this run.
                ours_[slot] = false;
                state_[slot] = kIdle;
            }
            break;
        case deck::kLoadFailed:
            if (offered_[slot] != nullptr && value == PointerToWord(offered_[slot])) OnLoadOutcome(deck, false);
            break;
        case deck::kUnloaded:
            ours_[slot] = false;
            state_[slot] = kIdle;
            break;
        case deck::kStarted:
            state_[slot] = kPlaying;
            target_ = {};
            break;
        case deck::kPaused:
            if (state_[slot] == kPlaying) state_[slot] = ours_[slot] ? kLoaded : kIdle;
            break;
        case deck::kAtStart:
        case deck::kAtCue:
            state_[slot] = kIdle;
            break;
        case deck::kEndSection:
            target_[Slot(Other(deck))] = kLoaded;
            break;
        case deck::kEndPoint:
            target_[Slot(Other(deck))] = kPlaying;
            break;
        case deck::kEndOfTrack:
            // The last moment: the end point may lie past the track's end, or the run may have begun
            // after this deck passed it. Without this the mix would fall silent here.
            if (!port_.IsDeckPlaying(Other(deck))) target_[Slot(Other(deck))] = kPlaying;
            break;
        default:
            break;
    }
}

void Autopilot::OnLoadOutcome(int deck, bool loaded) {
    const int slot = Slot(deck);
    library::TrackRecord* offered = std::exchange(offered_[slot], nullptr);
    const bool wasNext = offered == next_;
    offered->Release();
    if (loaded) {
        ours_[slot] = true;
        state_[slot] = kLoaded;
        failedLoads_ = 0;
    } else {
        // The deck keeps what it had (a refused load) or is empty (a file that cannot be opened);
        // either way the entry is skipped, and a whole list of failures ends the run.
        ours_[slot] = false;
        state_[slot] = kIdle;
        const std::int64_t count = list_->CountTracks(0);
        if (++failedLoads_ >= (count > 0 ? count : 1)) {
            stopRequested_ = true;
            return;
        }
    }
    // The track now belongs to a deck (or was skipped): the following entry becomes next, unless
    // next or previous already chose another one meanwhile.
    if (wasNext) {
        const std::int64_t index = index_ + 1;
        DropNext();
        FetchNext(index);
    }
}

void Autopilot::AdvanceDeck(int deck) {
    const int slot = Slot(deck);
    while (!stopRequested_ && state_[slot] < target_[slot]) {
        if (state_[slot] == kIdle) {
            // One load at a time, and only with a track: the outcome decides what comes next.
            if (offered_[0] != nullptr || offered_[1] != nullptr || next_ == nullptr) return;
            next_->AddRef();
            offered_[slot] = next_;
            next_->AddRef();  // the deck's reference
            coordination_.SetAutoLoaded(deck, true);
            port_.PostToDeck(deck, deck::kLoad, PointerToWord(next_), deck);
            return;
        }
        // PLAY toggles: a deck that already plays is left alone, and only the autopilot's own track
        // is started.
        if (ours_[slot] && !port_.IsDeckPlaying(deck)) {
            port_.PostToDeck(deck, deck::kPress, (Word(deck) << 16) | deck::kPlay, 127);
            port_.PostToDeck(deck, deck::kRelease, (Word(deck) << 16) | deck::kPlay, 0);
        }
        state_[slot] = kPlaying;
    }
}

void Autopilot::DropNext() {
    if (next_ == nullptr) return;
    library::TrackRecord* track = std::exchange(next_, nullptr);
    track->SetDeckMarkChanges(kNextTrackMark, 0);
    track->Save(library::kUpdatePlayStatistics);
    track->Release();
    port_.BroadcastEngineEvent(kEventNextTrack, 0);
}

void Autopilot::FetchNext(std::int64_t index) {
    if (list_ == nullptr) return;
    library::TrackRecord* track = nullptr;
    if (list_->TrackRecordAt(&track, index) != kStatusOk || track == nullptr) {
        index = 0;
        if (list_->TrackRecordAt(&track, 0) != kStatusOk || track == nullptr) {
            index_ = 0;
            stopRequested_ = true;
            return;
        }
    }
    index_ = index;
    next_ = track;
    track->SetDeckMarkChanges(0, kNextTrackMark);
    track->Save(library::kUpdatePlayStatistics);
    port_.BroadcastEngineEvent(kEventNextTrack, PointerToWord(track));
}

}  // namespace tavu
