// MixBus: sums up to four inputs into one block (the mixer's master and cue buses).
//
// An input slot is connected when it holds a stage other than the null stage; a connected input
// can be disabled without being disconnected. The first connected, enabled input is read straight
// into the output and every further one through a scratch block sized by Configure; with none the
// output is silence. The start and stop hooks do nothing and the count query is 0.
//
// Threads: SetBusInput and Configure while the driver is stopped; ReadDouble on the audio thread;
// SetInputDisabled and IsInputDisabled from any thread (one atomic store or load).
// Ownership: owned by the Mixer; does not own its inputs.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/SignalStage.h"

namespace tavu {

class MixBus : public SignalStage {
public:
    static constexpr int kInputCount = 4;

    MixBus() = default;

    // Forwards to every connected input, then sizes the scratch block.
    void Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) override;
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override;
    void StartHook() override {}
    void StopHook() override {}
    int CountQuery() override { return 0; }
    // The single-input form of the interface: the same as SetBusInput(0, input).
    void SetInput(ChannelProcessor* input) override { SetBusInput(0, input); }

    // The number of input slots (4), connected or not.
    int GetInputCount() const { return kInputCount; }
    // Connects `stage` (not owned) to slot `index`; nullptr or the null stage disconnects it.
    // Indices outside 0 ... 3 are ignored.
    void SetBusInput(int index, ChannelProcessor* stage);
    ChannelProcessor* GetBusInput(int index) const;
    void SetInputDisabled(int index, std::int32_t flag);
    std::int32_t IsInputDisabled(int index) const;

private:
    ChannelProcessor* inputs_[kInputCount] = {};
    std::atomic<std::int32_t> disabled_[kInputCount] = {};
    std::vector<double> scratch_;
};

}  // namespace tavu
