// FilterRunner: one biquad section's coefficients and its per-channel state, run over interleaved
// blocks in direct form II.
//
// Owned by an EqStage (one per section); used on the audio thread only. Run allocates nothing.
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
    void Run(double* block, std::uint32_t frames, std::uint32_t channels, double mix);

private:
    BiquadCoefficients c_;
    double w1_[kMaxChannels] = {};
    double w2_[kMaxChannels] = {};
};

}  // namespace tavu
