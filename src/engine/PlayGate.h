// PlayGate: starts and stops a deck's audio without clicks and crossfades seeks while it plays.
// Stopped, it outputs silence without reading its input; a start fades the first 64 frames in; a
// stop fades 64 frames out, then signals whoever waits in Stop; a seek while playing reads the
// block at the old and at the new position and crossfades across the whole block.
//
// Threads: ReadDouble on the audio thread; the start and stop hooks and SetPosition on the deck's
// thread. The stop hook waits (up to 3000 ms) for the audio thread's fade-out, then ends the input's
// deferral. Ownership: owned by the DeckChain; does not own its input.
#pragma once

#include <atomic>
#include <cstdint>
#include <semaphore>
#include <vector>

#include "dsp/SourceFilter.h"

namespace tavu {

class PlayGate : public SourceFilter {
public:
    static constexpr std::uint32_t kFadeFrames = 64;
    static constexpr int kStopWaitMs = 3000;

    PlayGate() = default;

    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;
    int ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) override;
    // Start: the input defers position requests from now on, and the next block fades in.
    void StartHook() override;
    // Stop: the next block fades out; waits for it (up to 3000 ms), then ends the input's deferral.
    // Returns at once when the gate is not playing.
    void StopHook() override;
    // While playing, the seek is crossfaded at the next block; while stopped it goes to the input.
    void SetPosition(std::int64_t frame) override;
    std::int64_t GetPosition() const override;

    bool IsPlaying() const { return current_.load(std::memory_order_acquire); }
    // The block size of the last Configure (0 before it). Any thread.
    std::uint32_t BlockFrames() const { return blockFrames_.load(std::memory_order_relaxed); }
    bool IsRequestedPlaying() const { return requested_.load(std::memory_order_acquire); }
    // True with the position when a seek waits for the next block. Reads the audio thread's own
    // count, so only between periods on the thread that drives them (offline rendering).
    bool PendingSeek(std::int64_t& frame) const {
        if (seekRequests_.load() == seekApplied_) return false;
        frame = pendingPosition_.load();
        return true;
    }

private:
    std::atomic<std::uint32_t> blockFrames_{0};
    std::atomic<bool> requested_{false};
    std::atomic<bool> current_{false};
    std::atomic<std::int64_t> pendingPosition_{0};
    std::atomic<std::uint32_t> seekRequests_{0};
    // Moved on by the audio thread once the seek is set upstream; GetPosition reads it on the
    // deck's thread.
    std::atomic<std::uint32_t> seekApplied_{0};
    std::vector<double> block_;  // the new position's block during a seek
    std::counting_semaphore<1> stopped_{0};
};

}  // namespace tavu
