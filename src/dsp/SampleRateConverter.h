// SampleRateConverter: delivers its input (a track at the file's rate) at the device's rate, through
// an inner RateStage that reads the same input. Positions, lengths and cue positions above it are
// in device frames; ratio() converts (device frames per file frame).
//
// The output rate comes from Configure and the input rate from SetInputRate (a track load). Until
// both are known the ratio stays 1 and the audio passes through. A rate of 0 is refused: it would
// make every ratio and time computation a division by zero. Configure at another device rate
// recomputes the ratio from the stored input rate.
//
// Threads: Configure while the driver is stopped; SetInputRate from the deck's thread (or the tempo
// analysis) with the new rate in force from the next block; ReadDouble on the audio thread;
// queries from any thread. Ownership: owned by the DeckChain (or the tempo analysis); does not own
// its input.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/RateStage.h"
#include "dsp/SourceFilter.h"

namespace tavu {

class SampleRateConverter : public SourceFilter {
public:
    SampleRateConverter();

    void SetInput(AudioSource* input) override;
    // outputRate = sampleRate (ignored when 0); configures the inner rate stage (and through it the
    // input) and recomputes the ratio.
    void Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) override;
    // Returns false (and changes nothing) for a rate of 0 or less.
    bool SetInputRate(int rate);

    int ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) override;
    std::int64_t GetLength() const override;
    std::int64_t GetPosition() const override;
    void SetPosition(std::int64_t frame) override;
    int GetSampleRate() const override { return int(outputRate_.load(std::memory_order_relaxed)); }

    int InputRate() const { return inputRate_.load(std::memory_order_relaxed); }
    // 0 until configured.
    int OutputRate() const { return int(outputRate_.load(std::memory_order_relaxed)); }
    // Output frames per input frame; 1 until both rates are known.
    double Ratio() const { return ratio_.load(std::memory_order_relaxed); }
    // Output frame of an input frame and back (truncated, as positions are).
    std::int64_t ToOutput(std::int64_t inputFrame) const;
    std::int64_t ToInput(std::int64_t outputFrame) const;
    // True when the rates differ and the audio goes through the interpolation.
    bool Converts() const { return inner_.GetRate() != RateStage::kUnity; }

private:
    void Apply();

    RateStage inner_;
    std::atomic<int> inputRate_{44100};
    std::atomic<std::uint32_t> outputRate_{0};
    std::atomic<double> ratio_{1.0};
};

}  // namespace tavu
