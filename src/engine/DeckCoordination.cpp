/*
 * Turns each deck's events into per-deck atomic flags and into messages sent through port_; deck
 * numbers other than 1 and 2 are ignored. Tick acknowledgements are counted modulo
 * kWalkBackInterval, and on each wrap a deck whose endWatch, syncEnabled and matchPending are all
 * set gets one pitch step toward normal. A track load stores the track's tempo. If the autopilot
 * marked that load as autoLoaded, MatchTempo either matches the tempo to the other deck while it
 * plays and aligns the start, or resets the pitch ratio to 1.
 */
#include "engine/DeckCoordination.h"

#include <cmath>

#include "engine/DeckMessages.h"
#include "library/TrackRecord.h"

namespace tavu {

void DeckCoordination::OnDeckEvent(int deck, Word code, Word value) {
    if (deck != 1 && deck != 2) return;
    DeckFlags& flags = Flags(deck);
    switch (code) {
        case deck::kTickAcknowledged:
            OnTickAcknowledged();
            break;
        case deck::kLoaded:
            OnTrackLoaded(deck, value);
            break;
        case deck::kEndOfTrack:
            // The track has ended: back to its start, which makes the deck idle for the autopilot.
            port_.PostToDeck(deck, deck::kPress, deck::kBackToStart, 127);
            port_.PostToDeck(deck, deck::kRelease, deck::kBackToStart, 0);
            // The other deck may now walk its matched pitch back.
            if (IsAutopilotRunning()) Flags(Other(deck)).endWatch.store(true);
            break;
        case deck::kAtStart:
        case deck::kAtCue:
        case deck::kPitchSnapped:
            flags.endWatch.store(false);
            break;
        case deck::kCurrentBpm: {
            const float bpm = WordToFloat(value);
            // A non-finite tempo is stored as 0, which MatchTempo treats as unknown.
            flags.trackBpm.store(std::isfinite(bpm) ? bpm : 0.0f);
            port_.PostToDeck(Other(deck), deck::kPartnerBpm, value, 0);
            break;
        }
        case deck::kQuantizeEvent:
            flags.syncEnabled.store(value != 0);
            // Quantize off also stops any walk-back for this deck.
            if (value == 0) flags.endWatch.store(false);
            break;
        case deck::kEndSection:
            Flags(1).endWatch.store(false);
            Flags(2).endWatch.store(false);
            // Both watches end, and the other deck's next load is marked for tempo matching.
            if (IsAutopilotRunning()) Flags(Other(deck)).autoLoaded.store(true);
            break;
        default:
            break;
    }
}

void DeckCoordination::OnTickAcknowledged() {
    if (!IsAutopilotRunning()) return;
    // Both decks acknowledge every tick, so one step comes about every 37 ticks (0.9 s).
    int seen = acknowledgements_.load();
    int next = 0;
    do {
        // The compare-exchange loop keeps increments from both decks' threads from being lost;
        // seen 74 gives next 0, which triggers a step.
        next = (seen + 1) % kWalkBackInterval;
    } while (!acknowledgements_.compare_exchange_weak(seen, next));
    if (next != 0) return;
    for (int deck : {1, 2}) {
        const DeckFlags& flags = Flags(deck);
        if (flags.endWatch.load() && flags.syncEnabled.load() && flags.matchPending.load())
            port_.PostToDeck(deck, deck::kPitchTowardNormal, 1, 0);
    }
}

void DeckCoordination::OnTrackLoaded(int deck, Word track) {
    DeckFlags& flags = Flags(deck);
    // If the cast gives null, for example when the object is not a TrackRecord, the tempo is 0.
    auto* record = dynamic_cast<library::TrackRecord*>(WordToPointer<RefObject>(track));
    const double bpm = record != nullptr ? record->GetBpm() : 0.0;
    flags.trackBpm.store(std::isfinite(bpm) && bpm > 0.0 ? static_cast<float>(bpm) : 0.0f);
    flags.matchPending.store(false);
    if (IsAutopilotRunning() && flags.autoLoaded.load()) MatchTempo(deck);
    // Cleared on every load, so only one load after SetAutoLoaded is matched.
    flags.autoLoaded.store(false);
}

void DeckCoordination::MatchTempo(int deck) {
    DeckFlags& flags = Flags(deck);
    const int other = Other(deck);
    const float mine = flags.trackBpm.load();
    const float theirs = Flags(other).trackBpm.load();
    // 124 against 128 differ by 4 and match; 120 against 130 differ by exactly 10 and do not, and
    // 0 on either side means unknown.
    const bool tempoMatches = mine != 0.0f && theirs != 0.0f && std::fabs(mine - theirs) < kMatchRange;
    if (flags.syncEnabled.load() && tempoMatches) {
        // Only a deck that plays has a tempo worth following; beside a stopped one the pitch stays.
        if (!port_.IsDeckPlaying(other)) return;
        // The event carries 1 when Deck B was matched.
        port_.BroadcastEngineEvent(kEventTempoMatched, deck == 2 ? 1 : 0);
        flags.matchPending.store(true);
        port_.PostToDeck(deck, deck::kMatchTempo, FloatToWord(theirs), 0);
        port_.PostToDeck(deck, deck::kToAlignedStart, 0, 0);
        return;
    }
    // Sync off or tempos too far apart: the pitch goes back to a ratio of 1.
    port_.PostToDeck(deck, deck::kSetPitchRatio, FloatToWord(1.0f), 0);
}

}  // namespace tavu
