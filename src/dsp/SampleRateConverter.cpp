/*
 * Delivers a file-rate input at the device rate. It drives an inner RateStage through
 * SetRateImmediate at input / output x 10^8, and scales every position and length by output /
 * input. Configure and SetInputRate each store their rate and call Apply, so the ratio always
 * reflects both stored rates. While the inner rate is unity, ReadDouble reads the input directly
 * and bypasses the interpolation.
 */
#include "dsp/SampleRateConverter.h"

#include <cmath>

namespace tavu {

SampleRateConverter::SampleRateConverter() = default;

void SampleRateConverter::SetInput(AudioSource* input) {
    SourceFilter::SetInput(input);
    inner_.SetInput(input);
}

void SampleRateConverter::Configure(std::uint32_t blockFrames, std::uint32_t channels, std::uint32_t sampleRate) {
    if (sampleRate > 0) outputRate_.store(sampleRate);
    inner_.Configure(blockFrames, channels, sampleRate);  // also configures the shared input
    Apply();
}

bool SampleRateConverter::SetInputRate(int rate) {
    if (rate <= 0) return false;
    inputRate_.store(rate);
    Apply();
    return true;
}

void SampleRateConverter::Apply() {
    const std::uint32_t output = outputRate_.load();
    const int input = inputRate_.load();
    if (output == 0 || input <= 0) {
        ratio_.store(1.0);
        inner_.SetRateImmediate(RateStage::kUnity);
        return;
    }
    // For example, a 44100 Hz file on a 48000 Hz device gives a stage rate of 91875000 (0.91875
    // speed) and a ratio of about 1.0884 device frames per file frame.
    inner_.SetRateImmediate(std::int64_t(std::trunc(double(input) / double(output) * 1e8)));
    ratio_.store(double(output) / double(input));
}

int SampleRateConverter::ReadDouble(double* out, std::uint32_t frames, std::uint32_t channels) {
    if (Converts()) return inner_.ReadDouble(out, frames, channels);
    ReadInput(out, frames, channels);
    return 0;
}

std::int64_t SampleRateConverter::ToOutput(std::int64_t inputFrame) const {
    return std::int64_t(std::trunc(double(inputFrame) * Ratio()));
}

std::int64_t SampleRateConverter::ToInput(std::int64_t outputFrame) const {
    // This divides by the ratio and truncates again, so a round trip can land a frame early. At
    // ratio 1.0884, output frame 1 becomes input 0, which maps back to output 0.
    return std::int64_t(std::trunc(double(outputFrame) / Ratio()));
}

std::int64_t SampleRateConverter::GetLength() const { return ToOutput(SourceFilter::GetLength()); }

std::int64_t SampleRateConverter::GetPosition() const {
    // Through the interpolation the audio heard trails the input by the stage's lookahead.
    return ToOutput(Converts() ? inner_.GetPosition() : SourceFilter::GetPosition());
}

void SampleRateConverter::SetPosition(std::int64_t frame) {
    // The inner stage forwards the move to the shared input and primes its lookahead there.
    inner_.SetPosition(ToInput(frame));
}

}  // namespace tavu
