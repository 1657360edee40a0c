// SignalStage: a pull-model processing step with one input, the building block of the mixer and of
// a deck's output end. A stage fills the caller's block by reading its input first and then
// transforming the block in place, so one ReadDouble on an output pulls the whole chain.
//
// Every operation forwards to the input by default; a stage overrides what it changes. The input
// is never null: SetInput(nullptr) connects the shared NullStage, which delivers silence.
//
// Threads: Configure, SetInput and the hooks run while the driver is stopped (or on the driver's
// thread before the first block); ReadDouble runs on the audio thread only. Parameter setters of
// the derived stages may be called from any thread at any time (single atomic stores picked up at
// the next block). Ownership: a stage does not own its input; whoever wires the chain (a Deck, the
// Mixer) owns every stage in it and keeps them alive while they are connected.
#pragma once

#include <cstdint>

#include "core/ChannelProcessor.h"

namespace tavu {

class SignalStage : public ChannelProcessor {
public:
    SignalStage();
    ~SignalStage() override = default;
    SignalStage(const SignalStage&) = delete;
    SignalStage& operator=(const SignalStage&) = delete;

    // Stages are sized for blocks of up to this many channels whatever channel count Configure
    // names: a stage read by a stereo and a mono output is configured once for each, and the
    // later call must not shrink what the earlier one needs.
    static constexpr std::uint32_t kMaxChannels = 2;

    void Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) override;
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override;
    void StartHook() override;
    void StopHook() override;
    int CountQuery() override;

    // Connects `input` (not owned); nullptr connects the shared null stage.
    virtual void SetInput(ChannelProcessor* input);
    ChannelProcessor* GetInput() const { return input_; }

protected:
    // For the null stage, which is its own input and so needs no shared instance to exist yet.
    explicit SignalStage(ChannelProcessor* initialInput) : input_(initialInput) {}

    ChannelProcessor* input_;
};

}  // namespace tavu
