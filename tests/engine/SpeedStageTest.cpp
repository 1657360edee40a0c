// The speed stage over a real decoder: fast search jumps, slow-motion grains with their de-click
// line, standstill, and the jog's step sizes.
#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "engine/SpeedStage.h"
#include "sources/MultiFormatSource.h"
#include "support/TempDir.h"

namespace tavu::test {
namespace {

struct SpeedFixture {
    SpeedFixture(const TestTrack& t, std::uint32_t frames) : track(t), block(frames) {
        source.Configure(frames, 2, 44100);
        EXPECT_EQ(source.Open(track.path.c_str(), 1), 1);
        stage.SetInput(&source);
        stage.Configure(frames, 2, 44100);
    }
    double Sample(std::int64_t frame, int c) const {
        return frame < 0 || frame >= track.frames ? kSilence : track.At(frame, c) / 32768.0;
    }
    std::vector<double> Read(int blocks) {
        std::vector<double> out(std::size_t{block} * 2 * blocks);
        ScopedAudioThread audio;
        for (int b = 0; b < blocks; ++b) stage.ReadDouble(out.data() + std::size_t(b) * block * 2, block, 2);
        return out;
    }
    TestTrack track;
    std::uint32_t block;
    MultiFormatSource source;
    SpeedStage stage;
};

TEST(SpeedStageTest, SearchAtSpeed8JumpsSixPointFourSecondsAfterEveryTenthBlock) {
    TempDir dir;
    SpeedFixture f(WriteCodedTrack(dir.File("coded.wav"), 1000000), 512);
    f.stage.SetSpeed(8 * SpeedStage::kUnity);
    const auto out = f.Read(25);
    const std::int64_t jump = 282240;  // 8 x 0.8 s at 44.1 kHz
    for (int b = 0; b < 25; ++b) {
        const std::int64_t start = std::int64_t(b) * 512 + (b / 10) * jump;
        for (int j = 0; j < 512; ++j) {
            for (int c = 0; c < 2; ++c) ASSERT_EQ(out[(std::size_t(b) * 512 + j) * 2 + c], f.Sample(start + j, c)) << b << " " << j;
        }
    }
}

// At half speed every grain of 3000 frames starts 1500 frames after the one before, so each stretch
// is heard twice; its first 25 samples run straight from the previous output into sample 25.
TEST(SpeedStageTest, HalfSpeedGrainsStart1500FramesApartWithAStraightJoin) {
    TempDir dir;
    SpeedFixture f(WriteSineTrack(dir.File("sine.wav"), 100000, 440.0, 0.7), 448);
    f.stage.SetPosition(20000);
    f.stage.SetSpeed(SpeedStage::kUnity / 2);
    const int grains = 5;
    const auto out = f.Read(grains * 3000 / 448 + 1);
    for (int g = 0; g < grains; ++g) {
        const std::int64_t start = 20000 - 1500 + 1500 * std::int64_t(g);
        const std::size_t base = std::size_t(g) * 3000;
        for (int j = 25; j < 3000; ++j) {
            for (int c = 0; c < 2; ++c) ASSERT_EQ(out[(base + j) * 2 + c], f.Sample(start + j, c)) << g << " " << j;
        }
        const double last = g == 0 ? kSilence : out[(base - 1) * 2];
        const double target = out[(base + 25) * 2];
        for (int j = 0; j < 25; ++j) {
            ASSERT_NEAR(out[(base + j) * 2], last - (j + 1) * (last - target) * 0.04, 1e-12) << g << " " << j;
        }
    }
}

TEST(SpeedStageTest, SpeedZeroRepeatsTheCurrentGrain) {
    TempDir dir;
    SpeedFixture f(WriteCodedTrack(dir.File("coded.wav"), 100000), 500);
    f.stage.SetPosition(30000);
    f.stage.SetSpeed(0);
    const auto out = f.Read(12);
    for (std::size_t i = 50 * 2; i < 3000 * 2; ++i) {
        ASSERT_EQ(out[i], out[i + 3000 * 2]) << i;
        ASSERT_NE(out[i], kSilence);
    }
    EXPECT_EQ(out[100 * 2], f.Sample(27000 + 100, 0));
}

// Jog moves by averaged step interval at 44.1 kHz. An average of 200 ms (slow turning, and every
// step after a pause) moves nothing; its log10(0) would otherwise make the move not a number.
TEST(SpeedStageTest, JogStepsMoveFurtherWhenTheWheelSpinsFaster) {
    struct Case { int average; bool forward; std::int64_t move; };
    const Case cases[] = {{0, true, 1984}, {0, false, -1984}, {40, true, 617}, {50, true, 264},
                          {190, true, 0}, {195, true, 0}, {200, true, 0}};
    for (const Case& c : cases) EXPECT_EQ(SpeedStage::JogMove(c.average, c.forward, 44100), c.move) << c.average;

    TempDir dir;
    SpeedFixture f(WriteCodedTrack(dir.File("coded.wav"), 100000), 448);
    f.stage.SetPosition(50000);
    EXPECT_EQ(f.stage.JogStep(true, 10000), 0);  // after a pause: all history entries 200
    EXPECT_EQ(f.stage.JogStep(true, 10300), 0);
    EXPECT_EQ(f.stage.GetPosition(), 50000);
    std::int64_t ms = 10300;
    std::int64_t moved = 0;
    for (int i = 0; i < 20; ++i) moved += f.stage.JogStep(true, ms += 5);  // a fast spin
    EXPECT_GT(moved, 5000);
    EXPECT_EQ(f.stage.GetPosition(), 50000 + moved);
}

}  // namespace
}  // namespace tavu::test
