#include "engine/FilterRunner.h"

#include <algorithm>
#include <iterator>

#include "core/ChannelProcessor.h"

namespace tavu {

void FilterRunner::Reset() {
    std::fill(std::begin(w1_), std::end(w1_), 0.0);
    std::fill(std::begin(w2_), std::end(w2_), 0.0);
}

void FilterRunner::Run(double* block, std::uint32_t frames, std::uint32_t channels, double mix) {
    const std::uint32_t filtered = std::min(channels, kMaxChannels);
    const BiquadCoefficients c = c_;
    const bool wetOnly = mix == 1.0;
    const double dryShare = 1.0 - mix;
    for (std::uint32_t ch = 0; ch < filtered; ++ch) {
        double w1 = w1_[ch];
        double w2 = w2_[ch];
        double* sample = block + ch;
        for (std::uint32_t i = 0; i < frames; ++i, sample += channels) {
            const double x = *sample;
            const double w = x - c.a1 * w1 - c.a2 * w2;
            const double y = c.b0 * w + c.b1 * w1 + c.b2 * w2;
            w2 = w1;
            w1 = w;
            *sample = wetOnly ? y : mix * y + dryShare * x + kSilence;
        }
        w1_[ch] = w1;
        w2_[ch] = w2;
    }
}

}  // namespace tavu
