#include "devices/DitherConverter.h"

#include <algorithm>
#include <cmath>

namespace tavu {

namespace {

// 0.4 times the nine-tap F-weighted noise-shaping coefficients; index 0 weighs the newest error.
constexpr std::array<double, DitherConverter::kHistory> kWeights = {0.9648, -1.348, 1.5748, -1.6696, 1.3412,
                                                                    -0.882, 0.5124, -0.2276, 0.03388};
constexpr float kGateStep = 0.05f;
constexpr double kRandomScale = 1.0 / 4294967296.0;  // 2^-32

// The sample scaled to 16-bit units as a float; exact zero becomes 1 so that silence is the
// system's silence value. Anything that is not a number counts as zero.
float ScaledSample(double x) {
    if (!(x == x)) x = 0.0;
    const float v = static_cast<float>(std::clamp(x, -1.0, 1.0) * 32767.0);
    return v == 0.0f ? 1.0f : v;
}

std::int16_t Saturate(double q) { return static_cast<std::int16_t>(std::clamp(q, -32768.0, 32767.0)); }

}  // namespace

DitherConverter::DitherConverter() = default;

double DitherConverter::NextNoise() {
    randomState_ = randomState_ * 140359821u + 1u;
    randomState_ = randomState_ * 140359821u + 1u;
    return 2.0 * static_cast<double>(randomState_) * kRandomScale - 1.0;
}

void DitherConverter::ConvertChannel(int channel, const double* input, std::size_t inputStride,
                                     std::int16_t* output, std::size_t outputStride, std::size_t frames) {
    if (channel < 0 || channel >= kMaxChannels) {
        for (std::size_t i = 0; i < frames; ++i) output[i * outputStride] = Saturate(std::nearbyint(ScaledSample(input[i * inputStride])));
        return;
    }
    ChannelState& state = channels_[channel];
    bool stillSilent = true;
    for (std::size_t i = 0; i < frames; ++i) {
        const float scaled = ScaledSample(input[i * inputStride]);
        if (stillSilent && scaled != 1.0f) stillSilent = false;
        if (stillSilent) {
            if (state.gain > kGateStep) state.gain -= kGateStep;
        } else if (state.gain < 1.0f) {
            // Capped at unity: float steps of 0.05 may land just below 1.0 and step once more.
            state.gain = std::min(state.gain + kGateStep, 1.0f);
        }

        if (state.gain > kGateStep) {
            double v = scaled;
            double feedback = 0.0;
            const double* newest = &state.errors[state.position + kHistory];
            // The older errors first and the newest last: only the last term waits for the
            // previous sample, which keeps the chain from sample to sample short.
            for (int k = kHistory - 1; k >= 1; --k) feedback += kWeights[k] * newest[-k];
            feedback += kWeights[0] * newest[0];
            v -= feedback;
            v += NextNoise();
            const double q = std::nearbyint(v);
            state.position = state.position + 1 == kHistory ? 0 : state.position + 1;
            state.errors[state.position] = state.errors[state.position + kHistory] = q - v;
            output[i * outputStride] = static_cast<std::int16_t>(static_cast<double>(Saturate(q)) * state.gain);
        } else {
            output[i * outputStride] = Saturate(std::nearbyint(scaled));
        }
    }
}

void DitherConverter::ConvertInterleaved(const double* input, std::int16_t* output, std::size_t frames, int channels) {
    for (int c = 0; c < channels; ++c) {
        ConvertChannel(c, input + c, static_cast<std::size_t>(channels), output + c, static_cast<std::size_t>(channels), frames);
    }
}

}  // namespace tavu
