// Trigger jumps over a real decoder: a loop end gives continuous audio with a 64-frame crossfade,
// and every jump and fade stays inside the block, however the trigger, the loop and the block lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "ChainTestSupport.h"
#include "engine/TriggerSet.h"
#include "sources/MultiFormatSource.h"
#include "support/TempDir.h"

namespace tavu::test {
namespace {

// A loop: trigger 0 at loopEnd jumps to loopStart. The callback only touches atomics and the
// trigger set's position request, as the deck's does on the audio thread.
struct Loop {
    TriggerSet* set = nullptr;
    std::int64_t start = 0;
    std::atomic<int> fired{0};
    static int Callback(void* context, int index) {
        auto* loop = static_cast<Loop*>(context);
        ++loop->fired;
        loop->set->SetPosition(loop->start);
        return 1;
    }
};

struct TriggerFixture {
    TriggerFixture(const TestTrack& t, std::uint32_t frames) : track(t), block(frames) {
        source.Configure(frames, 2, 44100);
        EXPECT_EQ(source.Open(track.path.c_str(), 1), 1);
        set.SetInput(&source);
        set.Configure(frames, 2, 44100);
        loop.set = &set;
        set.SetCallback(&Loop::Callback, &loop);
    }
    double Sample(std::int64_t frame, int c) const {
        return frame < 0 || frame >= track.frames ? kSilence : track.At(frame, c) / 32768.0;
    }
    TestTrack track;
    std::uint32_t block;
    MultiFormatSource source;
    TriggerSet set;
    Loop loop;
};

// What the set must deliver: the stream up to the loop end, then per jump a linear crossfade of
// 64 frames from the old stream into the loop start (finished in the next block when the block
// ends first), then on from there.
std::vector<double> ExpectedLoop(const TriggerFixture& f, std::int64_t position, std::int64_t start,
                                 std::int64_t end, int blocks) {
    std::vector<double> out;
    std::int64_t carryOld = 0, carryDone = 0;
    auto fadeFrames = [&](std::int64_t from, std::int64_t to, std::int64_t done, std::int64_t n) {
        for (std::int64_t j = 0; j < n; ++j) {
            const double t = double(done + j) / 64.0;
            for (int c = 0; c < 2; ++c) out.push_back(f.Sample(from + j, c) * (1 - t) + f.Sample(to + j, c) * t);
        }
    };
    for (int b = 0; b < blocks; ++b) {
        std::int64_t remaining = f.block;
        int jumps = 0;
        if (carryDone > 0) {
            const std::int64_t n = std::min<std::int64_t>(64 - carryDone, remaining);
            fadeFrames(carryOld, position, carryDone, n);
            carryOld += n;
            position += n;
            remaining -= n;
            carryDone = carryDone + n < 64 ? carryDone + n : 0;
        }
        while (remaining > 0) {
            if (jumps >= TriggerSet::kMaxJumpsPerBlock || position + remaining <= end) {
                for (std::int64_t i = 0; i < remaining; ++i, ++position)
                    for (int c = 0; c < 2; ++c) out.push_back(f.Sample(position, c));
                break;
            }
            const std::int64_t k = std::clamp<std::int64_t>(end - position, 0, remaining);
            for (std::int64_t i = 0; i < k; ++i, ++position)
                for (int c = 0; c < 2; ++c) out.push_back(f.Sample(position, c));
            remaining -= k;
            const std::int64_t fade = std::min<std::int64_t>(64, remaining);
            fadeFrames(position, start, 0, fade);
            if (fade < 64) {
                carryOld = position + fade;
                carryDone = fade;
            }
            position = start + fade;
            remaining -= fade;
            ++jumps;
        }
    }
    return out;
}

TEST(TriggerSetTest, ALoopEndGivesContinuousAudioWithA64FrameCrossfade) {
    TempDir dir;
    TriggerFixture f(WriteSineTrack(dir.File("sine.wav"), 150000, 220.0, 0.8), 512);
    f.loop.start = 50000;
    f.set.SetTrigger(0, {.position = 100000});
    f.set.SetPosition(100000 - 5 * 512 - 100);
    const int blocks = 12;
    std::vector<double> out(std::size_t{512} * 2 * blocks);
    {
        ScopedAudioThread audio;
        for (int b = 0; b < blocks; ++b) f.set.ReadDouble(out.data() + std::size_t(b) * 1024, 512, 2);
    }
    const auto expected = ExpectedLoop(f, 100000 - 5 * 512 - 100, 50000, 100000, blocks);
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-12) << i;
    EXPECT_EQ(f.loop.fired.load(), 1);
    // No click: no step between neighbouring samples exceeds the sine's own steepest one (220 Hz
    // at 0.8: 0.025 per frame) plus what a 64-frame fade between two phases adds (at most
    // 1.6 / 64 = 0.025); a plain jump would step by up to 1.6.
    double largest = 0;
    for (std::size_t i = 2; i < out.size(); i += 2) largest = std::max(largest, std::fabs(out[i] - out[i - 2]));
    EXPECT_LT(largest, 0.05);
}

// Triggers already behind the block, jumps in the block's last frames (their crossfade finishes in
// the next block), blocks of 55-63 frames and loops shorter than a block: the output is the
// model's exactly, and nothing is written past the block (the guard samples after it stay
// untouched).
TEST(TriggerSetTest, JumpsNearTheBlockEndFinishTheirFadeInTheNextBlock) {
    struct Case {
        const char* what;
        std::uint32_t block;
        std::int64_t position;
        std::int64_t start;
        std::int64_t end;
    };
    const Case cases[] = {
        {"trigger behind the block", 448, 20500, 10000, 20000},
        {"jump 10 frames before the block end", 448, 20000 - 438, 10000, 20000},
        {"jump at the block's last frame", 448, 20000 - 447, 10000, 20000},
        {"trigger exactly at the block end", 448, 20000 - 448, 10000, 20000},
        {"block of 55 frames", 55, 20000 - 30, 10000, 20000},
        {"block of 63 frames", 63, 20000 - 5, 10000, 20000},
        {"loop shorter than a block", 448, 19900, 19800, 20000},
        {"loop shorter than the fade", 448, 19990, 19970, 20000},
        {"loop of one frame", 448, 19999, 19999, 20000},
    };
    TempDir dir;
    const TestTrack track = WriteCodedTrack(dir.File("coded.wav"), 40000);
    for (const Case& c : cases) {
        TriggerFixture f(track, c.block);
        f.loop.start = c.start;
        f.set.SetTrigger(0, {.position = c.end});
        f.set.SetPosition(c.position);
        const int blocks = 6;
        const std::size_t blockSamples = std::size_t{c.block} * 2;
        const double guard = 12345.0;
        std::vector<double> out(blockSamples * blocks + 256, guard);
        std::vector<double> scratch(blockSamples + 256, guard);
        {
            ScopedAudioThread audio;
            for (int b = 0; b < blocks; ++b) {
                f.set.ReadDouble(scratch.data(), c.block, 2);
                for (std::size_t g = blockSamples; g < scratch.size(); ++g) ASSERT_EQ(scratch[g], guard) << c.what;
                std::copy_n(scratch.data(), blockSamples, out.data() + b * blockSamples);
            }
        }
        const auto expected = ExpectedLoop(f, c.position, c.start, c.end, blocks);
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-12) << c.what << " sample " << i;
        EXPECT_GE(f.loop.fired.load(), 1) << c.what;
    }
}

TEST(TriggerSetTest, OneShotTriggersRearmWhenTheirPositionIsAheadAgain) {
    TempDir dir;
    TriggerFixture f(WriteCodedTrack(dir.File("coded.wav"), 40000), 448);
    static std::atomic<int> fired{0};
    fired = 0;
    f.set.SetCallback([](void*, int) { ++fired; return 0; }, nullptr);
    f.set.SetTrigger(5, {.position = 1000, .oneShot = true, .rearm = true});
    std::vector<double> block(448 * 2);
    for (int b = 0; b < 6; ++b) f.set.ReadDouble(block.data(), 448, 2);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_FALSE(f.set.IsArmed(5));
    f.set.SetPosition(0);
    f.set.ReadDouble(block.data(), 448, 2);  // 1000 lies ahead of this block: armed again
    EXPECT_TRUE(f.set.IsArmed(5));
    f.set.ReadDouble(block.data(), 448, 2);
    f.set.ReadDouble(block.data(), 448, 2);
    EXPECT_EQ(fired.load(), 2);

    // Direction modes: a forward-only trigger ignores a backward pass.
    f.set.SetTrigger(6, {.position = 30000, .mode = TriggerSet::kForwardOnly});
    f.set.SetPosition(31000);
    f.set.ToggleReverse();
    for (int b = 0; b < 5; ++b) f.set.ReadDouble(block.data(), 448, 2);
    EXPECT_EQ(fired.load(), 2);
}

}  // namespace
}  // namespace tavu::test
