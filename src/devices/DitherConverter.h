// DitherConverter: turns blocks of double samples into 16-bit samples with noise-shaped dither,
// for every family that hands 16-bit samples to its device.
//
// Per channel (up to kMaxChannels) it keeps a gate gain and the last nine quantisation errors.
// While a block is still pure silence (every sample maps to the value 1) the gate closes over about
// twenty samples and the output becomes the plain rounded value 1, so silence stays free of dither
// noise; at the first non-silent sample the gate reopens over about twenty samples. With the gate
// open each sample gets error feedback through a nine-tap filter (0.4 times an F-weighted
// noise-shaping filter, which pushes the noise to where the ear hears least) plus rectangular noise
// of one step.
//
// History alignment: the first weight applies to the most recent error, the ninth to the error nine
// samples back, and the history moves one place for every sample that stores an error. Samples
// converted with the gate closed store no error and leave the history as it was.
//
// Channels from kMaxChannels on are converted by plain rounding.
//
// Threads: one converter belongs to one driver and runs on its clock thread; it allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavu {

class DitherConverter {
public:
    static constexpr int kMaxChannels = 10;
    static constexpr int kHistory = 9;

    DitherConverter();

    // Converts `frames` samples of one channel, read every `inputStride` doubles from `input` and
    // written every `outputStride` samples to `output`.
    void ConvertChannel(int channel, const double* input, std::size_t inputStride, std::int16_t* output,
                        std::size_t outputStride, std::size_t frames);
    // Converts an interleaved block of `channels` channels.
    void ConvertInterleaved(const double* input, std::int16_t* output, std::size_t frames, int channels);

    float GateGain(int channel) const { return channels_[channel].gain; }

private:
    struct ChannelState {
        float gain = 0.0f;
        // The last nine errors, written twice (at position and position + 9) so that the nine most
        // recent always lie contiguously at position + 1 ... position + 9, newest last.
        std::array<double, 2 * kHistory> errors{};
        int position = kHistory - 1;  // slot of the most recent error
    };

    double NextNoise();

    std::uint32_t randomState_ = 0xdeadbeefu;
    std::array<ChannelState, kMaxChannels> channels_{};
};

}  // namespace tavu
