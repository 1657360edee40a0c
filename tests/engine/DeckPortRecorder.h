// A DeckPort that records what the coordination and the autopilot send through it, and whose decks
// play when the test says so.
#pragma once

#include <mutex>
#include <ostream>
#include <vector>

#include "engine/DeckPort.h"

namespace tavu::test {

// One captured PostToDeck call; the defaulted == lets tests compare whole vectors of posts, and
// the << below lets gtest print them when they differ.
struct Posted {
    int deck;
    Word kind, code, value;
    bool operator==(const Posted&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Posted& p) {
    return out << "{deck " << p.deck << ": " << p.kind << ", " << p.code << ", " << p.value << "}";
}

struct EngineEvent {
    Word code, value;
    bool operator==(const EngineEvent&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const EngineEvent& e) { return out << "{" << e.code << ", " << e.value << "}"; }

class DeckPortRecorder : public DeckPort {
public:
    void PostToDeck(int deck, Word kind, Word code, Word value) override {
        std::lock_guard lock(mutex_);
        posts_.push_back({deck, kind, code, value});
    }
    // Deck 1 maps to slot 0 and any other deck number to slot 1, the same mapping SetPlaying uses.
    bool IsDeckPlaying(int deck) const override { return playing_[deck == 1 ? 0 : 1]; }
    void BroadcastEngineEvent(Word code, Word value) override {
        std::lock_guard lock(mutex_);
        events_.push_back({code, value});
    }

    void SetPlaying(int deck, bool playing) { playing_[deck == 1 ? 0 : 1] = playing; }
    // Returns every post since the last take and leaves the list empty, so each call sees only new
    // posts.
    std::vector<Posted> TakePosts() {
        std::lock_guard lock(mutex_);
        return std::exchange(posts_, {});
    }
    std::vector<EngineEvent> TakeEvents() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

private:
    // Guards posts_ and events_, which the Post and Broadcast overrides append to while a test may
    // be taking them.
    std::mutex mutex_;
    std::vector<Posted> posts_;
    std::vector<EngineEvent> events_;
    bool playing_[2] = {false, false};
};

}  // namespace tavu::test
