// GainStage: gain in 0.1 dB steps with per-block ramps, mute, an optional soft clipper and level
// meters. A deck's output stage and the mixer's channel paths and output levels are GainStages.
//
// Threads: ReadDouble runs on the audio thread. The setters and the level queries may be called
// from any thread at any time: every parameter is one atomic store that the audio thread takes
// over at the start of its next block, and every meter value the queries read is one atomic load.
// A change never jumps: the block after it ramps the factor linearly from the old gain to the new
// one (to zero when muting, up from zero when unmuting).
// Ownership: owned by its Deck or Mixer; does not own its input.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/SignalStage.h"

namespace tavu {

class GainStage : public SignalStage {
public:
    GainStage() = default;

    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override;

    // Gain in 0.1 dB (0 = unity); GetGain gives the last value set.
    std::int32_t GetGain() const { return gainTarget_.load(std::memory_order_relaxed); }
    void SetGain(std::int32_t tenthsDb) { gainTarget_.store(tenthsDb, std::memory_order_relaxed); }
    std::int32_t GetClip() const { return clipOn_.load(std::memory_order_relaxed); }
    void SetClip(std::int32_t on) { clipOn_.store(on != 0 ? 1 : 0, std::memory_order_relaxed); }
    // The mute state in force (a SetMute shows here once the audio thread has taken it over).
    std::int32_t GetMute() const { return muteCurrent_.load(std::memory_order_relaxed); }
    void SetMute(std::int32_t on) { muteTarget_.store(on != 0 ? 1 : 0, std::memory_order_relaxed); }
    // Sets the mute state in force at once, with no fade; only while the stage is not being read
    // (construction, or with the driver stopped).
    void SetMuteNow(std::int32_t on) {
        SetMute(on);
        muteCurrent_.store(on != 0 ? 1 : 0, std::memory_order_relaxed);
    }
    std::int32_t GetMeters() const { return metersOn_.load(std::memory_order_relaxed); }
    void SetMeters(std::int32_t on) { metersOn_.store(on != 0 ? 1 : 0, std::memory_order_relaxed); }

    // Level of each channel in dB: 20 log10 of the mean of its last two block peaks, within
    // -90 ... +24. A nonzero flag marks the meter as read (see meterRead_).
    void GetLevelsDb(double* left, double* right, std::int32_t flag);
    // The same means as linear values; always marks the meter as read.
    void GetLevels(double* left, double* right);
    // The decaying peak-hold of each channel (linear); a nonzero flag marks the meter as read.
    void GetPeakHold(double* left, double* right, std::int32_t flag);

    // The clipper's transfer curve (input already scaled by the gain). Monotonic: beyond the point
    // where the curve peaks it holds that peak instead of folding back.
    static double SoftClip(double x);
    // 10^(tenthsDb / 200).
    static double FactorOf(std::int32_t tenthsDb);

private:
    // Per-block meter accumulators of the audio thread.
    struct BlockMeter {
        double peak[2];
        double sum[2];
    };

    void PrepareMeter(std::uint32_t frames, BlockMeter& meter);
    void MeterSample(double x, std::uint32_t channels, BlockMeter& meter);
    void FinishMeter(std::uint32_t frames, const BlockMeter& meter);
    // Multiplies by `factor` (skipped at exactly 1), meters and clips each sample of the block.
    void ProcessSteady(double* buffer, std::uint64_t count, std::uint32_t channels, bool meters,
                       bool clip, BlockMeter& meter);

    // Parameters: written by any thread, taken over by the audio thread at a block start.
    std::atomic<std::int32_t> gainTarget_{0};
    std::atomic<std::int32_t> muteTarget_{0};
    std::atomic<std::int32_t> clipOn_{0};
    std::atomic<std::int32_t> metersOn_{0};
    // Written by the audio thread only; muteCurrent_ is read by GetMute.
    std::atomic<std::int32_t> muteCurrent_{0};
    std::int32_t gainCurrent_ = 0;
    double linearGain_ = 1.0;

    // Meter state. history_ and hold_ are written by the audio thread and read by the queries;
    // meterRead_ is set by the queries and read by the audio thread. meterRead_ latches: once a
    // reader has asked with its flag set, the meter restarts its block peaks every 600 frames and
    // lets them fall; before that the levels hold their highest value.
    std::atomic<double> history_[2][2] = {{0.0, 0.0}, {0.0, 0.0}};  // [row][channel]
    std::atomic<double> hold_[2] = {0.0, 0.0};
    std::atomic<std::int32_t> meterRead_{0};
    double lastPeak_[2] = {0.0, 0.0};
    int historyIndex_ = 0;
    std::uint32_t framesSinceReset_ = 0;
    std::uint32_t sampleCounter_ = 0;  // 0 ... 19: one frame in 20 / channels is metered
    int meterChannel_ = 0;             // the channel the next metered sample counts for
};

}  // namespace tavu
