// SpeedStage: a deck's search speeds, slow motion and jog moves, made of grains rather than by
// resampling: at speeds up to 2x the stage plays 3000-frame grains of the input whose starts are
// |speed| x 3000 frames apart (0.5 plays every stretch twice, 0 repeats one grain), each grain's
// first 25 samples drawn as a straight line from the previous output; above 2x it plays the input
// at normal speed and jumps ahead every few blocks (fast search).
//
// Speeds are integers x 10^8 (100000000 = normal; negative reads backwards).
//
// Threads: ReadDouble on the audio thread; SetSpeed, SetPosition and JogStep from the deck's thread
// (atomic requests taken over at the next block while the chain runs, at once while it is
// stopped); the start and stop hooks from the play gate. Ownership: owned by the DeckChain; does
// not own its input.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "dsp/SourceFilter.h"

namespace tavu {

class SpeedStage : public SourceFilter {
public:
    static constexpr std::int64_t kUnity = 100000000;
    static constexpr std::uint32_t kGrainFrames = 3000;
    static constexpr std::uint32_t kDeclickSamples = 25;
    static constexpr std::int64_t kNoStart = -100000;
    static constexpr int kJogHistory = 20;

    SpeedStage();

    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;
    int ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) override;
    void StartHook() override;
    void StopHook() override;
    void SetPosition(std::int64_t frame) override;
    std::int64_t GetPosition() const override;

    void SetSpeed(std::int64_t speed);
    std::int64_t GetSpeed() const { return requestedSpeed_.load(std::memory_order_relaxed); }
    std::int64_t GetCurrentSpeed() const { return currentSpeed_.load(std::memory_order_relaxed); }
    bool IsRunning() const { return running_.load(std::memory_order_relaxed); }

    // One jog step at `nowMs` (the millisecond clock). Fast spins move further per step than slow
    // ones. Returns the move in frames (negative backwards); a move while grains play is added to
    // the next grain's start, otherwise the position moves by it at once.
    std::int64_t JogStep(bool forward, std::int64_t nowMs);
    // The move of a step whose averaged step interval is `averageMs` (0 ... 200), at `sampleRate`.
    static std::int64_t JogMove(int averageMs, bool forward, int sampleRate);

private:
    void TakeRequests();
    void ResetGrains();
    void ReadGrain(std::uint32_t count, std::uint32_t channels, std::int64_t effective);
    void ReadSearch(double* out, std::uint32_t frames, std::uint32_t channels, std::int64_t effective);

    // Requests from other threads.
    std::atomic<std::int64_t> requestedSpeed_{kUnity};
    std::atomic<std::int64_t> pendingPosition_{0};
    std::atomic<std::uint32_t> positionRequests_{0};
    std::atomic<std::uint32_t> resetRequests_{0};
    std::atomic<std::int64_t> pendingJog_{0};
    std::atomic<bool> running_{false};

    // Audio-thread state (also set while stopped, when nothing reads).
    std::atomic<std::int64_t> currentSpeed_{kUnity};
    // Moved on once the position is set upstream; GetPosition reads it on the deck's thread.
    std::atomic<std::uint32_t> positionApplied_{0};
    std::uint32_t resetApplied_ = 0;
    std::vector<double> grain_;    // kGrainFrames x 2
    std::vector<double> history_;  // kGrainFrames x 2: the frames of the last grain read
    std::atomic<std::uint32_t> grainIndex_{kGrainFrames};  // kGrainFrames: empty
    double lastOut_[2] = {kSilence, kSilence};
    std::int64_t lastStart_ = kNoStart;
    bool lastReverse_ = false;
    std::uint32_t counter512_ = 0;
    std::uint32_t searchBlocks_ = 0;
    std::uint32_t sampleRate_ = 44100;

    // Jog timing, deck thread only.
    std::array<int, kJogHistory> jogHistory_;
    int jogIndex_ = 0;
    std::int64_t lastJogMs_;
};

}  // namespace tavu
