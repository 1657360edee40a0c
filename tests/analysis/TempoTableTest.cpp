// Tempo, grid and bar starts of generated drum tracks across the tempo range and file variants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "AnalysisTestSupport.h"

namespace tavu::test {
namespace {

struct TempoCase {
    double trackBpm;
    double expectedBpm;  // after folding into 72..150
    int sampleRate = 44100;
    int channels = 2;
    bool mp3 = false;
    double seconds = 180.0;
    BeatStyle style = BeatStyle::FourOnTheFloor;
};

void PrintTo(const TempoCase& c, std::ostream* os) {
    *os << c.trackBpm << " BPM, " << c.sampleRate << " Hz, " << c.channels << " ch" << (c.mp3 ? ", MP3" : "") << ", "
        << c.seconds << " s" << (c.style == BeatStyle::Click ? ", clicks" : "");
}

class TempoTable : public ::testing::TestWithParam<TempoCase> {};

// Every grid entry lies on a half beat of the track (a kick or halfway between), within 25 ms;
// consecutive entries are consecutive half beats; and the negated entries are the bars' accents.
void ExpectGridOnTheBeat(const BeatFileContents& beats, const BeatTrackSpec& spec, double tolerance) {
    ASSERT_FALSE(beats.entries.empty());
    const double halfBeat = 30.0 / spec.bpm;
    long long previous = 0;
    bool first = true;
    int barStarts = 0;
    for (const std::int64_t entry : beats.entries) {
        const double seconds = double(std::llabs(entry)) / spec.sampleRate - spec.introSeconds;
        const long long m = std::llround(seconds / halfBeat);
        EXPECT_NEAR(seconds, m * halfBeat, tolerance) << "entry " << entry;
        if (!first) {
            EXPECT_EQ(m, previous + 1) << "entry " << entry;
        }
        if (entry < 0) {
            ++barStarts;
            EXPECT_EQ(m % 8, 0) << "bar start " << -entry << " is not on an accented beat";
        }
        previous = m;
        first = false;
    }
    EXPECT_EQ(barStarts, int((beats.entries.size() - 8 + 7) / 8));
}

TEST_P(TempoTable, FindsTheTempoItsGridAndItsBars) {
    const TempoCase& c = GetParam();
    TempDir dir;
    BeatTrackSpec spec;
    spec.bpm = c.trackBpm;
    spec.seconds = c.seconds;
    spec.style = c.style;
    spec.sampleRate = c.sampleRate;
    spec.channels = c.channels;
    std::string track = dir.File("track.wav");
    ASSERT_TRUE(WriteBeatTrack(track, spec));
    double gridTolerance = 0.025;
    if (c.mp3) {
        const std::string mp3 = dir.File("track.mp3");
        ASSERT_EQ(std::system(("lame --quiet -f -b 128 '" + track + "' '" + mp3 + "' >/dev/null 2>&1").c_str()), 0);
        track = mp3;
        gridTolerance = 0.035;  // the encoder's delay (about 26 ms at 44.1 kHz) shifts the audio
    }
    TempoAnalyzer analyzer;
    const AnalysisResult result = Analyze(analyzer, track, dir);
    ASSERT_EQ(result.report.outcome, AnalysisOutcome::Tempo) << "status " << result.status;
    EXPECT_NEAR(result.report.bpm, c.expectedBpm, 0.051);
    EXPECT_FLOAT_EQ(analyzer.GetBpm(), result.report.bpm);
    const BeatFileContents beats = result.Beats();
    EXPECT_EQ(int(beats.entries.size()), result.report.gridEntries);
    if (c.trackBpm == c.expectedBpm) ExpectGridOnTheBeat(beats, spec, gridTolerance);
    RecordProperty("measured_bpm", std::to_string(result.report.bpm));
}

INSTANTIATE_TEST_SUITE_P(WavStereo44k, TempoTable,
                         ::testing::Values(TempoCase{73.0, 73.0}, TempoCase{79.99, 79.99}, TempoCase{80.0, 80.0},
                                           TempoCase{90.0, 90.0}, TempoCase{110.5, 110.5}, TempoCase{120.0, 120.0},
                                           TempoCase{123.45, 123.45}, TempoCase{128.0, 128.0},
                                           TempoCase{140.0, 140.0}, TempoCase{149.9, 149.9},
                                           TempoCase{150.0, 150.0}));
// Tempos outside the range fold into it.
INSTANTIATE_TEST_SUITE_P(Folding, TempoTable,
                         ::testing::Values(TempoCase{160.0, 80.0}, TempoCase{65.0, 130.0}));
// One tempo through other rates, mono and MP3.
INSTANTIATE_TEST_SUITE_P(Variants, TempoTable,
                         ::testing::Values(TempoCase{123.45, 123.45, 48000}, TempoCase{123.45, 123.45, 22050},
                                           TempoCase{123.45, 123.45, 44100, 1},
                                           TempoCase{123.45, 123.45, 44100, 2, true}));

// Bare clicks, on tracks short enough for an 8192-point spectrum (bins 2.5 BPM apart) and on
// 3-minute ones: the comb must cover the whole bin, not a fixed 0.75 BPM around it.
INSTANTIATE_TEST_SUITE_P(Clicks, TempoTable,
                         ::testing::Values(TempoCase{118.0, 118.0, 44100, 2, false, 45.0, BeatStyle::Click},
                                           TempoCase{120.0, 120.0, 44100, 2, false, 45.0, BeatStyle::Click},
                                           TempoCase{128.0, 128.0, 44100, 2, false, 45.0, BeatStyle::Click},
                                           TempoCase{135.0, 135.0, 44100, 2, false, 45.0, BeatStyle::Click},
                                           TempoCase{124.0, 124.0, 44100, 2, false, 180.0, BeatStyle::Click}));

}  // namespace
}  // namespace tavu::test
