// CD tracks as audio sources, on images the tests write: forward and reverse reads equal the
// image's samples, seeks land on the frame, the end gives silence, and bad paths are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "CdTestImage.h"
#include "sources/CdAudioSource.h"
#include "sources/MultiFormatSource.h"
#include "support/TempDir.h"

namespace tavu {
namespace {

constexpr int kSectorFrames = 588;

class CdAudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A data track first (mixed mode), then two audio tracks.
        image = cd::test::MakeTestImage(dir.path().string(), "mixed", {{false, 160}, {true, 120}, {true, 90}});
        source.Configure(4096, 2, 44100);
    }
    std::string Track(int n) const { return image.cue + "/" + std::to_string(n) + ".cda"; }
    // The image's frames of track 2 from a frame on, interleaved stereo.
    std::vector<std::int16_t> Expected(int track, std::int64_t frame, std::size_t frames) const {
        const auto all = image.Samples(image.trackStarts[track - 1], 120);
        return {all.begin() + frame * 2, all.begin() + (frame + static_cast<std::int64_t>(frames)) * 2};
    }

    tavu::test::TempDir dir;
    cd::test::TestImage image;
    CdAudioSource source;
};

TEST_F(CdAudioSourceTest, RipsATrackForwardsAndBackwards) {
    ASSERT_EQ(source.Open(Track(2).c_str(), 0), 1) << source.GetOpenError();
    const std::int64_t length = source.GetLength();
    ASSERT_EQ(length, 120 * kSectorFrames);
    EXPECT_EQ(source.GetSampleRate(), 44100);
    std::vector<std::int16_t> forward(static_cast<std::size_t>(length) * 2);
    for (std::int64_t at = 0; at < length; at += 3000) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(3000, length - at));
        source.ReadShort(forward.data() + at * 2, n, 2);
    }
    EXPECT_EQ(forward, Expected(2, 0, static_cast<std::size_t>(length)));

    // Backwards from the end: each block holds the audio before the position, last frame first.
    source.SetPosition(length);
    source.ToggleReverse();
    std::vector<std::int16_t> backward;
    std::vector<std::int16_t> block(3000 * 2);
    for (std::int64_t left = length; left > 0; left -= 3000) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(3000, left));
        source.ReadShort(block.data(), n, 2);
        backward.insert(backward.end(), block.begin(), block.begin() + n * 2);
    }
    std::vector<std::int16_t> reversed(forward.size());
    for (std::size_t f = 0; f < forward.size() / 2; ++f) {
        reversed[f * 2] = forward[forward.size() - 2 - f * 2];
        reversed[f * 2 + 1] = forward[forward.size() - 1 - f * 2];
    }
    EXPECT_EQ(backward, reversed);
}

TEST_F(CdAudioSourceTest, SeeksLandOnTheFrameInBothDirections) {
    ASSERT_EQ(source.Open(Track(2).c_str(), 0), 1);
    std::vector<std::int16_t> got(500 * 2);
    // Frame 1000 lies in the track's second sector, 412 frames in.
    source.SetPosition(1000);
    source.ReadShort(got.data(), 500, 2);
    EXPECT_EQ(got, Expected(2, 1000, 500));

    // Turning round at 20000 gives the frames before it, backwards.
    source.SetPosition(20000);
    source.ToggleReverse();
    source.ReadShort(got.data(), 500, 2);
    auto before = Expected(2, 19500, 500);
    for (std::size_t f = 0; f < 500; ++f) {
        EXPECT_EQ(got[f * 2], before[(499 - f) * 2]) << f;
        EXPECT_EQ(got[f * 2 + 1], before[(499 - f) * 2 + 1]) << f;
    }
    EXPECT_EQ(source.GetPosition(), 19500);

    // Doubles are the same samples over 32768.
    source.ToggleReverse();
    std::vector<double> doubles(700 * 2);
    source.SetPosition(5000);
    source.ReadDouble(doubles.data(), 700, 2);
    const auto expected = Expected(2, 5000, 700);
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_DOUBLE_EQ(doubles[i], expected[i] / 32768.0) << i;
}

TEST_F(CdAudioSourceTest, ReadsPastTheEndAreSilentAndStayInTheTrack) {
    ASSERT_EQ(source.Open(Track(2).c_str(), 0), 1);
    const std::int64_t length = source.GetLength();
    source.SetPosition(length - 100);
    std::vector<std::int16_t> got(400 * 2);
    source.ReadShort(got.data(), 400, 2);
    const auto tail = Expected(2, length - 100, 100);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), got.begin()));
    // After the end: silence, not the next track's audio.
    const auto next = image.Samples(image.trackStarts[2], 1);
    for (std::size_t i = 200; i < got.size(); ++i) EXPECT_LE(std::abs(got[i]), 1) << i;
    EXPECT_NE(got[200], next[0]);
}

TEST_F(CdAudioSourceTest, RefusesPathsThatNameNoAudioTrack) {
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {Track(1), "data track"},
        {Track(4), "no track 4"},
        {Track(0), "no track 0"},
        {image.cue + "/x.cda", "no track 0"},
        {dir.File("missing.cue") + "/1.cda", "missing.cue"},
        {"3.cda", "names its drive"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(source.Open(c.path.c_str(), 0), 0) << c.path;
        EXPECT_NE(std::string(source.GetOpenError()).find(c.reason), std::string::npos)
            << c.path << ": " << source.GetOpenError();
        EXPECT_EQ(source.GetLength(), 0);
    }
    // 258 modulo 256 is track 2.
    EXPECT_EQ(source.Open((image.cue + "/258.cda").c_str(), 0), 1) << source.GetOpenError();
}

TEST_F(CdAudioSourceTest, AnUnreadableSectorGivesSilenceAndTheNextReadTriesAgain) {
    ASSERT_EQ(source.Open(Track(3).c_str(), 0), 1);
    std::vector<std::int16_t> got(1000 * 2);
    // The image loses its last track's data, as a disc pulled from the drive would.
    std::filesystem::resize_file(image.bin, static_cast<std::uintmax_t>(image.trackStarts[2]) * 2352);
    source.SetPosition(0);
    source.ReadShort(got.data(), 1000, 2);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_LE(std::abs(got[i]), 1) << i;
    // Data back: the next read delivers the audio.
    cd::test::MakeTestImage(dir.path().string(), "mixed", {{false, 160}, {true, 120}, {true, 90}});
    source.ReadShort(got.data(), 1000, 2);
    const auto all = image.Samples(image.trackStarts[2], 90);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + 1000 * 2));
}

TEST_F(CdAudioSourceTest, MultiFormatSourcePlaysADiscTrack) {
    MultiFormatSource multi;
    multi.Configure(4096, 2, 44100);
    ASSERT_EQ(multi.Open(Track(2).c_str(), 0), 1) << multi.GetOpenError();
    EXPECT_EQ(multi.GetLength(), 120 * kSectorFrames);
    std::vector<std::int16_t> got(2000 * 2);
    multi.SetPosition(0);
    multi.ReadShort(got.data(), 2000, 2);
    EXPECT_EQ(got, Expected(2, 0, 2000));
}

}  // namespace
}  // namespace tavu
