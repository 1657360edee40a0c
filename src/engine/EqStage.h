// EqStage: a biquad equaliser band or a deck's sweep filter.
//
// The shapes: a low shelf, a peaking band or a high shelf (one section each, the mixer's
// three-band equaliser), or the sweep filter (a low-shelf and a high-shelf section whose corners
// follow a sweep value, a deck's filter effect). Two sections run in series, or in parallel mode
// each on the dry block with the results summed. `mix` blends the filtered block with the dry one.
//
// Parameters have a target, set by any thread with one atomic store, and a current value that the
// audio thread moves to the target across its next block: during such a transition block every
// frame is filtered with coefficients designed anew from linearly interpolated values, so a change
// never clicks. A moving sweep steps 0.01 per frame and keeps blocks in transition until it lands.
//
// Without a change a block costs one biquad per section and channel, unless the stage would leave
// it unchanged anyway: at 0 dB in series (every default band of the mixer and a deck's untouched
// filter) or with a fully dry mix. Such a block is not touched at all; the sections only take its
// last two frames into their history, as if they had passed it through, so that a later change
// starts from where an always-running filter would stand.
//
// Threads: Configure, SetInput and SetChangeCallback while the driver is stopped; ReadDouble on
// the audio thread; setters, getters and ResponseAt from any thread. The change callback runs on
// the audio thread after each transition block and must not allocate, lock or block.
// Ownership: owned by its channel strip or Deck; does not own its input.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/FilterDesign.h"
#include "engine/FilterRunner.h"
#include "engine/SignalStage.h"

namespace tavu {

enum class EqShape : std::uint8_t { kLowShelf, kPeaking, kHighShelf, kSweepFilter };

class EqStage : public SignalStage {
public:
    // Called after a transition block with the new frequency (Hz), gain (0.1 dB) and q (tenths).
    using ChangeCallback = void (*)(void* arg, std::int32_t frequency, std::int32_t gain, std::int32_t q);

    static constexpr std::int32_t kKillGain = -360;  // -36.0 dB
    static constexpr int kMaxSections = 2;

    explicit EqStage(EqShape shape);

    // Stores the rate, sizes the parallel-mode blocks, forwards, then designs every section from
    // the current values and clears the filter state.
    void Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) override;
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override;
    // The input's count plus 2 per section.
    int CountQuery() override;

    // The response in force at `frequency` Hz, in 0.1 dB rounded toward zero: 100 log10 |H|^2 of
    // the sections together (in parallel mode the largest single section). 0 before Configure.
    std::int32_t ResponseAt(double frequency) const;

    // q in tenths (14 = Q 1.4); only the peaking shape stores it, and never below 1.
    void SetQ(std::int32_t tenths);
    // Hz; ignored until the stage has been configured.
    void SetFrequency(std::int32_t hz);
    // 0.1 dB. Remembered as the gain to return to after a kill, and in force unless killed.
    void SetGain(std::int32_t tenthsDb);
    std::int32_t GetQ() const { return qTarget_.load(std::memory_order_relaxed); }
    std::int32_t GetFrequency() const { return frequencyTarget_.load(std::memory_order_relaxed); }
    // The gain asked for: kKillGain while killed, else the last gain set.
    std::int32_t GetGain() const;
    std::int32_t GetKill() const { return killTarget_.load(std::memory_order_relaxed); }
    // A kill moves the gain to kKillGain over one block; releasing it returns to the last gain set
    // (also one set while killed).
    void SetKill(std::int32_t on) { killTarget_.store(on != 0 ? 1 : 0, std::memory_order_relaxed); }

    // Sweep target of every sweep section, -1 ... 1.
    void SetSweep(float sweep) { sweepTarget_.store(sweep, std::memory_order_relaxed); }
    float GetSweep() const { return sweepTarget_.load(std::memory_order_relaxed); }
    // Wet share: output = mix * filtered + (1 - mix) * dry.
    void SetMix(float mix) { mixTarget_.store(mix, std::memory_order_relaxed); }
    float GetMix() const { return mixTarget_.load(std::memory_order_relaxed); }
    // With two sections: sum them instead of chaining them.
    void SetParallel(std::int32_t on) { parallel_.store(on != 0 ? 1 : 0, std::memory_order_relaxed); }
    std::int32_t GetParallel() const { return parallel_.load(std::memory_order_relaxed); }
    void SetChangeCallback(ChangeCallback callback, void* arg);

    EqShape GetShape() const { return shape_; }
    int GetSectionCount() const { return sectionCount_; }

private:
    struct Section {
        DesignKind kind = DesignKind::kPeaking;
        // The sweep in force; moved by the audio thread, read by ResponseAt.
        std::atomic<double> sweep{0.0};
        FilterRunner runner;
    };
    // One block's parameter values (interpolated during a transition).
    struct Values {
        double frequency;
        double gain;  // 0.1 dB
        double q;     // tenths
        double mix;
    };

    // Designs every section for `v`; with stepSweep a moving sweep first takes one step.
    void DesignSections(const Values& v, bool stepSweep, double sweepTarget);
    void RunBlock(double* buffer, std::uint32_t frames, std::uint32_t channels, double mix, bool parallel);
    void RunTransition(double* buffer, std::uint32_t frames, std::uint32_t channels, const Values& from,
                       const Values& to, double sweepTarget, bool parallel);
    bool SweepsAt(double target) const;
    // True when a settled block with these values would come out as it went in.
    static bool PassesUnchanged(const Values& v, bool parallel);

    const EqShape shape_;
    int sectionCount_;
    Section sections_[kMaxSections];

    // Targets, written by any thread.
    std::atomic<std::int32_t> frequencyTarget_{1000};
    std::atomic<std::int32_t> qTarget_{14};
    std::atomic<std::int32_t> storedGain_{0};
    std::atomic<std::int32_t> killTarget_{0};
    std::atomic<float> mixTarget_{1.0f};
    std::atomic<float> sweepTarget_{0.0f};
    std::atomic<std::int32_t> parallel_{0};

    // Values in force: written by the audio thread (and Configure), read by ResponseAt.
    std::atomic<std::int32_t> frequencyCurrent_{1000};
    std::atomic<std::int32_t> qCurrent_{14};
    std::atomic<std::int32_t> gainCurrent_{0};
    std::atomic<float> mixCurrent_{1.0f};
    std::atomic<std::uint32_t> sampleRate_{0};  // 0 until configured

    ChangeCallback changeCallback_ = nullptr;
    void* callbackArg_ = nullptr;

    // Parallel mode's dry copy and section scratch, sized by Configure for every two-section stage
    // so that switching the mode on from another thread never needs an allocation.
    std::vector<double> dry_;
    std::vector<double> scratch_;
};

}  // namespace tavu
