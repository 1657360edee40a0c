// The peak data: 50 bytes a second, levels and signs as the library stores them.
#include <gtest/gtest.h>

#include "AnalysisTestSupport.h"

namespace tavu::test {
namespace {

TEST(PeakFileTest, SixtySecondsGive3000Bytes) {
    TempDir dir;
    BeatTrackSpec spec;
    spec.seconds = 60;
    const std::string track = dir.File("track.wav");
    ASSERT_TRUE(WriteBeatTrack(track, spec));
    TempoAnalyzer analyzer;
    EXPECT_EQ(Analyze(analyzer, track, dir).peakBytes.size(), 3000u);
}

TEST(PeakFileTest, AFullScaleSquareGives42Or214ByTheSignOfTheWindowsSecondSample) {
    // At 11025 Hz the analysis reads the file's own samples, so the windows are known: window w
    // starts where the fraction counter wrapped, about w x 220.5 samples in.
    TempDir dir;
    constexpr int kHalfPeriod = 1000;
    constexpr int kSamples = 11025 * 20;
    std::vector<std::int16_t> square(kSamples);
    for (int i = 0; i < kSamples; ++i) square[std::size_t(i)] = (i / kHalfPeriod) % 2 == 0 ? 32767 : -32767;
    const std::string track = dir.File("square.wav");
    ASSERT_TRUE(WriteWav16(track, 11025, 1, square));
    TempoAnalyzer analyzer;
    const std::string peaks = Analyze(analyzer, track, dir).peakBytes;
    ASSERT_EQ(peaks.size(), 1000u);
    EXPECT_EQ(static_cast<unsigned char>(peaks[0]), 42);  // the first window counts as positive
    int negatives = 0;
    for (std::size_t w = 1; w < peaks.size(); ++w) {
        const auto byte = static_cast<unsigned char>(peaks[w]);
        ASSERT_TRUE(byte == 42 || byte == 214) << "window " << w << ": " << int(byte);
        // Away from the square's edges the window's second sample has the sign of its neighbours.
        const double second = double(w) * 220.5 + 1;
        const double intoHalf = std::fmod(second, kHalfPeriod);
        if (intoHalf < 3 || intoHalf > kHalfPeriod - 3) continue;
        const bool negative = (int(second) / kHalfPeriod) % 2 == 1;
        EXPECT_EQ(byte, negative ? 214 : 42) << "window " << w;
        negatives += byte == 214;
    }
    EXPECT_GT(negatives, 400);
}

}  // namespace
}  // namespace tavu::test
