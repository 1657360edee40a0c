/*
 * Turns equaliser and sweep-filter settings into biquad coefficients. For a sweep kind, Design
 * first moves the corner with SweptFrequency, then builds the analogue section at the prewarped
 * corner with Prototype and maps it to digital coefficients with Bilinear. MagnitudeSquared and
 * PrototypeMagnitudeSquared measure the digital and analogue responses at one frequency, so the
 * two can be compared. StepSweep moves a sweep value one frame's step toward its target. Nothing
 * keeps state.
 */
#include "engine/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tavu {

namespace {

double Warped(double frequency, double sampleRate) {
    // The outer max keeps the upper bound at or above kMinFrequency, so clamp's low <= high rule
    // still holds at a sample rate below about 4 Hz.
    const double f = std::clamp(frequency, FilterDesign::kMinFrequency,
                                std::max(FilterDesign::kMinFrequency,
                                         FilterDesign::kMaxFrequencyShare * sampleRate));
    return std::tan(std::numbers::pi * f / sampleRate);
}

}  // namespace

AnaloguePrototype FilterDesign::Prototype(DesignKind kind, double frequency, double shape,
                                          double gainDb, double sampleRate) {
    const double k = Warped(frequency, sampleRate);
    const double k2 = k * k;
    // V comes from |gain|, so each cut is its boost with numerator and denominator swapped: the
    // exact inverse. For example, 6 dB gives V ≈ 1.995 and rootV ≈ 1.413.
    const double v = std::pow(10.0, std::fabs(gainDb) / 20.0);
    const double rootV = std::sqrt(v);
    const bool boost = gainDb >= 0.0;
    switch (kind) {
        case DesignKind::kLowShelf:
        case DesignKind::kLowShelfSweep:
            // The boost gives H(0) = k2 / (k2 / v) = V at DC and n2 / d2 = 1 far above the corner.
            if (boost) return {k2, k, 1.0, k2 / v, k / rootV, 1.0};
            return {k2 / v, k / rootV, 1.0, k2, k, 1.0};
        case DesignKind::kPeaking:
            // At s = jK the s^0 and s^2 terms cancel, leaving V at the centre.
            if (boost) return {k2, v * shape * k, 1.0, k2, shape * k, 1.0};
            return {k2, shape * k, 1.0, k2, v * shape * k, 1.0};
        case DesignKind::kHighShelf:
        case DesignKind::kHighShelfSweep:
            if (boost) return {k2, k, 1.0, k2, k / rootV, 1.0 / v};
            return {k2, k / rootV, 1.0 / v, k2, k, 1.0};
    }
    // Any other kind value gets H(s) = 1, a flat section.
    return {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
}

BiquadCoefficients FilterDesign::Bilinear(const AnaloguePrototype& p) {
    // Multiplying numerator and denominator by (1 + z^-1)^2 turns s^0, s^1, s^2 into
    // (1 + z^-1)^2, (1 - z^-2) and (1 - z^-1)^2.
    const double a0 = p.d0 + p.d1 + p.d2;
    const double a1 = 2.0 * (p.d0 - p.d2);
    const double a2 = p.d0 - p.d1 + p.d2;
    const double b0 = p.n0 + p.n1 + p.n2;
    const double b1 = 2.0 * (p.n0 - p.n2);
    const double b2 = p.n0 - p.n1 + p.n2;
    // a0 is positive because K > 0 and every prototype term is positive, so the division is
    // defined.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

BiquadCoefficients FilterDesign::Design(DesignKind kind, double frequency, double shape, double gainDb,
                                        double sampleRate, double sweep) {
    const double corner = IsSweep(kind) ? SweptFrequency(kind, frequency, sweep) : frequency;
    return Bilinear(Prototype(kind, corner, shape, gainDb, sampleRate));
}

double FilterDesign::SweptFrequency(DesignKind kind, double frequency, double sweep) {
    double f = frequency;
    if (kind == DesignKind::kLowShelfSweep) {
        // With base 1000 Hz, sweep 0.5 puts the low shelf at 1500 Hz and the high shelf at 500 Hz.
        // Sweep -0.5 swaps them.
        f = sweep >= 0.0 ? frequency * (1.0 + sweep) : frequency * -sweep;
    } else if (kind == DesignKind::kHighShelfSweep) {
        f = sweep >= 0.0 ? frequency * (1.0 - sweep) : frequency * (2.0 + sweep);
    }
    return std::max(f, kMinFrequency);
}

double FilterDesign::StepSweep(double current, double target, bool* landed) {
    // The landing window is wider than the 0.01 step, so the value lands and never oscillates.
    // Going from 0 to 0.035 takes 0.01, 0.02, 0.03, then lands.
    if (std::fabs(target - current) < 0.015) {
        *landed = true;
        return target;
    }
    *landed = false;
    return current + (target > current ? 0.01 : -0.01);
}

double FilterDesign::MagnitudeSquared(const BiquadCoefficients& c, double frequency, double sampleRate) {
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
    return std::norm(h);
}

double FilterDesign::PrototypeMagnitudeSquared(const AnaloguePrototype& p, double frequency,
                                               double sampleRate) {
    // This uses the same tan warp as Warped, without its clamp.
    const std::complex<double> s(0.0, std::tan(std::numbers::pi * frequency / sampleRate));
    const std::complex<double> h = (p.n0 + p.n1 * s + p.n2 * s * s) / (p.d0 + p.d1 * s + p.d2 * s * s);
    return std::norm(h);
}

}  // namespace tavu
