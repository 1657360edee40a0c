#include "engine/GainStage.h"

#include <algorithm>
#include <cmath>

namespace tavu {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// The meter restarts its block peaks once this many frames have passed since the last restart.
// (Counting stops at the threshold, so the restart test must include it: a block size that
// divides it would otherwise park the count there and freeze the meter.)
constexpr std::uint32_t kMeterRestartFrames = 600;
constexpr std::uint32_t kMeterDecimation = 20;
constexpr double kMeterCeiling = 1.5;

// First clipper stage: y = a - d (0.11 d + 0.22) with d = a - 0.005 rises until
// d = 0.78 / 0.22 and falls after it; beyond that point the curve holds its peak.
constexpr double kKnee = 0.005;
constexpr double kFoldPoint = 0.78 / 0.22;

}  // namespace

double GainStage::FactorOf(std::int32_t tenthsDb) { return std::pow(10.0, tenthsDb / 200.0); }

double GainStage::SoftClip(double x) {
    double y = 1.5 * x;
    double magnitude = std::fabs(y);
    if (magnitude > kKnee) {
        const double d = std::min(magnitude - kKnee, kFoldPoint);
        magnitude = kKnee + d - d * (d * 0.11 + 0.22);
        y = std::copysign(magnitude, y);
    }
    if (magnitude > 0.92) {
        // Reachable inputs stay below this stage's own turning point (e = 2/3), so it is monotonic.
        const double e = magnitude - 0.92;
        y = std::copysign(magnitude - e * (0.3 * e + 0.6), y);
    }
    return y;
}

int GainStage::ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) {
    input_->ReadDouble(buffer, frames, channels);
    if (frames == 0 || channels == 0) return 0;
    const std::uint64_t count = std::uint64_t{frames} * channels;

    const std::int32_t gainTarget = gainTarget_.load(kRelaxed);
    const std::int32_t muteTarget = muteTarget_.load(kRelaxed);
    const std::int32_t muteCurrent = muteCurrent_.load(kRelaxed);
    const bool clip = clipOn_.load(kRelaxed) != 0;
    const bool meters = metersOn_.load(kRelaxed) != 0;

    BlockMeter meter{};
    if (meters) PrepareMeter(frames, meter);

    if (gainTarget == gainCurrent_ && muteTarget == muteCurrent) {
        if (muteCurrent != 0) {
            FillSilence(buffer, count);
        } else if (linearGain_ != 1.0 || clip || meters) {
            ProcessSteady(buffer, count, channels, meters, clip, meter);
        }
    } else {
        const double oldFactor = linearGain_;
        const double newFactor = FactorOf(gainTarget);
        // The factor moves once per frame, computed from the ends rather than accumulated, so the
        // block's last frame is exactly at the target (exactly 0 at the end of a fade-out).
        double start = oldFactor;
        double end = newFactor;
        if (muteTarget != muteCurrent) {
            if (muteTarget != 0) {
                end = 0.0;  // fade out to silence across the block
            } else {
                start = 0.0;  // fade in from silence across the block
            }
        }
        const double span = end - start;
        const bool silent = muteCurrent != 0 && muteTarget != 0;
        double* sample = buffer;
        for (std::uint32_t i = 0; i < frames; ++i) {
            const double factor = i + 1 == frames ? end : start + span * (double(i + 1) / frames);
            for (std::uint32_t ch = 0; ch < channels; ++ch, ++sample) {
                double x = silent ? kSilence : *sample * factor;
                if (x == 0.0) x = kSilence;  // the end of a fade-out
                if (meters) MeterSample(x, channels, meter);
                if (clip) x = SoftClip(x);
                *sample = x;
            }
        }
        linearGain_ = newFactor;
        gainCurrent_ = gainTarget;
        muteCurrent_.store(muteTarget, kRelaxed);
    }

    if (meters) FinishMeter(frames, meter);
    return 0;
}

void GainStage::ProcessSteady(double* buffer, std::uint64_t count, std::uint32_t channels, bool meters,
                              bool clip, BlockMeter& meter) {
    const double factor = linearGain_;
    if (!meters && !clip) {
        for (std::uint64_t i = 0; i < count; ++i) buffer[i] *= factor;
        return;
    }
    const bool scale = factor != 1.0;
    for (std::uint64_t i = 0; i < count; ++i) {
        double x = buffer[i];
        if (scale) x *= factor;
        if (meters) MeterSample(x, channels, meter);
        if (clip) x = SoftClip(x);
        buffer[i] = x;
    }
}

void GainStage::PrepareMeter(std::uint32_t frames, BlockMeter& meter) {
    if (framesSinceReset_ >= kMeterRestartFrames && meterRead_.load(kRelaxed) != 0) {
        meter.peak[0] = meter.peak[1] = 0.0;
        framesSinceReset_ = 0;
    } else {
        for (int ch = 0; ch < 2; ++ch) {
            meter.peak[ch] = 0.5 * (history_[0][ch].load(kRelaxed) + history_[1][ch].load(kRelaxed));
        }
    }
    if (framesSinceReset_ < kMeterRestartFrames) framesSinceReset_ += frames;
    meter.sum[0] = meter.sum[1] = 0.0;
}

void GainStage::MeterSample(double x, std::uint32_t channels, BlockMeter& meter) {
    if (sampleCounter_ < channels) {
        const int ch = meterChannel_;
        meterChannel_ ^= 1;
        const double magnitude = std::min(std::fabs(x), kMeterCeiling);
        if (magnitude > meter.peak[ch]) meter.peak[ch] = magnitude;
        meter.sum[ch] += meter.peak[ch];
    }
    if (++sampleCounter_ == kMeterDecimation) sampleCounter_ = 0;
}

void GainStage::FinishMeter(std::uint32_t frames, const BlockMeter& meter) {
    // The shown level falls by at most 0.008 per 32 frames; the hold decays by 0.002 per 440.
    const double blocks32 = frames / 32.0;
    const bool read = meterRead_.load(kRelaxed) != 0;
    for (int ch = 0; ch < 2; ++ch) {
        double peak = meter.peak[ch];
        if (lastPeak_[ch] - peak > blocks32 * 0.016) peak = lastPeak_[ch] - blocks32 * 0.008;
        double hold = std::max(hold_[ch].load(kRelaxed), peak);
        if (read) lastPeak_[ch] = peak;
        history_[historyIndex_][ch].store(peak, kRelaxed);
        if (hold < meter.sum[ch] / frames) hold = peak;
        hold = std::max(0.0, hold - frames * (1.0 / 440.0) * 0.002);
        hold_[ch].store(hold, kRelaxed);
    }
    historyIndex_ ^= 1;
}

void GainStage::GetLevelsDb(double* left, double* right, std::int32_t flag) {
    double levels[2];
    for (int ch = 0; ch < 2; ++ch) {
        const double mean = 0.5 * (history_[0][ch].load(kRelaxed) + history_[1][ch].load(kRelaxed));
        // A mean of 0 gives -inf, which the clamp turns into the floor.
        levels[ch] = std::clamp(20.0 * std::log10(mean), -90.0, 24.0);
    }
    if (left != nullptr) *left = levels[0];
    if (right != nullptr) *right = levels[1];
    if (flag != 0) meterRead_.store(1, kRelaxed);
}

void GainStage::GetLevels(double* left, double* right) {
    if (left != nullptr) *left = 0.5 * (history_[0][0].load(kRelaxed) + history_[1][0].load(kRelaxed));
    if (right != nullptr) *right = 0.5 * (history_[0][1].load(kRelaxed) + history_[1][1].load(kRelaxed));
    meterRead_.store(1, kRelaxed);
}

void GainStage::GetPeakHold(double* left, double* right, std::int32_t flag) {
    if (left != nullptr) *left = hold_[0].load(kRelaxed);
    if (right != nullptr) *right = hold_[1].load(kRelaxed);
    if (flag != 0) meterRead_.store(1, kRelaxed);
}

}  // namespace tavu
