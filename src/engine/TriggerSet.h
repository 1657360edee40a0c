// TriggerSet: up to ten position triggers on a deck's stream (loop ends, the sync start, marks near
// the end of the track), and jumps with a 64-frame crossfade. Positions are in device frames.
//
// A trigger fires when a block reaches or has passed its position in a direction its mode allows
// (or when the block counter passes its elapsed-frames limit), and the deck's callback is called
// with its index. A callback that wants a jump calls SetPosition with the target and returns
// nonzero: the block is then read up to the trigger's position, the next 64 frames of the old
// stream are crossfaded linearly into the first 64 of the new one, and the rest of the block
// continues from the target. Triggers are tested again on what follows a jump, so a loop shorter
// than a block wraps as often as it ends. A jump near the end of a block finishes its crossfade at
// the start of the next one, so every wrap gets the whole 64 frames whatever the block size.
//
// Threads: ReadDouble and the callback on the audio thread; SetTrigger, ClearTrigger and
// SetPosition from the deck's thread (or from the callback) at any time: every entry is a set of
// atomics, published by its serial number. The callback may only post commands and touch atomics
// (SetPosition qualifies). Ownership: owned by the DeckChain; does not own its input.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "dsp/SourceFilter.h"

namespace tavu {

class TriggerSet : public SourceFilter {
public:
    static constexpr int kTriggers = 10;
    static constexpr std::uint32_t kCrossfadeFrames = 64;
    // More jumps than this in one block (a loop of a few frames) leave the rest of the block plain.
    static constexpr int kMaxJumpsPerBlock = 16;

    enum Mode : int { kBoth = 0, kBackwardOnly = 1, kForwardOnly = 2 };

    struct Trigger {
        std::int64_t position = 0;
        int mode = kBoth;
        bool positionArmed = true;  // fires on its position
        bool oneShot = false;       // disarmed when it fires
        bool rearm = false;         // a one-shot trigger is armed again once its position is ahead
        std::int64_t elapsedLimit = 0;  // fires when the frame counter reaches this (0 = none)
        std::int16_t cacheIndex = -1;   // kept for the deck
    };

    // Returns nonzero when it asked for a jump (with SetPosition). Audio thread: post only.
    using Callback = int (*)(void* context, int index);

    TriggerSet() = default;

    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;
    int ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) override;
    // Recorded; applied at the next block (as a jump when a callback asked for one).
    void SetPosition(std::int64_t frame) override;
    std::int64_t GetPosition() const override;

    void SetCallback(Callback callback, void* context);
    // Writes the entry; it is armed unless `arm` is false (a loop point set ahead of its loop).
    void SetTrigger(int index, const Trigger& trigger, bool arm = true);
    // Disarms the entry; its position and cache index stay readable.
    void ClearTrigger(int index);
    // Arms an entry written before (a loop made from points already set).
    void Arm(int index);
    // Moves an entry without changing whether it is armed (a loop moved, cut or expanded).
    void MoveTrigger(int index, std::int64_t position);
    bool IsArmed(int index) const;
    Trigger GetTrigger(int index) const;
    // Multiplies every trigger position by `factor` (a device rate change).
    void RescalePositions(double factor);
    // Frames read since the counter last wrapped (it wraps after two hours of audio).
    std::int64_t FrameCounter() const { return frameCounter_.load(std::memory_order_relaxed); }

private:
    struct Entry {
        std::atomic<std::int64_t> position{0};
        std::atomic<int> mode{kBoth};
        std::atomic<bool> active{false};  // in use and not disarmed
        std::atomic<bool> positionArmed{true};
        std::atomic<bool> oneShot{false};
        std::atomic<bool> rearm{false};
        std::atomic<bool> waitingForRearm{false};
        std::atomic<std::int64_t> elapsedLimit{0};
        std::atomic<std::int16_t> cacheIndex{-1};
    };

    bool ApplyPendingPosition();
    // Reads the rest of a crossfade the previous block began; returns the frames written.
    std::uint32_t ContinueCrossfade(double* out, std::uint32_t frames, std::uint32_t channels);
    void Crossfade(double* target, std::uint32_t frames, std::uint32_t channels, std::uint32_t done) const;
    // Fires what the span [pos, pos + frames) (backwards: [pos - frames, pos)) reaches; returns the
    // offset of the jump point into the span, or -1 without a jump.
    std::int64_t FireTriggers(std::int64_t position, std::uint32_t frames, bool backwards);
    void Rearm(std::int64_t position, std::uint32_t frames, bool backwards);

    std::array<Entry, kTriggers> entries_;
    std::atomic<Callback> callback_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<std::int64_t> pendingPosition_{0};
    std::atomic<std::uint32_t> positionRequests_{0};
    // Moved on by the audio thread once the position is set upstream; GetPosition reads it on the
    // deck's thread.
    std::atomic<std::uint32_t> positionApplied_{0};
    std::atomic<std::int64_t> frameCounter_{0};
    std::int64_t counterWrap_ = 7200LL * 44100;
    std::vector<double> fade_;  // kCrossfadeFrames x 2 channels of the old stream
    // A crossfade cut off by the end of a block (audio thread only): how many of its frames are
    // done; 0 when none is open. The old stream's frames wait in fade_.
    std::uint32_t carryDone_ = 0;
};

}  // namespace tavu
