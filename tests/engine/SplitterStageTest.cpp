#include "engine/Splitter.h"

#include <gtest/gtest.h>

#include "StageTestSupport.h"

namespace tavu {
namespace {

using test::BlockNumberStage;
using test::ReadBlocks;

constexpr std::uint32_t kFrames = 64;

class SplitterStageTest : public ::testing::Test {
protected:
    void SetUp() override {
        splitter_.SetInput(&source_);
        splitter_.Configure(kFrames, 2, 44100);
        tap_ = splitter_.GetOutput(1);
    }
    // The block number a reader got (channel 0 of the first frame), checking the block is uniform.
    static double BlockOf(const std::vector<double>& block, std::uint32_t channels) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            EXPECT_EQ(block[i], block[i % channels]) << "sample " << i;
        }
        return block[0];
    }

    BlockNumberStage source_;
    Splitter splitter_;
    SignalStage* tap_ = nullptr;
};

TEST_F(SplitterStageTest, OutputsAreTheSplitterAndItsTap) {
    EXPECT_EQ(splitter_.GetOutput(0), &splitter_);
    ASSERT_NE(tap_, nullptr);
    EXPECT_NE(tap_, static_cast<SignalStage*>(&splitter_));
    EXPECT_EQ(splitter_.GetOutput(2), nullptr);
}

// Main read first (the default routing): the tap hands out the block the splitter just read, and
// the chain above is read once per period.
TEST_F(SplitterStageTest, TapReturnsTheBlockTheSplitterReadThisPeriod) {
    for (int period = 1; period <= 4; ++period) {
        const std::vector<double> main = ReadBlocks(splitter_, kFrames, 2);
        const std::vector<double> cue = ReadBlocks(*tap_, kFrames, 2);
        EXPECT_EQ(cue, main);
        EXPECT_EQ(BlockOf(main, 2), period);
        EXPECT_EQ(source_.reads, period);
    }
}

// Monitor on lower channels: the tap is read first in each period and is one period late, but it
// never repeats a block, and after the first period the chain is still read once per period.
TEST_F(SplitterStageTest, TapReadFirstIsOnePeriodLateWithoutRepeats) {
    std::vector<double> cueBlocks, mainBlocks;
    for (int period = 1; period <= 5; ++period) {
        cueBlocks.push_back(BlockOf(ReadBlocks(*tap_, kFrames, 2), 2));
        mainBlocks.push_back(BlockOf(ReadBlocks(splitter_, kFrames, 2), 2));
    }
    EXPECT_EQ(cueBlocks, (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(mainBlocks, (std::vector<double>{2, 3, 4, 5, 6}));
}

// Main set to "No Connection": nothing reads the splitter, so the tap reads it itself and the
// chain keeps advancing instead of the tap repeating a stale block.
TEST_F(SplitterStageTest, TapPullsTheSplitterWhenNothingElseReadsIt) {
    ReadBlocks(splitter_, kFrames, 2);  // Main was connected for one period, then disconnected
    std::vector<double> cueBlocks;
    for (int period = 0; period < 4; ++period) cueBlocks.push_back(BlockOf(ReadBlocks(*tap_, kFrames, 2), 2));
    EXPECT_EQ(cueBlocks, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(source_.reads, 4);
}

TEST_F(SplitterStageTest, TapConvertsBetweenMonoAndStereo) {
    ReadBlocks(splitter_, kFrames, 2);  // block 1: left 1.0, right 1.5
    const std::vector<double> mono = ReadBlocks(*tap_, kFrames, 1);
    for (double v : mono) ASSERT_EQ(v, 1.25);

    ReadBlocks(splitter_, kFrames, 1);  // block 2, mono: 2.0
    const std::vector<double> stereo = ReadBlocks(*tap_, kFrames, 2);
    for (double v : stereo) ASSERT_EQ(v, 2.0);
}

TEST_F(SplitterStageTest, ConfiguringTheTapConfiguresTheChainAndForgetsTheOldBlock) {
    test::ConstantStage constant(0.25);
    splitter_.SetInput(&constant);
    tap_->Configure(kFrames, 1, 44100);
    EXPECT_EQ(constant.configures, 1);
    ReadBlocks(splitter_, kFrames, 2);
    splitter_.Configure(kFrames, 2, 44100);  // a device restart
    ReadBlocks(*tap_, kFrames, 2);
    EXPECT_EQ(constant.reads, 2) << "after a restart the tap reads a fresh block";
}

}  // namespace
}  // namespace tavu
