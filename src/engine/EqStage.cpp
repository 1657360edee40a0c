/*
 * Runs an equalizer stage that reads double samples from its input and filters them through one
 * biquad section or, for the sweep filter, through a low-shelf and a high-shelf sweep section run
 * in series or in parallel. The control setters store targets in atomics. ReadDouble compares
 * those targets with the current values: when they match it runs the block at the current
 * settings, and when they differ it ramps frequency, gain, Q and mix frame by frame across one
 * block, then commits the targets and calls the change callback. Configure must come first: until
 * it stores a nonzero sample rate, frequency changes are dropped and reads return the input
 * unfiltered. ResponseAt designs from the current values to report the curve in tenths of a dB.
 */
#include "engine/EqStage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavu {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// During a transition the wet share stays at least this, so a fade of the mix to 0 still runs
// the filters (and keeps their state moving) until the block ends.
constexpr double kMinTransitionMix = 0.005;

// Linear interpolation; RunTransition passes t in (0, 1].
double Lerp(double from, double to, double t) { return from + (to - from) * t; }

}  // namespace

// Only the sweep filter has two sections; the other shapes use sections_[0] alone, and every loop
// below stops at sectionCount_.
EqStage::EqStage(EqShape shape) : shape_(shape), sectionCount_(shape == EqShape::kSweepFilter ? 2 : 1) {
    switch (shape) {
        case EqShape::kLowShelf: sections_[0].kind = DesignKind::kLowShelf; break;
        case EqShape::kPeaking: sections_[0].kind = DesignKind::kPeaking; break;
        case EqShape::kHighShelf: sections_[0].kind = DesignKind::kHighShelf; break;
        case EqShape::kSweepFilter:
            sections_[0].kind = DesignKind::kLowShelfSweep;
            sections_[1].kind = DesignKind::kHighShelfSweep;
            break;
    }
}

void EqStage::SetChangeCallback(ChangeCallback callback, void* arg) {
    changeCallback_ = callback;
    callbackArg_ = arg;
}

void EqStage::SetQ(std::int32_t tenths) {
    // Q = q / 10 and the design takes 1 / Q, so q must stay positive.
    if (shape_ == EqShape::kPeaking) qTarget_.store(std::max(tenths, 1), kRelaxed);
}

// Before Configure the rate is 0 and a new frequency is dropped rather than kept for later.
void EqStage::SetFrequency(std::int32_t hz) {
    if (sampleRate_.load(kRelaxed) != 0) frequencyTarget_.store(hz, kRelaxed);
}

void EqStage::SetGain(std::int32_t tenthsDb) { storedGain_.store(tenthsDb, kRelaxed); }

// The kill switch overrides the stored gain without overwriting it, so releasing the kill brings
// back the gain set last.
std::int32_t EqStage::GetGain() const {
    return killTarget_.load(kRelaxed) != 0 ? kKillGain : storedGain_.load(kRelaxed);
}

// Adds two to the input's count for each section: an input count of 3 gives 5 for a single-section
// shape and 7 for the sweep filter.
int EqStage::CountQuery() { return input_->CountQuery() + 2 * sectionCount_; }

// Designs from the current values, not the targets, and clears the filter state, so a new rate
// takes effect at once; pending targets are still reached through the next ReadDouble's
// transition.
void EqStage::Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) {
    sampleRate_.store(sampleRate, kRelaxed);
    // Only the sweep filter's parallel path uses the dry and scratch copies.
    if (sectionCount_ > 1) {
        // Never shrinks: a mono reader may configure the stage after a stereo one.
        const std::size_t needed = std::size_t{frames} * std::max(channels, kMaxChannels);
        if (dry_.size() < needed) dry_.resize(needed);
        if (scratch_.size() < needed) scratch_.resize(needed);
    }
    input_->Configure(frames, channels, sampleRate);
    const Values current{double(frequencyCurrent_.load(kRelaxed)), double(gainCurrent_.load(kRelaxed)),
                         double(qCurrent_.load(kRelaxed)), double(mixCurrent_.load(kRelaxed))};
    DesignSections(current, false, 0.0);
    for (int i = 0; i < sectionCount_; ++i) sections_[i].runner.Reset();
}

// Converts the stored units to the design's: a q of 7 tenths gives 1/Q = 10/7, and a gain of -60
// tenths gives -6 dB. With stepSweep, each sweep section's position moves one step toward
// sweepTarget and is stored, so repeated per-frame designs walk it there.
void EqStage::DesignSections(const Values& v, bool stepSweep, double sweepTarget) {
    const double rate = sampleRate_.load(kRelaxed);
    for (int i = 0; i < sectionCount_; ++i) {
        Section& section = sections_[i];
        double sweep = section.sweep.load(kRelaxed);
        if (stepSweep && FilterDesign::IsSweep(section.kind)) {
            bool landed = false;
            sweep = FilterDesign::StepSweep(sweep, sweepTarget, &landed);
            section.sweep.store(sweep, kRelaxed);
        }
        section.runner.SetCoefficients(
            FilterDesign::Design(section.kind, v.frequency, 10.0 / v.q, v.gain / 10.0, rate, sweep));
    }
}

bool EqStage::PassesUnchanged(const Values& v, bool parallel) {
    // At 0 dB every design has the same numerator and denominator, so each section's output is
    // its input and any mix of the two is the input again. Two such sections in parallel would
    // double the signal, so that case is still run.
    return v.mix == 0.0 || (v.gain == 0.0 && !parallel);
}

// Holds when every sweep section sits exactly on the target; shapes without a sweep section always
// pass.
bool EqStage::SweepsAt(double target) const {
    for (int i = 0; i < sectionCount_; ++i) {
        const Section& section = sections_[i];
        if (FilterDesign::IsSweep(section.kind) && section.sweep.load(kRelaxed) != target) return false;
    }
    return true;
}

int EqStage::ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) {
    input_->ReadDouble(buffer, frames, channels);
    // The input is read first, so the buffer holds its samples even when the stage returns early
    // and leaves them unfiltered.
    if (sampleRate_.load(kRelaxed) == 0 || frames == 0 || channels == 0) return 0;

    const std::int32_t gainTarget = killTarget_.load(kRelaxed) != 0 ? kKillGain : storedGain_.load(kRelaxed);
    const Values from{double(frequencyCurrent_.load(kRelaxed)), double(gainCurrent_.load(kRelaxed)),
                      double(qCurrent_.load(kRelaxed)), double(mixCurrent_.load(kRelaxed))};
    const Values to{double(frequencyTarget_.load(kRelaxed)), double(gainTarget),
                    double(qTarget_.load(kRelaxed)), double(mixTarget_.load(kRelaxed))};
    // A float sweep target compared with the double the sections hold: both come from this float.
    const double sweepTarget = sweepTarget_.load(kRelaxed);
    const bool parallel = parallel_.load(kRelaxed) != 0 && sectionCount_ > 1;

    const bool settled = from.frequency == to.frequency && from.gain == to.gain && from.q == to.q &&
                         from.mix == to.mix && SweepsAt(sweepTarget);
    // When nothing moves, the block runs at the current mix, or only passes through each runner's
    // PassThrough when PassesUnchanged holds.
    if (settled) {
        if (PassesUnchanged(from, parallel)) {
            for (int i = 0; i < sectionCount_; ++i) sections_[i].runner.PassThrough(buffer, frames, channels);
        } else {
            RunBlock(buffer, frames, channels, from.mix, parallel);
        }
        return 0;
    }

    // The targets become the current values after one block, so a change lands within a single
    // read. A sweep that has not yet reached its target keeps later blocks unsettled, and they go
    // on stepping it.
    RunTransition(buffer, frames, channels, from, to, sweepTarget, parallel);
    frequencyCurrent_.store(std::int32_t(to.frequency), kRelaxed);
    gainCurrent_.store(gainTarget, kRelaxed);
    qCurrent_.store(std::int32_t(to.q), kRelaxed);
    mixCurrent_.store(float(to.mix), kRelaxed);
    // Called only after a transition, with the new frequency, the gain in force (the kill gain
    // while killed) and q.
    if (changeCallback_ != nullptr) {
        changeCallback_(callbackArg_, std::int32_t(to.frequency), gainTarget, std::int32_t(to.q));
    }
    return 0;
}

void EqStage::RunBlock(double* buffer, std::uint32_t frames, std::uint32_t channels, double mix,
                       bool parallel) {
    const std::size_t count = std::size_t{frames} * channels;
    // The series path filters the buffer in place, each section taking the previous one's output.
    // The parallel path also falls back to it when the buffers from Configure are too small for
    // this block.
    if (!parallel || count > dry_.size()) {
        for (int i = 0; i < sectionCount_; ++i) sections_[i].runner.Run(buffer, frames, channels, mix);
        return;
    }
    double* dry = dry_.data();
    double* scratch = scratch_.data();
    std::copy_n(buffer, count, dry);
    // Section 0 filters the buffer itself and every other section filters a fresh copy of the dry
    // input, and the wet outputs are summed. With mix 0.5 and outputs y0 and y1, a sample becomes
    // 0.5 * (y0 + y1) + 0.5 * dry, plus kSilence.
    sections_[0].runner.Run(buffer, frames, channels, 1.0);
    for (int i = 1; i < sectionCount_; ++i) {
        std::copy_n(dry, count, scratch);
        sections_[i].runner.Run(scratch, frames, channels, 1.0);
        for (std::size_t j = 0; j < count; ++j) buffer[j] += scratch[j];
    }
    if (mix != 1.0) {
        for (std::size_t j = 0; j < count; ++j) buffer[j] = mix * buffer[j] + (1.0 - mix) * dry[j] + kSilence;
    }
}

void EqStage::RunTransition(double* buffer, std::uint32_t frames, std::uint32_t channels,
                            const Values& from, const Values& to, double sweepTarget, bool parallel) {
    // When only the mix moves the coefficients in force stay valid; otherwise every frame gets a
    // fresh design (which also steps a moving sweep).
    const bool redesign = from.frequency != to.frequency || from.gain != to.gain || from.q != to.q ||
                          !SweepsAt(sweepTarget);
    // In the parallel path only the first kMaxChannels channels of each frame are filtered; any
    // further channels keep the input samples.
    const std::uint32_t filtered = std::min(channels, FilterRunner::kMaxChannels);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // t runs from 1/frames to 1, so the last frame of the block lands on the targets: for 4
        // frames, t is 0.25, 0.5, 0.75 and 1.
        const double t = double(i + 1) / frames;
        const Values v{Lerp(from.frequency, to.frequency, t), Lerp(from.gain, to.gain, t),
                       Lerp(from.q, to.q, t), std::max(Lerp(from.mix, to.mix, t), kMinTransitionMix)};
        // Designing every frame also steps a moving sweep by one step per frame.
        if (redesign) DesignSections(v, true, sweepTarget);
        double* frame = buffer + std::size_t{i} * channels;
        if (!parallel) {
            for (int s = 0; s < sectionCount_; ++s) sections_[s].runner.Run(frame, 1, channels, v.mix);
            continue;
        }
        double dry[FilterRunner::kMaxChannels];
        double sum[FilterRunner::kMaxChannels] = {};
        std::copy_n(frame, filtered, dry);
        for (int s = 0; s < sectionCount_; ++s) {
            double wet[FilterRunner::kMaxChannels];
            std::copy_n(dry, filtered, wet);
            sections_[s].runner.Run(wet, 1, filtered, 1.0);
            for (std::uint32_t ch = 0; ch < filtered; ++ch) sum[ch] += wet[ch];
        }
        for (std::uint32_t ch = 0; ch < filtered; ++ch) {
            frame[ch] = v.mix == 1.0 ? sum[ch] : v.mix * sum[ch] + (1.0 - v.mix) * dry[ch] + kSilence;
        }
    }
}

std::int32_t EqStage::ResponseAt(double frequency) const {
    const double rate = sampleRate_.load(kRelaxed);
    if (rate == 0.0) return 0;
    const double f = frequencyCurrent_.load(kRelaxed);
    const double gain = gainCurrent_.load(kRelaxed);
    const double q = qCurrent_.load(kRelaxed);
    const bool parallel = parallel_.load(kRelaxed) != 0 && sectionCount_ > 1;
    // Series sections multiply their magnitudes, so their dB values add. In parallel the larger
    // section response is taken, starting from minus infinity.
    double total = parallel ? -std::numeric_limits<double>::infinity() : 0.0;
    for (int i = 0; i < sectionCount_; ++i) {
        const Section& section = sections_[i];
        const BiquadCoefficients c =
            FilterDesign::Design(section.kind, f, 10.0 / q, gain / 10.0, rate, section.sweep.load(kRelaxed));
        // 100 * log10 of the squared magnitude gives tenths of a dB: a squared magnitude of 2
        // gives 30.1, which is reported as 30 (3.0 dB).
        const double value = 100.0 * std::log10(FilterDesign::MagnitudeSquared(c, frequency, rate));
        total = parallel ? std::max(total, value) : total + value;
    }
    if (std::isnan(total)) return 0;
    // A zero magnitude gives minus infinity, which is clamped to -1e6 before truncating toward
    // zero.
    return std::int32_t(std::trunc(std::clamp(total, -1.0e6, 1.0e6)));
}

}  // namespace tavu
