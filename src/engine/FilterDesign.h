// FilterDesign: the second-order filter designs of the equalisers and of a deck's sweep filter.
//
// Each design sets an analogue prototype H(s) = (n0 + n1 s + n2 s^2) / (d0 + d1 s + d2 s^2) with
// K = tan(pi f / fs) and V = 10^(|G| / 20), and the bilinear transform s = (1 - z^-1) / (1 + z^-1)
// turns it into digital biquad coefficients normalised by a0. Each band has the gain G (boost for
// G > 0, cut for G < 0) at DC (low shelf), at f (peaking) or at half the rate (high shelf), and
// 0 dB far from it.
//
// The sweep designs are the shelves with a corner that follows a sweep value s in -1 ... 1.
//
// Pure functions: any thread may call them.
#pragma once

#include <cstdint>

namespace tavu {

enum class DesignKind : std::uint8_t { kLowShelf, kPeaking, kHighShelf, kLowShelfSweep, kHighShelfSweep };

struct AnaloguePrototype {
    double n0, n1, n2, d0, d1, d2;
};

// Normalised digital coefficients of y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
struct BiquadCoefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

class FilterDesign {
public:
    // Corners are kept between these bounds. The upper one stays a hair below half the rate: at
    // exactly half the rate K is infinite and the poles land on the unit circle, where the filter
    // state grows without bound. A deck filter swept upwards from a high base frequency asks for
    // corners well beyond half the rate.
    static constexpr double kMinFrequency = 2.0;
    static constexpr double kMaxFrequencyShare = 0.499;

    // The analogue prototype of `kind` with corner (or centre) `frequency` in Hz, `shape` = 1/Q for
    // the peaking design (ignored by the shelves) and `gainDb`. Sweep kinds take the corner as
    // given; SweptFrequency computes it.
    static AnaloguePrototype Prototype(DesignKind kind, double frequency, double shape, double gainDb,
                                       double sampleRate);
    static BiquadCoefficients Bilinear(const AnaloguePrototype& prototype);
    // Prototype and transform in one; for sweep kinds `frequency` is the base frequency, moved by
    // `sweep` first.
    static BiquadCoefficients Design(DesignKind kind, double frequency, double shape, double gainDb,
                                     double sampleRate, double sweep = 0.0);

    static bool IsSweep(DesignKind kind) {
        return kind == DesignKind::kLowShelfSweep || kind == DesignKind::kHighShelfSweep;
    }
    // The corner of a sweep section: low shelf f(1 + s) for s >= 0, f(-s) below; high shelf
    // f(1 - s) for s >= 0, f(2 + s) below; never under kMinFrequency.
    static double SweptFrequency(DesignKind kind, double frequency, double sweep);
    // One step of a moving sweep: 0.01 toward the target, or the target itself when closer than
    // 0.015 (then *landed is set).
    static double StepSweep(double current, double target, bool* landed);

    // |H|^2 of the digital filter at `frequency` Hz.
    static double MagnitudeSquared(const BiquadCoefficients& c, double frequency, double sampleRate);
    // |H|^2 of the analogue prototype at the frequency the bilinear transform maps to `frequency`
    // (s = j tan(pi f / fs)): what the digital filter should measure there.
    static double PrototypeMagnitudeSquared(const AnaloguePrototype& p, double frequency,
                                            double sampleRate);
};

}  // namespace tavu
