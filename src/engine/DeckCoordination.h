// DeckCoordination: the Engine's part of the decks' teamwork. It hears every event of both decks
// (on their command threads) and, from those alone, sends an ended deck back to its start, hands
// each deck's current tempo to the other, keeps each deck's quantize switch as its permission for
// tempo matching, matches the tempo of a track the autopilot loaded to the deck that plays, and
// walks a matched pitch back toward normal once the other deck has ended.
//
// Per deck it keeps: syncEnabled (the quantize switch, on at construction), trackBpm (the current
// tempo), matchPending (this deck was matched to the other), autoLoaded (the autopilot's next load
// into this deck is due for matching) and endWatch (the other deck reached its track's end during an
// autopilot run; a matched pitch then walks back).
//
// Threads: OnDeckEvent on the deck's command thread that broadcast; the autopilot's calls
// (SetAutopilotRunning, SetAutoLoaded, ClearMatchPending) on the Engine's thread. Every flag is an
// atomic, so the two sides never tear each other's values. Owned by the Engine.
#pragma once

#include <array>
#include <atomic>

#include "core/Message.h"
#include "engine/DeckPort.h"

namespace tavu {

class DeckCoordination {
public:
    // Tracks whose tempos lie this close (in BPM, exclusive) are matched.
    static constexpr float kMatchRange = 10.0f;
    // Tick acknowledgements between two walk-back steps of a matched pitch.
    static constexpr int kWalkBackInterval = 75;
    // Engine event: the autopilot matched a deck's tempo (1: Deck B to Deck A, 0: A to B).
    static constexpr Word kEventTempoMatched = 1016;

    explicit DeckCoordination(DeckPort& port) : port_(port) {}

    // One event of Deck A (1) or Deck B (2).
    void OnDeckEvent(int deck, Word code, Word value);

    void SetAutopilotRunning(bool running) { autopilotRunning_.store(running); }
    bool IsAutopilotRunning() const { return autopilotRunning_.load(); }
    void SetAutoLoaded(int deck, bool on) { Flags(deck).autoLoaded.store(on); }
    void ClearMatchPending() {
        for (DeckFlags& flags : flags_) flags.matchPending.store(false);
    }

    // Snapshots, for the tool's report and the tests.
    bool SyncEnabled(int deck) const { return Flags(deck).syncEnabled.load(); }
    float TrackBpm(int deck) const { return Flags(deck).trackBpm.load(); }
    bool MatchPending(int deck) const { return Flags(deck).matchPending.load(); }
    bool AutoLoaded(int deck) const { return Flags(deck).autoLoaded.load(); }
    bool EndWatch(int deck) const { return Flags(deck).endWatch.load(); }

private:
    struct DeckFlags {
        std::atomic<bool> syncEnabled{true};
        std::atomic<float> trackBpm{0.0f};
        std::atomic<bool> matchPending{false};
        std::atomic<bool> autoLoaded{false};
        std::atomic<bool> endWatch{false};
    };

    static int Other(int deck) { return deck == 1 ? 2 : 1; }
    DeckFlags& Flags(int deck) { return flags_[deck == 1 ? 0 : 1]; }
    const DeckFlags& Flags(int deck) const { return flags_[deck == 1 ? 0 : 1]; }

    void OnTickAcknowledged();
    void OnTrackLoaded(int deck, Word track);
    void MatchTempo(int deck);

    DeckPort& port_;
    std::array<DeckFlags, 2> flags_;
    std::atomic<bool> autopilotRunning_{false};
    std::atomic<int> acknowledgements_{0};  // modulo kWalkBackInterval
};

}  // namespace tavu
