// DeckFilterEffect: a deck's filter effect, the sweep-shaped EqStage (a low-shelf and a high-shelf
// section whose corners follow a sweep value) with the deck's controls around it: base frequency,
// sweep, wet/dry mix, stepped control changes, presets reached by gliding at the deck's tick, and
// the response curve for drawing.
//
// Transparent until the first sweep value arrives (sweep 0, gain 0 dB, mix 1.0, 1000 Hz); every
// sweep value sets both sections to -36.0 dB, in parallel for sweeps of 0 or more, in series
// below. The methods report what changed so that the deck can broadcast it.
//
// Threads: the setters, steps and Tick on the deck's thread; the stage itself (Stage()) is read on
// the audio thread. Ownership: owned by the DeckChain, which wires Stage() after the play gate.
#pragma once

#include <cstdint>

#include "engine/EqStage.h"

namespace tavu {

class DeckFilterEffect {
public:
    static constexpr std::int32_t kSweepGain = -360;  // -36.0 dB
    static constexpr std::int32_t kMinFrequency = 20;
    static constexpr std::int32_t kMaxFrequency = 20000;
    static constexpr float kSweepLimit = 1.05f;
    static constexpr float kMixLow = -0.05f;
    static constexpr float kMixHigh = 1.05f;

    // What a tick changed, for the deck's broadcasts.
    enum Change : unsigned { kNone = 0, kFrequencyChanged = 1, kSweepChanged = 2 };

    DeckFilterEffect();

    EqStage& Stage() { return eq_; }
    const EqStage& Stage() const { return eq_; }

    // Base frequency in Hz (20 ... 20000); ends a frequency glide.
    void SetFrequency(std::int32_t hz);
    // Sweep target of both sections (-1.05 ... 1.05); gain -36.0 dB; parallel for sweep >= 0.
    void SetSweep(float sweep);
    // Wet share.
    void SetMix(float mix);
    std::int32_t GetFrequency() const { return frequency_; }
    float GetSweep() const { return sweep_; }
    float GetMix() const { return mix_; }

    // Controls 66 / 67: one step down / up, the step growing with the frequency.
    void StepFrequency(bool up);
    // Controls 68 / 69: -0.01 / +0.01.
    void StepSweep(bool up);
    // Control 78: glide to the negated sweep.
    void InvertSweep();
    // Controls 70 / 71: +0.05 / -0.05.
    void StepMix(bool up);
    // Presets 0, 1, 2: glide to (100 Hz, 1.0), (2000 Hz, 0.85), (11500 Hz, 0.85). False for others.
    bool GlideToPreset(int preset);
    bool IsGliding() const { return sweepGliding_ || frequencyGliding_; }

    // One glide step at the deck's tick; returns the Change bits (a sweep landing, each frequency
    // step).
    unsigned Tick();

    // Fills the caller's buffer with the response curve (see ResponseCurve); returns the entries.
    std::uint32_t FillResponse(std::uint32_t* buffer, std::uint32_t count, std::uint32_t resolution) const;

    // The step controls 66 / 67 take at `hz`.
    static std::int32_t FrequencyStep(std::int32_t hz);

private:
    EqStage eq_{EqShape::kSweepFilter};
    std::int32_t frequency_ = 1000;
    float sweep_ = 0.0f;
    float mix_ = 1.0f;
    bool sweepGliding_ = false;
    float sweepTarget_ = 0.0f;
    bool frequencyGliding_ = false;
    std::int32_t frequencyTarget_ = 1000;
};

}  // namespace tavu
