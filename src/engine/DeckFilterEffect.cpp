/*
 * Wraps an EqStage with the deck's filter controls: setters clamp and pass values on to the stage,
 * step methods compute a new value and go through the setters, and glides only set targets that
 * Tick approaches by one step per call. SetFrequency ends a frequency glide but SetSweep does not
 * end a sweep glide. So Tick can move the sweep through SetSweep, but it changes the frequency
 * directly on eq_ to keep gliding. Tick's return bits tell the deck what to broadcast.
 */
#include "engine/DeckFilterEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/ResponseCurve.h"

namespace tavu {

DeckFilterEffect::DeckFilterEffect() {
    eq_.SetMix(1.0f);
    eq_.SetSweep(0.0f);
    eq_.SetGain(0);
    eq_.SetParallel(0);  // two 0 dB sections in series pass the audio unchanged
}

void DeckFilterEffect::SetFrequency(std::int32_t hz) {
    // For example, 15 Hz is stored as 20.
    frequency_ = std::clamp(hz, kMinFrequency, kMaxFrequency);
    frequencyGliding_ = false;
    eq_.SetFrequency(frequency_);
}

void DeckFilterEffect::SetSweep(float sweep) {
    sweep_ = std::clamp(sweep, -kSweepLimit, kSweepLimit);
    // Every sweep call sets -36 dB; a negative sweep switches the sections to series.
    eq_.SetGain(kSweepGain);
    eq_.SetParallel(sweep_ >= 0.0f ? 1 : 0);
    eq_.SetSweep(sweep_);
}

void DeckFilterEffect::SetMix(float mix) {
    mix_ = std::clamp(mix, kMixLow, kMixHigh);
    eq_.SetMix(mix_);
}

std::int32_t DeckFilterEffect::FrequencyStep(std::int32_t hz) {
    if (hz < 50) return 2;
    if (hz < 150) return 5;
    if (hz < 250) return 10;
    if (hz < 500) return 20;
    // The step jumps from 20 to 150 at 500 Hz, so 480 steps up to 500, and 500 steps up to 650.
    if (hz < 1000) return 150;
    if (hz < 3000) return 250;
    if (hz < 5000) return 500;
    if (hz < 7000) return 1000;
    return 2000;
}

void DeckFilterEffect::StepFrequency(bool up) {
    // The step depends on the current frequency: stepping down from 1000 goes by 250 to 750, then
    // by 150 to 600.
    const std::int32_t step = FrequencyStep(frequency_);
    SetFrequency(up ? frequency_ + step : frequency_ - step);
}

void DeckFilterEffect::StepSweep(bool up) {
    // A manual step cancels a running sweep glide.
    sweepGliding_ = false;
    SetSweep(sweep_ + (up ? 0.01f : -0.01f));
}

void DeckFilterEffect::InvertSweep() {
    sweepTarget_ = -sweep_;
    sweepGliding_ = true;
}

void DeckFilterEffect::StepMix(bool up) { SetMix(mix_ + (up ? 0.05f : -0.05f)); }

bool DeckFilterEffect::GlideToPreset(int preset) {
    static constexpr std::int32_t kFrequencies[] = {100, 2000, 11500};
    static constexpr float kSweeps[] = {1.0f, 0.85f, 0.85f};
    // An unknown preset leaves any glide untouched.
    if (preset < 0 || preset > 2) return false;
    frequencyTarget_ = kFrequencies[preset];
    sweepTarget_ = kSweeps[preset];
    frequencyGliding_ = true;
    sweepGliding_ = true;
    return true;
}

unsigned DeckFilterEffect::Tick() {
    unsigned changes = kNone;
    if (sweepGliding_) {
        // Only magnitudes are compared, so inverting 0.5 to -0.5 moves in 0.01 steps all the way.
        const float step = std::fabs(std::fabs(sweep_) - std::fabs(sweepTarget_)) <= 0.3f ? 0.01f : 0.1f;
        float next = sweep_ + (sweepTarget_ > sweep_ ? step : -step);
        // The product turns negative only when next has passed the target.
        if ((sweepTarget_ - sweep_) * (sweepTarget_ - next) < 0.0f) next = sweepTarget_;  // never overshoot
        if (std::fabs(next - sweepTarget_) < 0.02f) {
            next = sweepTarget_;
            sweepGliding_ = false;
            // Only a landing sets the sweep bit, not each step.
            changes |= kSweepChanged;
        }
        SetSweep(next);
    }
    if (frequencyGliding_) {
        const std::int32_t distance = std::abs(frequencyTarget_ - frequency_);
        // SetFrequency here clears frequencyGliding_.
        if (distance <= 10) {
            SetFrequency(frequencyTarget_);  // also ends the glide
        } else {
            // Gliding 1000 to 11500 moves by 1000 to 10000, by 500 to 10500, by 50 to 11400, by 5
            // to 11490, then lands.
            const std::int32_t step = distance <= 100 ? 5 : distance <= 1000 ? 50 : distance <= 2000 ? 500 : 1000;
            frequency_ += frequencyTarget_ > frequency_ ? step : -step;
            eq_.SetFrequency(frequency_);
        }
        // Unlike the sweep, every frequency step reports a change.
        changes |= kFrequencyChanged;
    }
    return changes;
}

std::uint32_t DeckFilterEffect::FillResponse(std::uint32_t* buffer, std::uint32_t count,
                                             std::uint32_t resolution) const {
    return ResponseCurve::Fill(eq_, buffer, count, resolution);
}

}  // namespace tavu
