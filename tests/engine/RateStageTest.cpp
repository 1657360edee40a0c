// The rate stage over a real decoder: the slew sequence, resampling quality, reverse reading,
// nudges and the scratch state.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ChainTestSupport.h"
#include "dsp/RateStage.h"
#include "sources/MultiFormatSource.h"
#include "support/TempDir.h"

namespace tavu::test {
namespace {

constexpr std::uint32_t kBlock = 448;

struct RateFixture {
    explicit RateFixture(const TestTrack& t) : track(t) {
        source.Configure(kBlock, 2, 44100);
        EXPECT_EQ(source.Open(track.path.c_str(), 1), 1);
        stage.SetInput(&source);
        stage.Configure(kBlock, 2, 44100);
    }
    std::vector<double> Read(std::uint32_t frames = kBlock) {
        std::vector<double> block(std::size_t{frames} * 2);
        ScopedAudioThread audio;
        stage.ReadDouble(block.data(), frames, 2);
        return block;
    }
    TestTrack track;
    MultiFormatSource source;
    RateStage stage;
};

// Residual of a least-squares fit of a sine at `frequency` (with DC), relative to the fitted
// sine's power, in dB: THD+N when the fit is at the fundamental.
double ThdPlusNoiseDb(const std::vector<double>& x, double frequency, double rate) {
    double ss = 0, sc = 0, cc = 0, s1 = 0, c1 = 0, n = double(x.size()), sx = 0, sy = 0, cy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * frequency * double(i) / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s; sc += s * c; cc += c * c; s1 += s; c1 += c;
        sx += x[i]; sy += s * x[i]; cy += c * x[i];
    }
    // Solve the 3x3 normal equations for (a sin + b cos + d).
    const double m[3][4] = {{ss, sc, s1, sy}, {sc, cc, c1, cy}, {s1, c1, n, sx}};
    double a[3][4];
    for (int r = 0; r < 3; ++r) for (int c = 0; c < 4; ++c) a[r][c] = m[r][c];
    for (int p = 0; p < 3; ++p) {
        for (int r = p + 1; r < 3; ++r) {
            const double f = a[r][p] / a[p][p];
            for (int c = p; c < 4; ++c) a[r][c] -= f * a[p][c];
        }
    }
    double v[3];
    for (int r = 2; r >= 0; --r) {
        double sum = a[r][3];
        for (int c = r + 1; c < 3; ++c) sum -= a[r][c] * v[c];
        v[r] = sum / a[r][r];
    }
    double residual = 0, signal = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * frequency * double(i) / rate;
        const double fit = v[0] * std::sin(w) + v[1] * std::cos(w);
        signal += fit * fit;
        residual += (x[i] - fit - v[2]) * (x[i] - fit - v[2]);
    }
    return 10.0 * std::log10(residual / signal);
}

TEST(RateStageTest, ASlewFromNormalTo1Point2PassesTheDocumentedSteps) {
    TempDir dir;
    RateFixture f(WriteCodedTrack(dir.File("t.wav"), 44100));
    f.stage.SetRate(120000000);
    const std::int64_t expected[] = {108000000, 111000000, 114000000, 117000000, 117500000,
                                     118000000, 118500000, 119000000, 120000000, 120000000};
    for (std::int64_t rate : expected) {
        (void)f.Read();
        EXPECT_EQ(f.stage.GetCurrentRate(), rate);
    }
}

TEST(RateStageTest, PhasesFollowTheBlockSize) {
    struct Case { std::uint32_t block; int q; };
    const Case cases[] = {{448, 64}, {512, 64}, {96, 96}, {100, 100}, {441, 63}, {1000, 125}, {60, 60}, {54, 64}, {32, 64}};
    for (const Case& c : cases) EXPECT_EQ(RateStage::PhasesFor(c.block), c.q) << c.block;
}

// A 1 kHz sine at rate 1.05 comes out as a 1050 Hz sine; what is left after fitting it is the
// interpolation's distortion and noise.
TEST(RateStageTest, ASineAtRate1Point05ComesOutAt1Point05TimesItsFrequencyWithLowDistortion) {
    TempDir dir;
    RateFixture f(WriteSineTrack(dir.File("sine.wav"), 200000, 1000.0, 0.5));
    f.stage.SetRateImmediate(105000000);
    for (int b = 0; b < 20; ++b) (void)f.Read();  // past the start
    std::vector<double> left;
    for (int b = 0; b < 100; ++b) {
        const auto block = f.Read();
        for (std::uint32_t i = 0; i < kBlock; ++i) left.push_back(block[2 * i]);
    }
    const double thdn = ThdPlusNoiseDb(left, 1050.0, 44100.0);
    RecordProperty("thd_plus_n_db", std::to_string(thdn));
    std::printf("THD+N of a 1 kHz sine at rate 1.05: %.1f dB\n", thdn);
    EXPECT_LT(thdn, -50.0);
    // The neighbouring frequencies do not fit: the output really is at 1050 Hz.
    EXPECT_GT(ThdPlusNoiseDb(left, 1000.0, 44100.0), -3.0);
    EXPECT_GT(ThdPlusNoiseDb(left, 1040.0, 44100.0), -10.0);
}

TEST(RateStageTest, ReadingBackwardsReturnsTheAudioReversed) {
    TempDir dir;
    RateFixture f(WriteCodedTrack(dir.File("t.wav"), 100000));
    f.stage.SetPosition(50000);
    f.stage.SetRateImmediate(-RateStage::kUnity);
    std::int64_t frame = 50000;
    for (int b = 0; b < 5; ++b) {
        const auto block = f.Read();
        for (std::uint32_t i = 0; i < kBlock; ++i) {
            --frame;
            // libsndfile reads 16-bit samples as doubles scaled by 1 / 32768.
            ASSERT_EQ(block[2 * i], f.track.At(frame, 0) / 32768.0) << frame;
            ASSERT_EQ(block[2 * i + 1], f.track.At(frame, 1) / 32768.0) << frame;
        }
    }
    EXPECT_EQ(f.stage.GetPosition(), frame);
}

TEST(RateStageTest, ScratchHoldsTheAudioUntilNudgedAndLeavingItCallsBack) {
    TempDir dir;
    RateFixture f(WriteCodedTrack(dir.File("t.wav"), 100000));
    (void)f.Read();
    f.stage.EnterScratch();
    f.stage.SetRate(RateStage::kUnity);  // ignored while scratching
    (void)f.Read();
    const std::int64_t held = f.stage.GetPosition();
    (void)f.Read();
    EXPECT_EQ(f.stage.GetPosition(), held);
    EXPECT_EQ(f.stage.GetCurrentRate(), 0);

    f.stage.Nudge(-7.0);  // the jog's step back: 308 frames at 44.1 kHz
    for (int b = 0; b < 200 && f.stage.GetPosition() > held - 308; ++b) (void)f.Read();
    EXPECT_EQ(f.stage.GetPosition(), held - 308);
    EXPECT_EQ(f.source.IsReverse(), 0);  // forwards again once the nudge is done

    static std::atomic<int> calls{0};
    calls = 0;
    f.stage.LeaveScratch([](void*) { ++calls; }, nullptr);
    EXPECT_EQ(calls.load(), 0);
    (void)f.Read();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(f.stage.InScratch());
}

}  // namespace
}  // namespace tavu::test
