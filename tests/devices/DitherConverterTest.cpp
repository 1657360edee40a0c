/*
 * Feeds double samples through the 16-bit converter, one channel or two interleaved channels at a
 * time. The tests check that silence becomes the value 1 once a channel's gate is closed, and that
 * a 1 kHz tone survives within a few steps with no mean offset. They also check that out-of-range,
 * NaN and infinite input stays in range, and that each interleaved channel keeps its own gate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "devices/DitherConverter.h"

namespace tavu {
namespace {

// A 1 kHz sine at 48 kHz, 48 samples per period. offset continues the phase, so Sine(4800, a, 256)
// carries on where Sine(256, a) stopped.
std::vector<double> Sine(std::size_t frames, double amplitude, std::size_t offset = 0) {
    std::vector<double> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = amplitude * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i + offset) / 48000.0);
    return samples;
}

// Converts the block as channel 0, with a stride of 1 on both input and output.
std::vector<std::int16_t> Convert(DitherConverter& converter, const std::vector<double>& input) {
    std::vector<std::int16_t> output(input.size());
    converter.ConvertChannel(0, input.data(), 1, output.data(), 1, input.size());
    return output;
}

TEST(DitherConverter, SilenceBecomesTheValueOneOnceTheGateHasClosed) {
    DitherConverter fresh;
    // A fresh converter turns zeros into 1 from its first sample.
    for (std::int16_t sample : Convert(fresh, std::vector<double>(256, 0.0))) ASSERT_EQ(sample, 1);

    DitherConverter converter;
    Convert(converter, Sine(512, 0.5));
    EXPECT_EQ(converter.GateGain(0), 1.0f);
    const auto afterMusic = Convert(converter, std::vector<double>(256, 0.0));
    // After music the gate is fully open; 256 zeros close it to 0.05 or below. Every sample from
    // index 21 onward must already be 1.
    for (std::size_t i = 21; i < afterMusic.size(); ++i) ASSERT_EQ(afterMusic[i], 1) << "sample " << i;
    EXPECT_LE(converter.GateGain(0), 0.05f);
}

TEST(DitherConverter, SignalRoundTripsWithinTheDitherError) {
    DitherConverter converter;
    Convert(converter, Sine(256, 0.5));  // opens the gate
    const auto input = Sine(4800, 0.5, 256);
    const auto output = Convert(converter, input);
    double sumError = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Measures the error in 16-bit steps against the input scaled by 32767.
        const double error = output[i] - input[i] * 32767.0;
        // Rounding, one step of noise and the shaped feedback of the last nine errors.
        ASSERT_LE(std::abs(error), 6.0) << "sample " << i;
        sumError += error;
    }
    // A mean error under half a step over 4800 samples shows that no constant offset is added.
    EXPECT_LT(std::abs(sumError / static_cast<double>(input.size())), 0.5) << "no offset";
}

TEST(DitherConverter, OutOfRangeAndInvalidSamplesStayInRange) {
    DitherConverter converter;
    Convert(converter, Sine(64, 0.5));
    const std::vector<double> input = {2.0, 2.0, -2.0, -2.0, std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity()};
    const auto output = Convert(converter, input);
    EXPECT_GT(output[0], 32750);
    EXPECT_LT(output[2], -32750);
    // NaN comes out within 8 steps of zero, while +2.0 and infinity clamp near +32767 and -2.0
    // clamps near the negative limit.
    EXPECT_LE(std::abs(output[4]), 8) << "not a number counts as silence";
    EXPECT_GT(output[5], 32750);
}

TEST(DitherConverter, InterleavedChannelsKeepTheirOwnState) {
    DitherConverter converter;
    std::vector<double> block(2 * 256);
    const auto music = Sine(256, 0.5);
    for (std::size_t i = 0; i < 256; ++i) block[2 * i] = music[i];  // right channel stays exactly 0
    std::vector<std::int16_t> output(block.size());
    converter.ConvertInterleaved(block.data(), output.data(), 256, 2);
    // Left carries the tone and right is exactly zero; right stays at 1 with its gate at 0 while
    // left's gate is at 1.
    for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(output[2 * i + 1], 1);
    EXPECT_EQ(converter.GateGain(0), 1.0f);
    EXPECT_EQ(converter.GateGain(1), 0.0f);
}

}  // namespace
}  // namespace tavu
