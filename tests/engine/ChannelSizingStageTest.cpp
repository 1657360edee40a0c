// Stages read by two outputs are configured once per output, with that output's channel count.
// A mono Monitor configured after a stereo Main must leave every stage able to serve stereo.
#include <gtest/gtest.h>

#include "StageTestSupport.h"
#include "engine/EqStage.h"
#include "engine/MixBus.h"
#include "engine/Splitter.h"

namespace tavu {
namespace {

using test::ConstantStage;
using test::NoiseStage;
using test::ReadBlocks;

constexpr std::uint32_t kFrames = 448;
constexpr std::uint32_t kRate = 44100;

TEST(ChannelSizingStageTest, SplitterServesStereoAfterAMonoConfigure) {
    NoiseStage noise(0.5);
    Splitter splitter;
    splitter.SetInput(&noise);
    splitter.Configure(kFrames, 2, kRate);
    splitter.GetOutput(1)->Configure(kFrames, 1, kRate);
    const std::vector<double> main = ReadBlocks(splitter, kFrames, 2);
    const std::vector<double> cue = ReadBlocks(*splitter.GetOutput(1), kFrames, 2);
    EXPECT_EQ(cue, main);
}

TEST(ChannelSizingStageTest, MixBusSumsStereoAfterAMonoConfigure) {
    ConstantStage a(0.25), b(0.5);
    MixBus bus;
    bus.SetBusInput(0, &a);
    bus.SetBusInput(1, &b);
    bus.Configure(kFrames, 2, kRate);
    bus.Configure(kFrames, 1, kRate);
    for (double v : ReadBlocks(bus, kFrames, 2)) ASSERT_EQ(v, 0.75);
}

TEST(ChannelSizingStageTest, ParallelEqualiserFiltersStereoAfterAMonoConfigure) {
    auto run = [](bool monoAfterwards) {
        NoiseStage noise(0.5);
        EqStage eq(EqShape::kSweepFilter);
        eq.SetInput(&noise);
        eq.Configure(kFrames, 2, kRate);
        if (monoAfterwards) eq.Configure(kFrames, 1, kRate);
        eq.SetGain(-360);
        eq.SetSweep(0.2f);
        eq.SetParallel(1);
        return ReadBlocks(eq, kFrames, 2, 3);
    };
    EXPECT_EQ(run(true), run(false));
}

}  // namespace
}  // namespace tavu
