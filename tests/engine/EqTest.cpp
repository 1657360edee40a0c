#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "StageTestSupport.h"
#include "engine/EqStage.h"
#include "engine/FilterDesign.h"
#include "engine/FilterRunner.h"
#include "engine/ResponseCurve.h"

namespace tavu {
namespace {

using test::NoiseStage;
using test::ReadBlocks;
using test::SineStage;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kFrames = 448;

// The gain in dB of `stage`'s output for a sine of `probe` Hz: the block after one second of
// settling is correlated with the probe over exactly one second (a whole number of cycles).
double MeasureGainDb(EqStage& stage, double probe) {
    SineStage sine(probe, 0.25, kRate);
    stage.SetInput(&sine);
    const int blocks = int(kRate / kFrames) + 1;
    ReadBlocks(stage, kFrames, 1, blocks);
    const std::vector<double> out = ReadBlocks(stage, kFrames, 1, blocks);
    stage.SetInput(nullptr);
    std::complex<double> sum = 0.0;
    const double w = 2.0 * std::numbers::pi * probe / kRate;
    const std::size_t window = kRate;
    for (std::size_t n = 0; n < window; ++n) sum += out[n] * std::polar(1.0, -w * double(n));
    const double amplitude = 2.0 * std::abs(sum) / double(window);
    return 20.0 * std::log10(amplitude / 0.25);
}

struct ResponseCase {
    const char* name;
    EqShape shape;
    std::int32_t frequency;
    std::int32_t gain;  // 0.1 dB
    std::int32_t q;     // tenths
    float sweep;
    double probe;
    double anchorDb;  // a value the band is known to have there, or NAN
};

void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

class EqResponseTest : public ::testing::TestWithParam<ResponseCase> {};

// The measured response equals the design's analogue prototype at the warped frequency (what the
// bilinear transform promises), the stage's own ResponseAt, and the band's known values.
TEST_P(EqResponseTest, MeasuredResponseMatchesTheDesign) {
    const ResponseCase& c = GetParam();
    EqStage eq(c.shape);
    eq.Configure(kFrames, 1, kRate);
    eq.SetFrequency(c.frequency);
    eq.SetGain(c.gain);
    eq.SetQ(c.q);
    eq.SetSweep(c.sweep);

    const double measured = MeasureGainDb(eq, c.probe);

    double expected = 0.0;
    const DesignKind sweepKinds[2] = {DesignKind::kLowShelfSweep, DesignKind::kHighShelfSweep};
    const bool sweep = c.shape == EqShape::kSweepFilter;
    for (int s = 0; s < (sweep ? 2 : 1); ++s) {
        const DesignKind kind = sweep                           ? sweepKinds[s]
                                : c.shape == EqShape::kLowShelf ? DesignKind::kLowShelf
                                : c.shape == EqShape::kPeaking  ? DesignKind::kPeaking
                                                                : DesignKind::kHighShelf;
        const double corner = sweep ? FilterDesign::SweptFrequency(kind, c.frequency, c.sweep) : c.frequency;
        const AnaloguePrototype p = FilterDesign::Prototype(kind, corner, 10.0 / c.q, c.gain / 10.0, kRate);
        expected += 10.0 * std::log10(FilterDesign::PrototypeMagnitudeSquared(p, c.probe, kRate));
    }
    EXPECT_NEAR(measured, expected, 0.02);
    EXPECT_NEAR(eq.ResponseAt(c.probe) / 10.0, expected, 0.1 + 1e-9);
    if (!std::isnan(c.anchorDb)) {
        EXPECT_NEAR(measured, c.anchorDb, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EqResponseTest,
    ::testing::Values(
        ResponseCase{"LowShelfBoostAtDc", EqShape::kLowShelf, 1000, 60, 14, 0.0f, 10.0, 6.0},
        ResponseCase{"LowShelfBoostAtCorner", EqShape::kLowShelf, 1000, 60, 14, 0.0f, 1000.0, NAN},
        ResponseCase{"LowShelfBoostNearHalfRate", EqShape::kLowShelf, 1000, 60, 14, 0.0f, 23000.0, 0.0},
        ResponseCase{"LowShelfCutAtDc", EqShape::kLowShelf, 1000, -60, 14, 0.0f, 10.0, -6.0},
        ResponseCase{"PeakingBoostAtCentre", EqShape::kPeaking, 1000, 118, 14, 0.0f, 1000.0, 11.8},
        ResponseCase{"PeakingBoostOffCentre", EqShape::kPeaking, 1000, 118, 14, 0.0f, 350.0, NAN},
        ResponseCase{"PeakingCutAtCentre", EqShape::kPeaking, 1000, -120, 14, 0.0f, 1000.0, -12.0},
        ResponseCase{"PeakingNarrowCut", EqShape::kPeaking, 2000, -120, 60, 0.0f, 2500.0, NAN},
        ResponseCase{"HighShelfBoostNearHalfRate", EqShape::kHighShelf, 1000, 60, 14, 0.0f, 23500.0, 6.0},
        ResponseCase{"HighShelfCutAtCorner", EqShape::kHighShelf, 1000, -120, 14, 0.0f, 1000.0, NAN},
        ResponseCase{"HighShelfFarBelow", EqShape::kHighShelf, 1000, -120, 14, 0.0f, 20.0, 0.0},
        ResponseCase{"SweepUp", EqShape::kSweepFilter, 1000, -360, 14, 0.5f, 800.0, NAN},
        ResponseCase{"SweepDown", EqShape::kSweepFilter, 2000, -360, 14, -0.4f, 3000.0, NAN}),
    [](const ::testing::TestParamInfo<ResponseCase>& param) { return std::string(param.param.name); });

// Parallel mode sums the two sections, each run on the dry block, and blends the sum with the
// dry block by the mix. Checked against two runners fed the same signal.
TEST(EqTest, ParallelModeSumsTheSectionsAndBlendsWithTheDryBlock) {
    for (float mix : {1.0f, 0.5f}) {
        NoiseStage noise(0.5);
        EqStage eq(EqShape::kSweepFilter);
        eq.SetInput(&noise);
        eq.Configure(kFrames, 2, kRate);
        eq.SetGain(-360);
        eq.SetSweep(0.3f);
        eq.SetMix(mix);
        std::vector<double> out;
        {
            ScopedAudioThread audio;  // switching the mode on must not allocate either
            eq.SetParallel(1);
        }
        out = ReadBlocks(eq, kFrames, 2, 20);

        // The reference starts at block 10 with empty state; after 2 blocks the difference has
        // died away.
        NoiseStage sameNoise(0.5);
        std::vector<double> in = ReadBlocks(sameNoise, kFrames, 2, 20);
        FilterRunner low, high;
        low.SetCoefficients(FilterDesign::Design(DesignKind::kLowShelfSweep, 1000, 10.0 / 14, -36.0, kRate, 0.3f));
        high.SetCoefficients(FilterDesign::Design(DesignKind::kHighShelfSweep, 1000, 10.0 / 14, -36.0, kRate, 0.3f));
        const std::size_t first = 10 * kFrames * 2;
        std::vector<double> a(in.begin() + first, in.end()), b = a;
        low.Run(a.data(), 10 * kFrames, 2, 1.0);
        high.Run(b.data(), 10 * kFrames, 2, 1.0);
        double largest = 0.0;
        for (std::size_t i = 2 * kFrames * 2; i < a.size(); ++i) {
            const double expected = mix * (a[i] + b[i]) + (1.0 - mix) * in[first + i];
            largest = std::max(largest, std::fabs(out[first + i] - expected));
        }
        EXPECT_LT(largest, 1e-12) << "mix " << mix;
    }
}

// Channels are filtered in pairs; each must come out as if it had been filtered alone, with or
// without a mix, and channels beyond the eighth pass through untouched.
TEST(FilterRunnerTest, InterleavedChannelsComeOutAsIfEachWereFilteredAlone) {
    const BiquadCoefficients c = FilterDesign::Design(DesignKind::kPeaking, 700, 10.0 / 14, 9.0, kRate);
    for (std::uint32_t channels : {1u, 2u, 3u, 8u, 9u}) {
        for (double mix : {1.0, 0.3}) {
            NoiseStage noise(0.5);
            const std::vector<double> in = ReadBlocks(noise, 300, channels);
            std::vector<double> together = in;
            FilterRunner runner;
            runner.SetCoefficients(c);
            runner.Run(together.data(), 100, channels, mix);  // two calls: the history carries over
            runner.Run(together.data() + 100 * channels, 200, channels, mix);
            for (std::uint32_t ch = 0; ch < channels; ++ch) {
                std::vector<double> alone(300);
                for (std::size_t i = 0; i < 300; ++i) alone[i] = in[i * channels + ch];
                FilterRunner single;
                single.SetCoefficients(c);
                if (ch < FilterRunner::kMaxChannels) single.Run(alone.data(), 300, 1, mix);
                for (std::size_t i = 0; i < 300; ++i) {
                    ASSERT_EQ(together[i * channels + ch], alone[i])
                        << channels << " channels, mix " << mix << ", channel " << ch << ", frame " << i;
                }
            }
        }
    }
}

// A band that would leave the block as it is does not touch it at all: every shape at 0 dB in
// series, whatever the mix, and any band with a dry mix. Two 0 dB sections in parallel sum to twice
// the block, so that stage still runs.
TEST(EqTest, SettledBandThatChangesNothingLeavesTheBlockUntouched) {
    struct Case {
        const char* name;
        EqShape shape;
        std::int32_t gain;
        float mix;
        bool parallel;
        double factor;  // output / input
    };
    const Case cases[] = {
        {"low shelf at 0 dB", EqShape::kLowShelf, 0, 1.0f, false, 1.0},
        {"peaking at 0 dB", EqShape::kPeaking, 0, 1.0f, false, 1.0},
        {"high shelf at 0 dB", EqShape::kHighShelf, 0, 1.0f, false, 1.0},
        {"sweep filter at 0 dB, half mix", EqShape::kSweepFilter, 0, 0.5f, false, 1.0},
        {"boosted peaking, dry mix", EqShape::kPeaking, 118, 0.0f, false, 1.0},
        {"sweep filter at 0 dB in parallel", EqShape::kSweepFilter, 0, 1.0f, true, 2.0},
    };
    for (const Case& c : cases) {
        for (double amplitude : {0.5, kSilence}) {
            NoiseStage noise(amplitude);
            EqStage eq(c.shape);
            eq.SetInput(&noise);
            eq.Configure(kFrames, 2, kRate);
            eq.SetFrequency(300);
            eq.SetSweep(0.4f);
            eq.SetGain(c.gain);
            eq.SetMix(c.mix);
            eq.SetParallel(c.parallel ? 1 : 0);
            const std::vector<double> out = ReadBlocks(eq, kFrames, 2, 4);
            NoiseStage sameNoise(amplitude);
            const std::vector<double> in = ReadBlocks(sameNoise, kFrames, 2, 4);
            // From block 2 on the band is settled.
            for (std::size_t i = kFrames * 2; i < in.size(); ++i) {
                if (c.factor == 1.0) {
                    ASSERT_EQ(out[i], in[i]) << c.name << ", amplitude " << amplitude << ", sample " << i;
                } else {
                    ASSERT_NEAR(out[i], c.factor * in[i], 1e-12 * amplitude) << c.name << ", sample " << i;
                }
            }
        }
    }
}

// A biquad section in direct form II (w = x - a1 w1 - a2 w2, y = b0 w + b1 w1 + b2 w2), the other
// textbook structure, as a yardstick for how much a change of coefficients may disturb the audio.
class DirectFormTwo {
public:
    void SetCoefficients(const BiquadCoefficients& c) { c_ = c; }
    void Run(double* block, std::uint32_t frames, std::uint32_t channels, double) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            for (std::uint32_t ch = 0; ch < channels; ++ch) {
                double& x = block[std::size_t{i} * channels + ch];
                const double w = x - c_.a1 * w1_[ch] - c_.a2 * w2_[ch];
                x = c_.b0 * w + c_.b1 * w1_[ch] + c_.b2 * w2_[ch];
                w2_[ch] = w1_[ch];
                w1_[ch] = w;
            }
        }
    }

private:
    BiquadCoefficients c_;
    double w1_[2] = {}, w2_[2] = {};
};

// What a band produces when it filters every block: `flatBlocks` blocks at 0 dB, then one block in
// which the gain moves to `gain` (0.1 dB) frame by frame, then the settled gain.
template <typename Section>
std::vector<double> AlwaysFilteringBand(DesignKind kind, std::vector<double> in, std::uint32_t frames,
                                        std::uint32_t channels, int flatBlocks, double gain) {
    Section section;
    const double shape = 10.0 / 14;
    section.SetCoefficients(FilterDesign::Design(kind, 1000, shape, 0.0, kRate));
    const std::size_t flatFrames = std::size_t{frames} * flatBlocks;
    section.Run(in.data(), std::uint32_t(flatFrames), channels, 1.0);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = double(i + 1) / frames;
        section.SetCoefficients(FilterDesign::Design(kind, 1000, shape, (0.0 + gain * t) / 10.0, kRate));
        section.Run(in.data() + (flatFrames + i) * channels, 1, channels, 1.0);
    }
    const std::size_t done = (flatFrames + frames) * channels;
    section.SetCoefficients(FilterDesign::Design(kind, 1000, shape, gain / 10.0, kRate));
    section.Run(in.data() + done, std::uint32_t((in.size() - done) / channels), channels, 1.0);
    return in;
}

// Reads `flatBlocks` blocks from a band at 0 dB, sets `gain` and reads up to `blocks` in all.
std::vector<double> ReadAcrossGainChange(EqStage& eq, std::uint32_t frames, std::uint32_t channels,
                                         int flatBlocks, int blocks, std::int32_t gain) {
    std::vector<double> out = ReadBlocks(eq, frames, channels, flatBlocks);
    eq.SetGain(gain);
    const std::vector<double> rest = ReadBlocks(eq, frames, channels, blocks - flatBlocks);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

struct GainChangeCase {
    EqShape shape;
    DesignKind kind;
    std::int32_t gain;
};
const GainChangeCase kGainChanges[] = {{EqShape::kLowShelf, DesignKind::kLowShelf, 118},
                                       {EqShape::kLowShelf, DesignKind::kLowShelf, -120},
                                       {EqShape::kPeaking, DesignKind::kPeaking, 118},
                                       {EqShape::kPeaking, DesignKind::kPeaking, EqStage::kKillGain},
                                       {EqShape::kHighShelf, DesignKind::kHighShelf, 118},
                                       {EqShape::kHighShelf, DesignKind::kHighShelf, -120}};

// A band that sat at 0 dB (its blocks untouched) and then moves away produces what a band that had
// been filtering all along produces: its history holds the audio it let through, so the first
// filtered frame continues the signal. Stereo noise keeps the two channels apart; one-frame blocks
// take the history from the previous block too.
TEST(EqTest, BandLeavingZeroDbContinuesAsIfItHadBeenFilteringAllAlong) {
    for (const GainChangeCase& c : kGainChanges) {
        for (std::uint32_t frames : {448u, 16u, 1u}) {
            const int flatBlocks = int(2000 / frames);
            const int blocks = flatBlocks + 1 + int(1000 / frames);
            NoiseStage noise(0.5);
            EqStage eq(c.shape);
            eq.SetInput(&noise);
            eq.Configure(frames, 2, kRate);
            const std::vector<double> out = ReadAcrossGainChange(eq, frames, 2, flatBlocks, blocks, c.gain);

            NoiseStage sameNoise(0.5);
            const std::vector<double> expected = AlwaysFilteringBand<FilterRunner>(
                c.kind, ReadBlocks(sameNoise, frames, 2, blocks), frames, 2, flatBlocks, c.gain);
            double largest = 0.0;
            for (std::size_t i = 0; i < out.size(); ++i) {
                largest = std::max(largest, std::fabs(out[i] - expected[i]));
            }
            EXPECT_LT(largest, 1e-12) << "kind " << int(c.kind) << " to " << c.gain << ", " << frames
                                      << "-frame blocks";
        }
    }
}

// Moving a band away from 0 dB while a sine plays disturbs it no more than the same change does
// to a direct form II section that filters every block. A click shows up in the second
// difference; the largest one from the change on is compared. Short blocks move the coefficients
// fastest; the low tone is where a direct form II state runs far from the signal.
TEST(EqTest, GainChangeFromZeroDbClicksNoMoreThanAnAlwaysRunningDirectFormTwoSection) {
    auto largestSecondDifference = [](const std::vector<double>& y, std::size_t from) {
        double largest = 0.0;
        for (std::size_t i = from; i < y.size(); ++i) {
            largest = std::max(largest, std::fabs(y[i] - 2.0 * y[i - 1] + y[i - 2]));
        }
        return largest;
    };
    for (const GainChangeCase& c : kGainChanges) {
        for (double probe : {100.0, 1000.0}) {
            for (std::uint32_t frames : {448u, 64u, 16u}) {
                const int flatBlocks = int(4800 / frames);
                const int blocks = flatBlocks + 1 + int(960 / frames);
                SineStage sine(probe, 0.5, kRate);
                EqStage eq(c.shape);
                eq.SetInput(&sine);
                eq.Configure(frames, 1, kRate);
                const std::vector<double> out =
                    ReadAcrossGainChange(eq, frames, 1, flatBlocks, blocks, c.gain);

                SineStage sameSine(probe, 0.5, kRate);
                const std::vector<double> yardstick = AlwaysFilteringBand<DirectFormTwo>(
                    c.kind, ReadBlocks(sameSine, frames, 1, blocks), frames, 1, flatBlocks, c.gain);
                const std::size_t change = std::size_t{frames} * flatBlocks;
                const double measured = largestSecondDifference(out, change);
                const double allowed = largestSecondDifference(yardstick, change);
                EXPECT_LE(measured, 1.05 * allowed)
                    << "kind " << int(c.kind) << " to " << c.gain << ", " << probe << " Hz, " << frames
                    << "-frame blocks";
            }
        }
    }
}

TEST(EqTest, KillMovesToMinus36dBInOneBlockAndReleaseReturnsToTheLastGain) {
    NoiseStage noise(0.1);
    EqStage eq(EqShape::kLowShelf);
    eq.SetInput(&noise);
    eq.Configure(kFrames, 2, kRate);
    eq.SetGain(60);
    ReadBlocks(eq, kFrames, 2);
    EXPECT_NEAR(eq.ResponseAt(10), 60, 1);  // +6 dB at DC, in 0.1 dB

    eq.SetKill(1);
    EXPECT_EQ(eq.GetGain(), EqStage::kKillGain);
    ReadBlocks(eq, kFrames, 2);
    EXPECT_NEAR(eq.ResponseAt(10), -360, 1);

    eq.SetGain(-30);  // remembered, but the kill stays in force
    ReadBlocks(eq, kFrames, 2);
    EXPECT_NEAR(eq.ResponseAt(10), -360, 1);
    EXPECT_EQ(eq.GetGain(), EqStage::kKillGain);

    eq.SetKill(0);
    ReadBlocks(eq, kFrames, 2);
    EXPECT_EQ(eq.GetGain(), -30);
    EXPECT_NEAR(eq.ResponseAt(10), -30, 1);
}

struct CallbackLog {
    int calls = 0;
    std::int32_t frequency = 0, gain = 0, q = 0;
    static void Record(void* arg, std::int32_t frequency, std::int32_t gain, std::int32_t q) {
        auto* log = static_cast<CallbackLog*>(arg);
        ++log->calls;
        log->frequency = frequency;
        log->gain = gain;
        log->q = q;
    }
};

// A sweep moves 0.01 per frame; while it moves every block is a transition and reports its
// values. From 0 to 1 it takes 100 frames: seven blocks of 16.
TEST(EqTest, MovingSweepKeepsBlocksInTransitionUntilItLands) {
    NoiseStage noise(0.1);
    EqStage eq(EqShape::kSweepFilter);
    eq.SetInput(&noise);
    CallbackLog log;
    eq.SetChangeCallback(&CallbackLog::Record, &log);
    eq.Configure(16, 2, kRate);
    ReadBlocks(eq, 16, 2, 3);
    EXPECT_EQ(log.calls, 0) << "nothing moved";

    eq.SetSweep(1.0f);
    ReadBlocks(eq, 16, 2, 6);
    EXPECT_EQ(log.calls, 6);
    ReadBlocks(eq, 16, 2, 5);
    EXPECT_EQ(log.calls, 7);
    EXPECT_EQ(log.frequency, 1000);
    EXPECT_EQ(log.gain, 0);
    EXPECT_EQ(log.q, 14);
}

// At half the rate the corner term K is infinite and a shelf's poles land on the unit circle,
// where the filter state grows without bound. A deck filter at 20000 Hz swept upwards asks for
// corners up to twice that; every design must keep its poles strictly inside.
TEST(EqTest, DesignsKeepTheirPolesInsideTheUnitCircleUpToAndBeyondHalfTheRate) {
    for (DesignKind kind : {DesignKind::kLowShelf, DesignKind::kPeaking, DesignKind::kHighShelf}) {
        for (double f : {20000.0, 22050.0, 30000.0, 41000.0}) {
            for (double gainDb : {-36.0, 12.0}) {
                const BiquadCoefficients c = FilterDesign::Design(kind, f, 10.0 / 14, gainDb, 44100);
                // Stability triangle of 1 + a1 z^-1 + a2 z^-2.
                EXPECT_LT(std::fabs(c.a2), 1.0) << int(kind) << " " << f << " " << gainDb;
                EXPECT_LT(std::fabs(c.a1), 1.0 + c.a2) << int(kind) << " " << f << " " << gainDb;
            }
        }
    }
}

TEST(EqTest, SettersKeepTheirRules) {
    EqStage shelf(EqShape::kHighShelf);
    shelf.SetFrequency(3000);
    EXPECT_EQ(shelf.GetFrequency(), 1000) << "frequency is only taken once configured";
    shelf.Configure(kFrames, 2, kRate);
    shelf.SetFrequency(3000);
    EXPECT_EQ(shelf.GetFrequency(), 3000);
    shelf.SetQ(30);
    EXPECT_EQ(shelf.GetQ(), 14) << "only the peaking band has a q";

    EqStage peak(EqShape::kPeaking);
    peak.SetQ(0);
    EXPECT_EQ(peak.GetQ(), 1) << "Q 0 would divide by zero";
    EXPECT_EQ(peak.CountQuery(), 2);
    EqStage sweep(EqShape::kSweepFilter);
    sweep.SetInput(&peak);
    EXPECT_EQ(sweep.CountQuery(), 6);
}

TEST(ResponseCurveTest, FillsEntriesFrom20HzAndStopsAtTheBuffersCount) {
    EqStage eq(EqShape::kPeaking);
    eq.Configure(kFrames, 2, kRate);
    eq.SetGain(118);
    ReadBlocks(eq, kFrames, 2);

    auto entry = [&](std::uint32_t f) {
        return (f << 16) | std::uint32_t(std::clamp(eq.ResponseAt(f), -360, 360) + 2000);
    };
    // A short buffer with guard words behind it: the fill stops at its count.
    std::vector<std::uint32_t> small(6 + 4, 0xDEADBEEF);
    EXPECT_EQ(ResponseCurve::Fill(eq, small.data(), 6, 1), 5u);
    EXPECT_EQ(small[0], 6u);
    EXPECT_EQ(small[1], entry(20));
    EXPECT_EQ(small[2], entry(70));
    EXPECT_EQ(small[5], entry(717));
    for (std::size_t i = 6; i < small.size(); ++i) EXPECT_EQ(small[i], 0xDEADBEEF);

    // A long buffer: the curve ends at 20000 Hz and the rest is cleared.
    std::vector<std::uint32_t> large(64, 0xDEADBEEF);
    EXPECT_EQ(ResponseCurve::Fill(eq, large.data(), 64, 1), 8u);
    const std::uint32_t expected[] = {20, 70, 139, 278, 717, 1516, 3615, 8014};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(large[1 + i], entry(expected[i])) << i;
    for (std::size_t i = 9; i < large.size(); ++i) EXPECT_EQ(large[i], 0u);

    // Resolution 2 halves the steps and takes each twice.
    std::vector<std::uint32_t> fine(8);
    ResponseCurve::Fill(eq, fine.data(), 8, 2);
    EXPECT_EQ(fine[1] >> 16, 20u);
    EXPECT_EQ(fine[2] >> 16, 45u);
    EXPECT_EQ(fine[3] >> 16, 70u);
    EXPECT_EQ(fine[4] >> 16, 104u);
    EXPECT_EQ(fine[5] >> 16, 138u);
    EXPECT_EQ(fine[6] >> 16, 207u);
}

}  // namespace
}  // namespace tavu
