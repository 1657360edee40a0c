// LevelFollower: the level detector of the automatic cue points. It follows the magnitude of 16-bit
// samples with a slow one-pole step (0.0026 of the distance per sample at 44.1 kHz, scaled to the
// track's rate) and reports the first sample at which the level it had reached stands above a
// threshold given in per cent of full scale.
//
// Threads: one user. Ownership: a value.
#pragma once

#include <cstdint>

namespace tavu {

class LevelFollower {
public:
    // thresholdPercent: 0.4 finds where music starts, 5 where it ends (read backwards).
    LevelFollower(int sampleRate, double thresholdPercent)
        : step_(44100.0 / (sampleRate > 0 ? sampleRate : 44100) * 0.0026),
          limit_(thresholdPercent * 32768.0) {}

    // Feeds one sample; true when the level held before it is above the threshold (the sample
    // triggers). The level is only updated when the sample does not trigger.
    bool Feed(std::int16_t sample) {
        const std::int32_t magnitude = sample < 0 ? -std::int32_t(sample) : std::int32_t(sample);
        const auto change = std::int32_t(step_ * double(level_ > magnitude ? level_ - magnitude : magnitude - level_));
        output_ += magnitude > level_ ? change : -change;
        if (double(level_) * 100.0 > limit_) return true;
        level_ = output_;
        return false;
    }

    std::int32_t Level() const { return level_; }

private:
    double step_;
    double limit_;
    std::int32_t level_ = 0;
    std::int32_t output_ = 0;
};

}  // namespace tavu
