// RateStage: plays its input faster or slower by resampling (tempo and pitch change together), in
// either direction, with nudges (the vinyl jog's small pushes) and a scratch state in which only
// nudges move the audio. It is the deck's pitch stage and, inside the SampleRateConverter, the
// file-rate to device-rate converter.
//
// Rates are integers x 10^8 (100000000 = normal speed; negative reads backwards). Each output
// sample is a 24-tap windowless sinc interpolation (12 lobes, q phases per input sample) of the
// input around its fractional position. The stage reads 12 input frames ahead of what it outputs:
// after every position change it primes that lookahead, so the first output frame is exactly the
// new position's, and the position it reports is the input's less the lookahead.
//
// Threads: ReadDouble on the audio thread; SetRate, SetRateImmediate, Nudge, EnterScratch and
// LeaveScratch from the deck's thread at any time (atomic stores taken over at the next block);
// Configure while the driver is stopped. The scratch-end callback runs on the audio thread and may
// only post commands and touch atomics. Ownership: owned by the DeckChain (or by a
// SampleRateConverter); does not own its input.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "dsp/SourceFilter.h"

namespace tavu {

class RateStage : public SourceFilter {
public:
    static constexpr std::int64_t kUnity = 100000000;
    static constexpr int kLobes = 12;
    static constexpr int kTaps = 2 * kLobes;     // input samples per output sample
    static constexpr int kLookahead = kLobes;    // input frames read ahead of the output
    static constexpr std::int64_t kMaxRate = 64 * kUnity;
    using ScratchEndCallback = void (*)(void* context);

    RateStage() = default;

    // Chooses q for the block size, builds the sinc table and sizes every buffer, then forwards.
    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;
    int ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) override;
    // Moves the input; the next block primes the lookahead there.
    void SetPosition(std::int64_t frame) override;
    std::int64_t GetPosition() const override;

    // The rate to slew to, one step per block (see the .cpp).
    void SetRate(std::int64_t rate);
    // The rate in force from the next block on, without slewing (the converter's rate).
    void SetRateImmediate(std::int64_t rate);
    std::int64_t GetRate() const { return requestedRate_.load(std::memory_order_relaxed); }
    // The rate of the last block.
    std::int64_t GetCurrentRate() const { return currentRate_.load(std::memory_order_relaxed); }
    // Pushes the audio by `ms` milliseconds (negative: back) on top of the rate.
    void Nudge(double ms);
    std::int64_t PendingNudge() const { return pendingNudgeShared_.load(std::memory_order_relaxed); }
    // Stops the rate at 0 until LeaveScratch; only nudges move the audio meanwhile.
    void EnterScratch();
    // Ends the scratch state at the end of the next block, clears the rate, reads forwards again
    // and calls `callback(context)` on the audio thread.
    void LeaveScratch(ScratchEndCallback callback, void* context);
    bool InScratch() const { return scratch_.load(std::memory_order_relaxed); }

    // Interpolation phases per input sample for a block size: 64 when the size is a multiple of
    // 64, else size / n for the largest n from 9 down to 1 with size / n >= 55; 64 for blocks under
    // 55 frames.
    static int PhasesFor(std::uint32_t blockFrames);
    int Phases() const { return q_; }
    // The sinc table: entry j of 12q (see the .cpp).
    const std::vector<double>& Table() const { return table_; }

private:
    void TakeRequests();
    void Slew();
    double NudgeStep(std::uint32_t blockFrames);
    void UpdateDirection();
    void Prime(std::uint32_t channels);
    void Interpolate(double* out, std::uint32_t frames, std::uint32_t channels, double step);

    // Parameters from other threads.
    std::atomic<std::int64_t> requestedRate_{kUnity};
    std::atomic<std::uint32_t> immediateRequests_{0};
    std::atomic<std::int64_t> pendingNudgeShared_{0};  // frames added by Nudge, not yet taken
    std::atomic<std::uint32_t> positionRequests_{0};
    std::atomic<bool> scratch_{false};
    std::atomic<bool> leaveScratch_{false};
    std::atomic<ScratchEndCallback> scratchEnd_{nullptr};
    std::atomic<void*> scratchEndContext_{nullptr};

    // Audio-thread state.
    std::atomic<std::int64_t> currentRate_{kUnity};
    std::uint32_t immediateApplied_ = 0;
    std::uint32_t positionApplied_ = ~0u;  // differs from the requests: prime before the first block
    std::int64_t pendingNudge_ = 0;
    double nudgeSpeed_ = 0.0;
    double nudgeTarget_ = 0.0;
    double phase_ = 0.0;            // fractional input position of the next output frame
    bool readsBackwards_ = false;   // this stage's share of the input's direction
    std::atomic<std::int32_t> lookaheadSign_{0};  // 0 before priming, else +-1

    std::uint32_t sampleRate_ = 44100;
    std::uint32_t blockFrames_ = 0;
    int q_ = 64;
    std::vector<double> table_;
    // kTaps frames of history followed by room for the input of one piece, two channels.
    std::vector<double> work_;
    std::uint32_t pieceCapacity_ = 0;
};

}  // namespace tavu
