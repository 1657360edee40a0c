// Small real stages that feed the stages under test, and a helper that reads blocks while the
// calling thread is marked as the audio thread (any allocation there aborts the test program).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/RealtimeGuard.h"
#include "engine/SignalStage.h"

namespace tavu::test {

// Every sample of every block is `value`.
class ConstantStage : public SignalStage {
public:
    explicit ConstantStage(double value) : value_(value) {}
    void Configure(std::uint32_t, std::uint32_t channels, std::uint32_t) override {
        ++configures;
        lastConfiguredChannels = channels;
    }
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        ++reads;
        for (std::uint64_t i = 0; i < std::uint64_t{frames} * channels; ++i) buffer[i] = value_;
        return 0;
    }
    void StartHook() override { ++starts; }
    int configures = 0;
    int reads = 0;
    int starts = 0;
    std::uint32_t lastConfiguredChannels = 0;

private:
    double value_;
};

// Block k (counting from 1) holds k in channel 0 and k + 0.5 in channel 1, so a reader can tell
// which block it got and whether the channels were kept apart.
class BlockNumberStage : public SignalStage {
public:
    void Configure(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        ++reads;
        for (std::uint32_t i = 0; i < frames; ++i) {
            for (std::uint32_t ch = 0; ch < channels; ++ch) buffer[i * channels + ch] = reads + 0.5 * ch;
        }
        return 0;
    }
    int reads = 0;
};

// A sine of `frequency` Hz and `amplitude` in every channel, continuous across blocks.
class SineStage : public SignalStage {
public:
    SineStage(double frequency, double amplitude, double sampleRate)
        : step_(2.0 * std::numbers::pi * frequency / sampleRate), amplitude_(amplitude) {}
    void Configure(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        for (std::uint32_t i = 0; i < frames; ++i, ++n_) {
            const double v = amplitude_ * std::sin(step_ * double(n_));
            for (std::uint32_t ch = 0; ch < channels; ++ch) buffer[i * channels + ch] = v;
        }
        return 0;
    }

private:
    double step_;
    double amplitude_;
    std::uint64_t n_ = 0;
};

// Deterministic white noise in -amplitude ... amplitude, independent per channel.
class NoiseStage : public SignalStage {
public:
    explicit NoiseStage(double amplitude) : amplitude_(amplitude) {}
    void Configure(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        for (std::uint64_t i = 0; i < std::uint64_t{frames} * channels; ++i) {
            state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
            buffer[i] = amplitude_ * (double(state_ >> 11) / double(1ULL << 53) * 2.0 - 1.0);
        }
        return 0;
    }

private:
    double amplitude_;
    std::uint64_t state_ = 12345;
};

// Reads `blocks` consecutive blocks from `stage` on a thread marked as the audio thread and returns
// them one after the other.
inline std::vector<double> ReadBlocks(ChannelProcessor& stage, std::uint32_t frames, std::uint32_t channels,
                                      int blocks = 1) {
    std::vector<double> out(std::size_t{frames} * channels * blocks);
    {
        ScopedAudioThread audio;
        for (int b = 0; b < blocks; ++b) {
            stage.ReadDouble(out.data() + std::size_t{frames} * channels * b, frames, channels);
        }
    }
    return out;
}

}  // namespace tavu::test
