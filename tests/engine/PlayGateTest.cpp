// The play gate over a real decoder: fades on start and stop, and seeks while playing crossfaded
// across the block.
#include <gtest/gtest.h>

#include <thread>

#include "ChainTestSupport.h"
#include "engine/PlayGate.h"
#include "sources/MultiFormatSource.h"
#include "support/TempDir.h"

namespace tavu::test {
namespace {

// Opens the track in a decoder set to the block size, stereo and 44.1 kHz, then puts the play gate
// over it with the same settings. Read pulls one block through the gate.
struct GateFixture {
    GateFixture(const TestTrack& t, std::uint32_t frames) : track(t), block(frames) {
        source.Configure(frames, 2, 44100);
        EXPECT_EQ(source.Open(track.path.c_str(), 1), 1);
        gate.SetInput(&source);
        gate.Configure(frames, 2, 44100);
    }
    // The decoder returns 16-bit samples as doubles scaled by 1/32768, so this is the exact value
    // to expect.
    double Sample(std::int64_t frame, int c) const { return track.At(frame, c) / 32768.0; }
    std::vector<double> Read() {
        std::vector<double> out(std::size_t{block} * 2);
        // The buffer is allocated before the thread is marked as the audio thread, because
        // allocating while marked aborts the test program.
        ScopedAudioThread audio;
        gate.ReadDouble(out.data(), block, 2);
        return out;
    }
    TestTrack track;
    std::uint32_t block;
    MultiFormatSource source;
    PlayGate gate;
};

// Blocks of 448 fade over 64 frames; a block shorter than 64 frames fades over the whole block.
TEST(PlayGateTest, StartFadesInAndStopFadesOutThenLeavesSilence) {
    TempDir dir;
    const TestTrack track = WriteCodedTrack(dir.File("coded.wav"), 20000);
    for (std::uint32_t frames : {448u, 60u}) {
        GateFixture f(track, frames);
        for (double v : f.Read()) ASSERT_EQ(v, kSilence);  // stopped: silence, nothing read
        // Position 0 shows that the stopped gate never read its input.
        EXPECT_EQ(f.source.GetPosition(), 0);

        f.gate.StartHook();
        // With 448-frame blocks the fade lasts 64 frames, so frame 32 has gain 0.5. With 60-frame
        // blocks it spans all 60 frames.
        const std::uint32_t fade = std::min(frames, 64u);
        auto in = f.Read();
        for (std::uint32_t j = 0; j < frames; ++j) {
            const double g = j < fade ? double(j) / fade : 1.0;
            for (int c = 0; c < 2; ++c) ASSERT_DOUBLE_EQ(in[2 * j + c], f.Sample(j, c) * g) << frames << " " << j;
        }
        EXPECT_TRUE(f.gate.IsPlaying());

        // StopHook blocks until the fade-out has been read, so it runs on its own thread. The loop
        // then waits for the stop request before reading that block.
        std::thread stopper([&] { f.gate.StopHook(); });  // waits for the fade-out
        while (f.gate.IsRequestedPlaying()) std::this_thread::yield();
        auto out = f.Read();
        stopper.join();
        for (std::uint32_t j = 0; j < frames; ++j) {
            for (int c = 0; c < 2; ++c) {
                // The fade-out continues the stream at frame `frames` with gain 1 − j/fade, and is
                // silent afterwards.
                const double expected = j < fade ? f.Sample(frames + j, c) * (1.0 - double(j) / fade) : kSilence;
                ASSERT_DOUBLE_EQ(out[2 * j + c], expected) << frames << " " << j;
            }
        }
        EXPECT_FALSE(f.gate.IsPlaying());
        for (double v : f.Read()) ASSERT_EQ(v, kSilence);
    }
}

TEST(PlayGateTest, ASeekWhilePlayingIsALinearCrossfadeWithoutADiscontinuity) {
    TempDir dir;
    GateFixture f(WriteSineTrack(dir.File("sine.wav"), 100000, 300.0, 0.8), 448);
    f.gate.StartHook();
    (void)f.Read();
    const auto before = f.Read();
    f.gate.SetPosition(60000);
    EXPECT_EQ(f.gate.GetPosition(), 60000);
    const auto block = f.Read();
    const auto after = f.Read();
    for (std::uint32_t j = 0; j < 448; ++j) {
        const double t = double(j) / 448;
        for (int c = 0; c < 2; ++c) {
            // Two blocks were read, so the old stream fades out from frame 896 while frame 60000
            // fades in over the whole block.
            const double expected = f.Sample(896 + j, c) * (1 - t) + f.Sample(60000 + j, c) * t;
            ASSERT_NEAR(block[2 * j + c], expected, 1e-12) << j;
        }
    }
    EXPECT_EQ(after[0], f.Sample(60448, 0));
    // The joins with the blocks before and after are as smooth as the sine itself.
    const double steepest = 2 * 3.14159265 * 300.0 / 44100 * 0.8 + 1.6 / 448;
    EXPECT_LT(std::fabs(block[0] - before[2 * 447]), steepest);
    EXPECT_LT(std::fabs(after[0] - block[2 * 447]), steepest);
    for (std::uint32_t j = 1; j < 448; ++j) ASSERT_LT(std::fabs(block[2 * j] - block[2 * j - 2]), steepest) << j;
}

}  // namespace
}  // namespace tavu::test
