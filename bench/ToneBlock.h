// A stage that delivers the same sine block at every read, so that the 16-bit conversion the
// device benchmarks measure sees music rather than silence.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/ChannelProcessor.h"

namespace tavu::bench {

class ToneBlock final : public ChannelProcessor {
public:
    void Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t) override {
        tone_.resize(std::size_t{frames} * channels);
        for (std::size_t i = 0; i < tone_.size(); ++i) tone_[i] = 0.5 * std::sin(0.05 * static_cast<double>(i / channels));
    }
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        std::copy_n(tone_.begin(), std::min(tone_.size(), std::size_t{frames} * channels), buffer);
        return 0;
    }

private:
    std::vector<double> tone_;
};

}  // namespace tavu::bench
