// FilterRunner: one biquad section's coefficients and its per-channel history, run over
// interleaved blocks in direct form I.
//
// Direct form I keeps the last two inputs and the last two outputs of each channel. That history
// means the same thing whatever the coefficients are, which matters twice. An equaliser transition
// redesigns the section at every frame: a direct form II state is the input run through the old
// poles alone (for bass through a 1 kHz shelf at 48 kHz about 60 times the signal) and turns into
// a thump when the poles move, while direct form I just carries on. And a section that passes its
// input through unchanged has an exactly known history, the input itself, so a band that was
// skipped while flat (PassThrough) continues afterwards as if it had been filtering all along;
// a direct form II state cannot be rebuilt from the audio that went by. Do not "simplify" this
// back to two values per channel.
//
// Owned by an EqStage (one per section); used on the audio thread only. Nothing here allocates.
#pragma once

#include <cstdint>

#include "engine/FilterDesign.h"

namespace tavu {

class FilterRunner {
public:
    // Channels beyond this pass through unfiltered.
    static constexpr std::uint32_t kMaxChannels = 8;

    void SetCoefficients(const BiquadCoefficients& coefficients) { c_ = coefficients; }
    const BiquadCoefficients& Coefficients() const { return c_; }
    // Forgets the past input (start of a new stream).
    void Reset();

    // Filters `frames` interleaved frames in place. With mix != 1 the output is
    // mix * filtered + (1 - mix) * dry + kSilence, so a fully dry mix never yields exact zeros.
    // Two channels are filtered together in one pass over the block.
    void Run(double* block, std::uint32_t frames, std::uint32_t channels, double mix);

    // Takes `block` into the history as if the section had passed it through unchanged (output =
    // input), without touching it: what a flat section would have done, at no cost per frame.
    void PassThrough(const double* block, std::uint32_t frames, std::uint32_t channels);

private:
    struct History {
        double x1 = 0.0, x2 = 0.0;  // the last and the one-before-last input
        double y1 = 0.0, y2 = 0.0;  // the last and the one-before-last output
    };

    template <std::uint32_t Lanes, bool WetOnly>
    static void RunLanes(const BiquadCoefficients& c, History* history, double* block, std::uint32_t frames,
                         std::uint32_t channels, double mix);

    BiquadCoefficients c_;
    History h_[kMaxChannels];
};

}  // namespace tavu
