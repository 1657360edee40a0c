#include "devices/SlaveResampler.h"

#include <samplerate.h>

namespace tavu {

namespace {

// A slave is nudged by a few hertz at most; the bound only keeps a wild value from reaching the
// converter, which refuses ratios beyond 256.
constexpr double kMinRatio = 0.5;
constexpr double kMaxRatio = 2.0;

}  // namespace

SlaveResampler::~SlaveResampler() { Release(); }

bool SlaveResampler::Configure(std::uint32_t channels) {
    Release();
    int error = 0;
    state_ = src_new(SRC_SINC_FASTEST, static_cast<int>(channels), &error);
    ratio_ = 1.0;
    return state_ != nullptr;
}

void SlaveResampler::Release() {
    if (state_) src_delete(state_);
    state_ = nullptr;
}

void SlaveResampler::SetFrequency(double frequency, double sampleRate) {
    if (!(frequency > 0.0) || !(sampleRate > 0.0)) return;
    const double ratio = sampleRate / frequency;
    ratio_ = ratio < kMinRatio ? kMinRatio : ratio > kMaxRatio ? kMaxRatio : ratio;
}

bool SlaveResampler::Convert(const float* input, long inputFrames, float* output, long outputCapacity, long& used,
                             long& generated) {
    used = generated = 0;
    if (state_ == nullptr) return false;
    SRC_DATA data{};
    data.data_in = input;
    data.data_out = output;
    data.input_frames = inputFrames;
    data.output_frames = outputCapacity;
    data.src_ratio = ratio_;  // src_process glides from the previous call's ratio to this one
    data.end_of_input = 0;
    if (src_process(state_, &data) != 0) return false;
    used = data.input_frames_used;
    generated = data.output_frames_gen;
    return true;
}

}  // namespace tavu
