// Automatic cue points on generated tracks: where the start and end cues land, the five cues of
// the stored list, and the record the cue step changes.
#include <gtest/gtest.h>

#include <cmath>

#include "AnalysisTestSupport.h"
#include "analysis/AutoCues.h"
#include "analysis/TrackAnalysis.h"
#include "library/LibrarySchema.h"
#include "sources/MultiFormatSource.h"

namespace tavu::test {
namespace {

// A 440 Hz tone at `level` (of full scale) over [from, to) seconds, `floor` elsewhere.
struct ToneSpan {
    double seconds;
    double from;
    double to;
    double level = 0.5;
    double floor = 0.0;
    int rate = 44100;
    int channels = 2;
};

std::vector<std::int16_t> MakeTone(const ToneSpan& span) {
    const auto frames = std::int64_t(std::llround(span.seconds * span.rate));
    std::vector<std::int16_t> samples(std::size_t(frames * span.channels));
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / span.rate;
        const double gain = t >= span.from && t < span.to ? span.level : span.floor;
        const auto s = std::int16_t(std::lround(gain * 32767.0 * std::sin(2.0 * M_PI * 440.0 * t)));
        for (int c = 0; c < span.channels; ++c) samples[std::size_t(i * span.channels + c)] = s;
    }
    return samples;
}

AutoCuePositions Detect(const std::string& path) {
    MultiFormatSource source;
    source.Configure(2048, 2, 44100);
    EXPECT_EQ(source.Open(path.c_str(), 1), 1) << path;
    const AutoCuePositions cues = DetectAutoCues(source);
    source.Close();
    return cues;
}

TEST(AutoCueTest, StartAndEndCuesOnGeneratedTracks) {
    struct Case {
        const char* what;
        ToneSpan span;
        // Expected cues in frames; the start is met within a few samples of the music, the end
        // 50 ms to 50 ms plus one block after the music's last loud sample.
        std::int64_t startNear;
        std::int64_t endAfter;  // -1: the end is the length
    };
    const Case cases[] = {
        {"music from frame 0", {40, 0, 30}, 0, 30 * 44100},
        {"music from 2.000 s", {40, 2, 30}, 2 * 44100 - 2205, 30 * 44100},
        {"music within the first 50 ms", {40, 0.02, 30}, 0, 30 * 44100},
        {"silent in the last 15 s", {40, 2, 25}, 2 * 44100 - 2205, -1},
        {"quiet tail", {40, 0, 20, 0.5, 0.03}, 0, -1},
        {"loud to the last frame", {40, 0, 40}, 0, -1},
        {"shorter than 15 s", {10, 1, 8}, 44100 - 2205, 8 * 44100},
        {"mono", {40, 2, 30, 0.5, 0.0, 44100, 1}, 2 * 44100 - 2205, 30 * 44100},
        {"48 kHz", {40, 2, 30, 0.5, 0.0, 48000, 2}, 2 * 48000 - 2400, 30 * 48000},
    };
    TempDir dir;
    ScopedTmpDir tmp(dir.path().string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("track.wav");
        ASSERT_TRUE(WriteWav16(path, c.span.rate, c.span.channels, MakeTone(c.span)));
        const AutoCuePositions cues = Detect(path);
        const auto length = std::int64_t(std::llround(c.span.seconds * c.span.rate));
        EXPECT_EQ(cues.length, length);
        EXPECT_GE(cues.start, c.startNear);
        EXPECT_LE(cues.start, c.startNear + 20);
        if (c.endAfter < 0) {
            // Also for a track loud to its last frame: a cue past the end would never be reached.
            EXPECT_EQ(cues.end, length);
        } else {
            const int rate = c.span.rate;
            EXPECT_GE(cues.end, c.endAfter + rate / 20 - 100);
            EXPECT_LE(cues.end, c.endAfter + rate / 20 + 1000);
        }
        EXPECT_LE(cues.end, cues.length);
        EXPECT_EQ(LeftoverTempFiles(dir.path()), 0) << "the end copy is removed";
    }
}

TEST(AutoCueTest, TheListHoldsFiveCuesInOrder) {
    const auto list = AutomaticCueList({1000, 20, 900});
    const std::vector<library::CuePoint> expected = {{2, 0, 0}, {2, 20, 0}, {1, 900, 0}, {1, 1000, 0}, {1, 1000, 0}};
    EXPECT_EQ(list, expected);
    const auto empty = AutomaticCueList({});
    EXPECT_EQ(empty[1].position, -1) << "a track of length 0 has start and end cues at -1";
    EXPECT_EQ(empty[2].position, -1);
}

TEST(AutoCueTest, CueStepFillsTheRecordAndClearsOnlyItsBit) {
    TempDir dir;
    const std::string path = dir.File("tone.wav");
    ASSERT_TRUE(WriteWav16(path, 44100, 2, MakeTone({20, 1, 20})));
    library::TrackRecord* made = nullptr;
    ASSERT_EQ(library::TrackRecordFromPath(path, &made), 0);
    auto record = Ref<library::TrackRecord>::Adopt(made);
    ASSERT_EQ(record->GetStatus(), 3);

    EXPECT_EQ(CreateCuePoints(*record).result, CueResult::Created);
    EXPECT_EQ(record->GetStatus(), library::kStatusTempoPending);
    EXPECT_EQ(record->GetTime(), 20 * 44100);
    library::CueList* cues = nullptr;
    ASSERT_EQ(record->GetCueList(&cues), 0);
    auto list = Ref<library::CueList>::Adopt(cues);
    ASSERT_EQ(list->Points().size(), 5u);
    EXPECT_EQ(list->Points()[3].position, 20 * 44100);

    // A file that went away keeps its bit; the record is not touched.
    const std::string gone = dir.File("gone.wav");
    ASSERT_TRUE(WriteWav16(gone, 44100, 2, MakeTone({5, 0, 5})));
    ASSERT_EQ(library::TrackRecordFromPath(gone, &made), 0);
    auto vanished = Ref<library::TrackRecord>::Adopt(made);
    std::filesystem::remove(gone);
    const CueRun run = CreateCuePoints(*vanished);
    EXPECT_EQ(run.result, CueResult::CannotOpen);
    EXPECT_FALSE(run.error.empty());
    EXPECT_EQ(vanished->GetStatus(), 3);
    EXPECT_EQ(vanished->GetTime(), 5 * 44100);
}

}  // namespace
}  // namespace tavu::test
