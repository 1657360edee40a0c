// Autopilot: plays the tracks of a list one after another on alternating decks, unattended. It
// loads the next track into the idle deck when the playing deck enters its end section, starts it
// when the playing deck reaches its end point (or, when that mark never came, at the playing deck's
// track end), and leaves tempo matching to DeckCoordination, which it tells which loads are its own.
//
// State: the list (taken from the SourceList at Start), the index of the next entry (-1 when
// stopped), the next track (marked with deck mark 1 in the library), and per deck a state (0 idle,
// 1 holds the autopilot's track, 2 playing) and a target state. A deck reaches state 1 only from
// its own report that it loaded the track the autopilot offered; a load the deck refuses or cannot
// open skips to the following entry, and a whole list of such failures stops the run.
//
// Threads: every operation, and every change of state, on the Engine's thread. The deck listener
// runs on the decks' command threads: it only queues the event and has the Engine broadcast 1017
// (state changed), which the owner of the Engine's thread answers with command 1010, that is
// Advance, which takes the queued events in order and then advances Deck A and Deck B. Stopping
// (by the release of control 101 or by itself) never happens inside Advance's work: a stop asked
// for meanwhile is carried out when the operation returns. Owned by the Engine.
#pragma once

#include <array>
#include <cstdint>

#include "core/CommandQueue.h"
#include "core/Notifier.h"
#include "engine/DeckCoordination.h"
#include "engine/DeckPort.h"

namespace tavu {

class SourceList;

namespace library {
class TrackList;
class TrackRecord;
}  // namespace library

class Autopilot {
public:
    // Engine events.
    static constexpr Word kEventRunning = 1015;       // 1 started, 0 stopped
    static constexpr Word kEventStateChanged = 1017;  // answer with Engine command 1010
    static constexpr Word kEventNextTrack = 1018;     // the next track, or 0

    enum DeckState : int { kIdle = 0, kLoaded = 1, kPlaying = 2 };

    Autopilot(DeckPort& port, DeckCoordination& coordination);
    ~Autopilot();
    Autopilot(const Autopilot&) = delete;
    Autopilot& operator=(const Autopilot&) = delete;

    // Press of control 101: stops a run still going, then plays the SourceList's current list from
    // its current track index (a negative index counts as 0).
    void Start(SourceList& sources);
    // Release of control 101.
    void Stop();
    // Control 103: the entry after the next track becomes the next track. Nothing while stopped.
    void Next();
    // Control 102: the entry before the next track becomes the next track (before entry 0, the
    // last entry). Nothing while stopped.
    void Previous();
    // Command 1010: takes the deck events heard since the last call, then advances Deck A and Deck B.
    void Advance();

    // The listener to add to both decks.
    Listener& DeckListener() { return deckListener_; }

    bool IsRunning() const { return list_ != nullptr; }
    std::int64_t GetIndex() const { return index_; }
    library::TrackRecord* GetNextTrack() const { return next_; }
    int GetState(int deck) const { return state_[Slot(deck)]; }
    int GetTarget(int deck) const { return target_[Slot(deck)]; }

private:
    class DeckEvents final : public Listener {
    public:
        explicit DeckEvents(Autopilot& owner) : owner_(owner) {}
        void OnNotify(int sender, Word code, Word value, Word extra) override;

    private:
        Autopilot& owner_;
    };

    static int Slot(int deck) { return deck == 1 ? 0 : 1; }
    static int Other(int deck) { return deck == 1 ? 2 : 1; }

    void TakeDeckEvents();
    void OnDeckEvent(int deck, Word code, Word value);
    void OnLoadOutcome(int deck, bool loaded);
    void AdvanceDeck(int deck);
    // Gives back the next track: its mark is cleared and 1018 with 0 goes out.
    void DropNext();
    // Makes entry `index` the next track, with the wrap rule: an index past the end goes to entry
    // 0, and when entry 0 fails too the run is to stop.
    void FetchNext(std::int64_t index);
    // Carries out a stop asked for during an operation.
    void FinishOperation();
    void StopNow();
    void ResetDecks();

    DeckPort& port_;
    DeckCoordination& coordination_;
    DeckEvents deckListener_{*this};
    CommandQueue deckEvents_;                 // (deck, code, value), pushed by the deck listener
    library::TrackList* list_ = nullptr;      // one reference while running
    std::int64_t index_ = -1;
    library::TrackRecord* next_ = nullptr;    // one reference
    std::array<int, 2> state_{};
    std::array<int, 2> target_{};
    std::array<library::TrackRecord*, 2> offered_{};  // a load posted, its outcome not yet heard; one reference
    std::array<bool, 2> ours_{};              // the deck holds a track the autopilot loaded
    std::int64_t failedLoads_ = 0;            // loads that failed in a row
    bool stopRequested_ = false;
    bool busy_ = false;                       // inside an operation
};

}  // namespace tavu
