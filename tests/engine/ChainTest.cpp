// The whole deck chain on a real track through the read-ahead ring: transparency at normal speed,
// device-rate changes, the filter effect's controls and response curve.
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "engine/DeckChain.h"
#include "support/TempDir.h"

namespace tavu::test {
namespace {

constexpr std::uint32_t kBlock = 448;

class ChainTest : public ::testing::Test {
protected:
    void SetUp() override { track = WriteCodedTrack(dir.File("coded.wav"), 300000); }

    std::vector<double> ReadWhenBuffered(std::int64_t sourceFrame) {
        EXPECT_TRUE(WaitForRange(chain.Source(), sourceFrame, kBlock + 64));
        std::vector<double> out(kBlock * 2);
        ScopedAudioThread audio;
        chain.Output().ReadDouble(out.data(), kBlock, 2);
        return out;
    }

    TempDir dir;
    TestTrack track;
    DeckChain chain;
};

TEST_F(ChainTest, AtNormalSpeedTheChainPassesTheTrackUnchangedAfterTheFadeIn) {
    chain.Configure(kBlock, 2, 44100);
    ASSERT_EQ(chain.Open(track.path.c_str()), 1);
    chain.Prime();
    chain.Start();
    for (int b = 0; b < 100; ++b) {
        const std::int64_t start = std::int64_t(b) * kBlock;
        const auto out = ReadWhenBuffered(start);
        for (std::uint32_t j = b == 0 ? 64 : 0; j < kBlock; ++j) {
            for (int c = 0; c < 2; ++c) ASSERT_NEAR(out[2 * j + c], track.DoubleAt(start + j, c), 1e-12) << b << " " << j;
        }
    }
    EXPECT_EQ(chain.GetPosition(), 100 * std::int64_t(kBlock));
}

// Before the device is known nothing divides by its rate; a track without a rate is refused.
TEST_F(ChainTest, AnUnknownDeviceRateGivesNoInfiniteTimesAndARateOfZeroIsRefused) {
    EXPECT_EQ(chain.MsPerFrame(), 0.0);
    EXPECT_FALSE(chain.Converter().SetInputRate(0));
    EXPECT_TRUE(chain.Converter().SetInputRate(44100));
    EXPECT_EQ(chain.Ratio(), 1.0);
    EXPECT_EQ(chain.Converter().Converts(), false);
    EXPECT_EQ(chain.Open(dir.File("missing.wav").c_str()), 0);
}

// A device restart at 48 kHz: the ratio and msPerFrame follow, the track stays at the same source
// frame, trigger positions are rescaled and the cue caches are kept.
TEST_F(ChainTest, ADeviceRateChangeRescalesPositionsAndKeepsTheCaches) {
    EXPECT_EQ(chain.Configure(kBlock, 2, 44100), 1.0);
    ASSERT_EQ(chain.Open(track.path.c_str()), 1);
    EXPECT_DOUBLE_EQ(chain.MsPerFrame(), 1000.0 / 44100);
    chain.SetPosition(88200);
    chain.Triggers().SetTrigger(0, {.position = 132300});
    chain.Source().FillFromDecoder(0, 88200, chain.Ratio());

    const double factor = chain.Configure(kBlock, 2, 48000);
    EXPECT_DOUBLE_EQ(factor, 48000.0 / 44100.0);
    EXPECT_DOUBLE_EQ(chain.Ratio(), 48000.0 / 44100.0);
    EXPECT_DOUBLE_EQ(chain.MsPerFrame(), 1000.0 / 48000);
    EXPECT_EQ(chain.Triggers().GetTrigger(0).position, 144000);
    EXPECT_EQ(chain.Source().IsEmpty(0), 0);
    EXPECT_EQ(chain.Source().CachePosition(0, chain.Ratio()), 96000);
    EXPECT_NEAR(double(chain.GetPosition()), 96000.0, 1.0);
    EXPECT_TRUE(chain.Converter().Converts());
}

TEST_F(ChainTest, FilterControlsStepGlideAndDrawTheirCurveWithinTheBuffer) {
    chain.Configure(kBlock, 2, 44100);
    DeckFilterEffect& filter = chain.Filter();
    EXPECT_EQ(filter.Stage().GetParallel(), 0);  // transparent until a sweep arrives
    filter.SetSweep(0.5f);
    EXPECT_EQ(filter.Stage().GetGain(), DeckFilterEffect::kSweepGain);
    EXPECT_EQ(filter.Stage().GetParallel(), 1);
    filter.SetSweep(-0.2f);
    EXPECT_EQ(filter.Stage().GetParallel(), 0);

    struct Step { std::int32_t from; bool up; std::int32_t to; };
    const Step steps[] = {{40, true, 42}, {120, false, 115}, {900, true, 1050}, {6000, true, 7000},
                          {19000, true, 20000}, {20, false, 20}};
    for (const Step& s : steps) {
        filter.SetFrequency(s.from);
        filter.StepFrequency(s.up);
        EXPECT_EQ(filter.GetFrequency(), s.to) << s.from;
    }

    filter.SetFrequency(1000);
    filter.SetSweep(0.0f);
    ASSERT_TRUE(filter.GlideToPreset(0));  // to 100 Hz, sweep 1.0
    unsigned changes = 0;
    for (int tick = 0; tick < 200 && filter.IsGliding(); ++tick) changes |= filter.Tick();
    EXPECT_FALSE(filter.IsGliding());
    EXPECT_EQ(filter.GetFrequency(), 100);
    EXPECT_EQ(filter.GetSweep(), 1.0f);
    EXPECT_EQ(changes, unsigned(DeckFilterEffect::kFrequencyChanged | DeckFilterEffect::kSweepChanged));

    // The curve fills at most `count` words; the word after the buffer is never written.
    std::vector<std::uint32_t> buffer(41, 0xDEADBEEF);
    const std::uint32_t entries = filter.FillResponse(buffer.data(), 40, 10);
    EXPECT_EQ(buffer[0], 40u);
    EXPECT_EQ(entries, 39u);
    EXPECT_EQ(buffer[40], 0xDEADBEEF);
    EXPECT_EQ(buffer[1] >> 16, 20u);
}

}  // namespace
}  // namespace tavu::test
