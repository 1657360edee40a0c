// Loop wraps are continuous: at pitch 1.0 and equal rates the Main output is the file's 16-bit
// samples, and each wrap is the trigger set's linear 64-frame crossfade from the audio after the
// loop end into the loop start, whatever the block size; no step at a wrap exceeds the largest
// step elsewhere. Rendered offline on a thread marked as the audio thread.
#include <gtest/gtest.h>

#include <cmath>

#include "DeckLoopTestSupport.h"
#include "engine/GainStage.h"

namespace tavu::test {
namespace {

struct Case {
    int beats;
    bool backwards;
    std::uint32_t block;
};

// Renders with the loop set, then walks the output against a model of the stream: file frames in
// the reading direction, and at each loop end 64 frames of old x (1 - j/64) + new x j/64.
void CheckWraps(const Case& c) {
    SCOPED_TRACE(::testing::Message() << c.beats << " beats " << (c.backwards ? "backwards" : "forwards")
                                      << ", blocks of " << c.block);
    const AnalysedTrack& track = LoopTracks::Get().beats;
    LoopRig rig(c.block);
    rig.LoadTrack(track, 120.0);
    rig.SeekTo(c.backwards ? 36.0 : 3.0);
    rig.Press(rig.A(), deck::kPlay);
    if (c.backwards) {
        rig.Press(rig.A(), deck::kReverse);
        // The rate slews to -1.0; the wraps are checked at exactly -1.0.
        ASSERT_TRUE(rig.RenderUntil([&] { return rig.A().Chain().Rate().GetCurrentRate() == -Deck::kUnity; }, 44100 * 2));
    }
    rig.Render(c.block * 4);
    rig.Command(deck::kBeatLoop, c.beats);
    ASSERT_TRUE(rig.Armed());
    const std::int64_t in = rig.In(), out = rig.Out(), length = out - in;

    // Two wraps and a bit.
    const std::int64_t reading = rig.Position();
    std::vector<double> left;
    const std::int64_t frames = 2 * length + LoopRig::At(0.2);
    for (std::int64_t done = 0; done < frames; done += c.block) {
        rig.RenderBlock();
        const double* block = rig.Driver()->Block(1);
        for (std::uint32_t f = 0; f < c.block; ++f) left.push_back(block[f * 2]);
        if (!rig.A().IsIdle()) rig.Settle();
    }

    auto expected = [&](std::int64_t frame) { return GainStage::SoftClip(track.At(frame, 0)); };
    const int d = c.backwards ? -1 : 1;
    // Where the output stands in the file: near the reader, and its first 512 frames (a bass line
    // under drums never repeats that long) give it away.
    std::int64_t p = -1;
    for (std::int64_t offset = 0; offset < 30000 && p < 0; ++offset) {
        for (const std::int64_t candidate : {reading - offset, reading + offset}) {
            bool match = true;
            for (int k = 0; k < 512 && match; ++k) match = std::fabs(left[k] - expected(candidate + d * k)) < 1e-9;
            if (match) p = candidate;
        }
    }
    ASSERT_GE(p, 0) << "the output starts on the file's samples";

    int wraps = 0;
    double wrapStep = 0, otherStep = 0;
    const std::int64_t end = c.backwards ? in - 1 : out;         // the first frame past the loop
    const std::int64_t start = c.backwards ? out - 1 : in;       // the first frame of the loop
    for (std::size_t k = 0; k < left.size();) {
        if (p == end) {
            for (int j = 0; j < 64 && k < left.size(); ++j, ++k) {
                const double t = j / 64.0;
                const double model =
                    GainStage::SoftClip(track.At(end + d * j, 0) * (1 - t) + track.At(start + d * j, 0) * t);
                ASSERT_NEAR(left[k], model, 1e-9) << "wrap " << wraps << " frame " << j;
                if (k > 0) wrapStep = std::max(wrapStep, std::fabs(left[k] - left[k - 1]));
            }
            p = start + d * 64;
            ++wraps;
            continue;
        }
        ASSERT_NEAR(left[k], expected(p), 1e-9) << "output frame " << k << ", file frame " << p;
        if (k > 0) otherStep = std::max(otherStep, std::fabs(left[k] - left[k - 1]));
        p += d;
        ++k;
    }
    EXPECT_EQ(wraps, 2);
    EXPECT_LE(wrapStep, otherStep) << "no click at a wrap";
}

TEST(DeckLoopContinuity, EachWrapIsTheCrossfadeOfTheFilesSamples) {
    const Case cases[] = {
        {1, false, 96},  {3, false, 448}, {32, false, 2048}, {8, false, 96}, {16, false, 448},
        {1, true, 2048}, {5, true, 2048}, {16, true, 2048},
    };
    for (const Case& c : cases) CheckWraps(c);
}

}  // namespace
}  // namespace tavu::test
