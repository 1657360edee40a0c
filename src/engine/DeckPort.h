// DeckPort: what the deck coordination and the autopilot need of the Engine around them: posting to
// a deck, asking whether a deck plays, and broadcasting an Engine event. The Engine implements it
// over its real decks; tests record what goes through it.
//
// Threads: any (the coordination calls it on the decks' command threads, the autopilot on the
// Engine's thread). Implementations must be callable from both.
#pragma once

#include "core/Message.h"

namespace tavu {

class DeckPort {
public:
    virtual ~DeckPort() = default;
    // Posts (kind or command, code, value) to Deck A (1) or Deck B (2).
    virtual void PostToDeck(int deck, Word kind, Word code, Word value) = 0;
    // Deck::IsPlaying of Deck A (1) or Deck B (2).
    virtual bool IsDeckPlaying(int deck) const = 0;
    // Broadcasts an Engine event to the Engine's listeners.
    virtual void BroadcastEngineEvent(Word code, Word value) = 0;
};

}  // namespace tavu
