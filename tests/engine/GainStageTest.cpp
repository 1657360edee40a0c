#include "engine/GainStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "StageTestSupport.h"

namespace tavu {
namespace {

using test::ConstantStage;
using test::ReadBlocks;
using test::SineStage;

constexpr std::uint32_t kFrames = 448;
constexpr std::uint32_t kRate = 44100;

TEST(GainStageTest, UnityGainWithoutClipperOrMetersPassesTheBlockUnchanged) {
    SineStage sine(440.0, 0.9, kRate);
    SineStage reference(440.0, 0.9, kRate);
    GainStage gain;
    gain.SetInput(&sine);
    gain.Configure(kFrames, 2, kRate);
    EXPECT_EQ(ReadBlocks(gain, kFrames, 2, 3), ReadBlocks(reference, kFrames, 2, 3));
}

struct RampCase {
    const char* name;
    std::int32_t fromGain;
    bool fromMute;
    std::int32_t toGain;
    bool toMute;
};

void PrintTo(const RampCase& c, std::ostream* os) { *os << c.name; }

class GainRampTest : public ::testing::TestWithParam<RampCase> {};

// A change ramps across exactly one block, frame by frame, from the old factor to the new one
// (0 for a muted side), in both channels alike, and the next block continues at the new factor.
TEST_P(GainRampTest, RampsAcrossOneBlockWithoutAJump) {
    const RampCase& c = GetParam();
    ConstantStage one(1.0);
    GainStage gain;
    gain.SetInput(&one);
    gain.Configure(kFrames, 2, kRate);
    gain.SetGain(c.fromGain);
    gain.SetMute(c.fromMute);
    ReadBlocks(gain, kFrames, 2, 2);  // settle on the starting state

    gain.SetGain(c.toGain);
    gain.SetMute(c.toMute);
    const std::vector<double> out = ReadBlocks(gain, kFrames, 2, 2);

    const double from = c.fromMute ? 0.0 : GainStage::FactorOf(c.fromGain);
    const double to = c.toMute ? 0.0 : GainStage::FactorOf(c.toGain);
    const double step = std::fabs(to - from) / kFrames;
    double previous = from;
    double largestStep = 0.0;
    for (std::uint32_t i = 0; i < 2 * kFrames; ++i) {
        EXPECT_EQ(out[2 * i], out[2 * i + 1]) << "frame " << i;
        largestStep = std::max(largestStep, std::fabs(out[2 * i] - previous));
        previous = out[2 * i];
    }
    EXPECT_LE(largestStep, step * 1.000001 + 1e-12);
    EXPECT_NEAR(out[2 * (kFrames - 1)], to, 1e-9) << "the ramp ends on the target";
    EXPECT_NEAR(out[2 * kFrames], to, 1e-9);
    EXPECT_NEAR(out[2 * (2 * kFrames - 1)], to, 1e-9);
    EXPECT_EQ(gain.GetMute(), c.toMute ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GainRampTest,
    ::testing::Values(RampCase{"CutBy6dB", 0, false, -60, false},  // 1.0 -> 0.501
                      RampCase{"BoostFromCut", -200, false, 60, false},
                      RampCase{"Mute", 0, false, 0, true},
                      RampCase{"Unmute", 0, true, 0, false},
                      RampCase{"UnmuteToNewGain", -100, true, 35, false},
                      RampCase{"MuteWhileChangingGain", 20, false, -80, true}),
    [](const ::testing::TestParamInfo<RampCase>& param) { return std::string(param.param.name); });

TEST(GainStageTest, MutedStageWritesTheSilenceValue) {
    ConstantStage one(0.7);
    GainStage gain;
    gain.SetInput(&one);
    gain.Configure(kFrames, 2, kRate);
    gain.SetMute(1);
    EXPECT_EQ(gain.GetMute(), 0) << "taken over by the next block";
    const std::vector<double> out = ReadBlocks(gain, kFrames, 2, 2);
    EXPECT_EQ(gain.GetMute(), 1);
    for (std::size_t i = 2 * kFrames; i < out.size(); ++i) ASSERT_EQ(out[i], kSilence);
    EXPECT_EQ(out[2 * kFrames - 1], kSilence) << "the fade-out ends on silence, not on zero";
}

// Parameters are single stores from another thread; whatever moment they land, every block is a
// ramp that starts where the previous block ended.
TEST(GainStageTest, ChangesFromAnotherThreadNeverJump) {
    constexpr std::uint32_t kSmall = 64;
    ConstantStage one(1.0);
    GainStage gain;
    gain.SetInput(&one);
    gain.Configure(kSmall, 2, kRate);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (std::int32_t i = 0; !done.load(); ++i) {
            gain.SetGain(i % 2 == 0 ? -200 : 60);
            gain.SetMute(i % 7 == 0);
            std::this_thread::yield();
        }
    });
    const std::vector<double> out = ReadBlocks(gain, kSmall, 1, 3000);
    done = true;
    setter.join();

    const double boundStep = GainStage::FactorOf(60) / kSmall * 1.000001;
    double largest = 0.0;
    for (std::size_t i = 1; i < out.size(); ++i) largest = std::max(largest, std::fabs(out[i] - out[i - 1]));
    EXPECT_LE(largest, boundStep);
}

TEST(GainStageTest, SoftClipperMatchesItsCurveAndNeverFoldsOver) {
    EXPECT_NEAR(GainStage::SoftClip(0.5), 0.75 - 0.745 * (0.745 * 0.11 + 0.22), 1e-12);
    EXPECT_NEAR(GainStage::SoftClip(1.0), 0.922, 0.001);
    EXPECT_EQ(GainStage::SoftClip(-0.5), -GainStage::SoftClip(0.5));

    // From silence to +20 dBFS the curve only rises; louder input never gives quieter output.
    double previous = GainStage::SoftClip(0.0);
    for (double x = 0.0; x <= 10.0; x += 0.0005) {
        const double y = GainStage::SoftClip(x);
        ASSERT_GE(y, previous) << "at input " << x;
        previous = y;
    }
    const double ceiling = GainStage::SoftClip(10.0);
    EXPECT_EQ(GainStage::SoftClip(3.0), ceiling) << "held at the peak beyond +7.5 dBFS";
    EXPECT_LT(ceiling, 1.05);
    EXPECT_EQ(GainStage::SoftClip(-1000.0), -ceiling);
}

TEST(GainStageTest, ClipperRunsAfterTheGain) {
    ConstantStage half(0.25);
    GainStage gain;
    gain.SetInput(&half);
    gain.Configure(kFrames, 2, kRate);
    gain.SetGain(60);  // x 1.995
    gain.SetClip(1);
    ReadBlocks(gain, kFrames, 2);
    const std::vector<double> out = ReadBlocks(gain, kFrames, 2);
    EXPECT_DOUBLE_EQ(out[0], GainStage::SoftClip(0.25 * GainStage::FactorOf(60)));
}

// Feeds `blocks` blocks of the constant `level` and reads the meter with its flag set after each
// block, as a deck's or the mixer's tick does.
void Feed(GainStage& gain, double level, int blocks, std::uint32_t frames = 1024) {
    ConstantStage source(level);
    gain.SetInput(&source);
    for (int b = 0; b < blocks; ++b) {
        ReadBlocks(gain, frames, 2);
        double left, right;
        gain.GetLevelsDb(&left, &right, 1);
    }
    gain.SetInput(nullptr);
}

double LevelOf(GainStage& gain) {
    double left = 0.0, right = 0.0;
    gain.GetLevels(&left, &right);
    EXPECT_EQ(left, right);
    return left;
}

TEST(GainMeterTest, LevelIsTheMeanOfTheLastTwoBlockPeaks) {
    GainStage gain;
    gain.SetMeters(1);
    gain.Configure(1024, 2, kRate);
    Feed(gain, 0.8, 3);
    EXPECT_DOUBLE_EQ(LevelOf(gain), 0.8);
    double left, right;
    gain.GetLevelsDb(&left, &right, 1);
    EXPECT_NEAR(left, 20.0 * std::log10(0.8), 1e-9);
    Feed(gain, 0.4, 1);
    EXPECT_DOUBLE_EQ(LevelOf(gain), 0.6);
}

TEST(GainMeterTest, LevelsInDbAreLimited) {
    GainStage gain;
    gain.SetMeters(1);
    gain.Configure(1024, 2, kRate);
    double left, right;
    gain.GetLevelsDb(&left, &right, 1);
    EXPECT_EQ(left, -90.0) << "nothing metered yet";
    gain.SetGain(200);  // x 10: the metered magnitude is capped at 1.5
    Feed(gain, 1.0, 4);
    gain.GetLevelsDb(&left, &right, 0);
    EXPECT_NEAR(left, 20.0 * std::log10(1.5), 1e-9);
    EXPECT_NEAR(right, 20.0 * std::log10(1.5), 1e-9);
}

TEST(GainMeterTest, PeakHoldKeepsThePeakAndDecaysSlowly) {
    GainStage gain;
    gain.SetMeters(1);
    gain.Configure(1024, 2, kRate);
    Feed(gain, 0.9, 2);
    double holdLeft, holdRight;
    gain.GetPeakHold(&holdLeft, &holdRight, 1);
    const double decayPerBlock = 1024 * (1.0 / 440.0) * 0.002;
    EXPECT_NEAR(holdLeft, 0.9 - decayPerBlock, 1e-12);
    EXPECT_EQ(holdLeft, holdRight);
    Feed(gain, kSilence, 10);
    double afterLeft, afterRight;
    gain.GetPeakHold(&afterLeft, &afterRight, 1);
    EXPECT_LT(afterLeft, holdLeft);
    EXPECT_GT(afterLeft, LevelOf(gain) + 0.5) << "the hold falls much more slowly than the level";
}

// Once the meter is being read it restarts its block peaks every 600 frames. With a block size
// that divides 600 the frame count lands exactly on 600; the level must still fall after the
// music stops instead of freezing at its last peak.
TEST(GainMeterTest, LevelFallsAfterTheSignalStopsWhateverTheBlockSize) {
    for (std::uint32_t frames : {200u, 448u, 600u, 2048u}) {
        GainStage gain;
        gain.SetMeters(1);
        gain.Configure(frames, 2, kRate);
        Feed(gain, 0.8, 8, frames);
        EXPECT_GT(LevelOf(gain), 0.7) << frames;
        Feed(gain, kSilence, 400, frames);
        EXPECT_LT(LevelOf(gain), 0.01) << frames;
    }
}

}  // namespace
}  // namespace tavu
