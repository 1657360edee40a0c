// A stage that hands out the same block of white noise at every read: the input of benchmarks of
// the stages and the Mixer, so that their figures measure processing rather than generation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/SignalStage.h"

namespace tavu::bench {

class NoiseBlock : public SignalStage {
public:
    NoiseBlock(std::uint32_t frames, std::uint32_t channels, std::uint64_t seed = 1, double amplitude = 0.5)
        : block_(std::size_t{frames} * channels) {
        std::uint64_t state = seed;
        for (double& v : block_) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            v = amplitude * (double(state >> 11) / double(1ULL << 53) * 2.0 - 1.0);
        }
    }
    void Configure(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        std::copy_n(block_.data(), std::min(block_.size(), std::size_t{frames} * channels), buffer);
        return 0;
    }

private:
    std::vector<double> block_;
};

}  // namespace tavu::bench
