// Tracks and conditions that used to break the analysis: music that starts after the first page,
// a start too close to the middle for any envelope, runs side by side, reads outside the signal,
// and the beat file's header in any locale.
#include <gtest/gtest.h>

#include <clocale>
#include <thread>

#include "AnalysisTestSupport.h"
#include "analysis/BeatFile.h"
#include "analysis/SampleCursor.h"
#include "analysis/Smoother.h"
#include "core/TempFile.h"

namespace tavu::test {
namespace {

TEST(AnalysisFaultTest, MusicAfterTheFirstPageIsFound) {
    // 50 s of quiet pad (more than one page of 500000 samples) before the beat starts.
    TempDir dir;
    BeatTrackSpec spec;
    spec.bpm = 120;
    spec.seconds = 150;
    spec.introSeconds = 50;
    const std::string track = dir.File("intro.wav");
    ASSERT_TRUE(WriteBeatTrack(track, spec));
    TempoAnalyzer analyzer;
    const AnalysisResult result = Analyze(analyzer, track, dir);
    ASSERT_EQ(result.report.outcome, AnalysisOutcome::Tempo);
    EXPECT_NEAR(result.report.bpm, 120.0, 0.1);  // 100 s of music: the comb reads a little slow
    const double firstBeat = double(result.report.firstBeatFrame) / spec.sampleRate - spec.introSeconds;
    EXPECT_GE(firstBeat, -0.025);
    EXPECT_NEAR(firstBeat, std::round(firstBeat / 0.5) * 0.5, 0.025);
}

TEST(AnalysisFaultTest, AStartAtTheMiddleLeavesNoEnvelopeAndNoTempo) {
    // 20 s: silence, then the beat from just before the half-way point. The envelope after the
    // start would begin past the middle: no values, no spectrum.
    TempDir dir;
    BeatTrackSpec spec;
    spec.seconds = 20;
    spec.introSeconds = 9.9;
    std::vector<std::int16_t> samples = MakeBeatTrack(spec);
    for (std::size_t i = 0; i < std::size_t(9.9 * 44100) * 2; ++i) samples[i] = 0;
    const std::string track = dir.File("late.wav");
    ASSERT_TRUE(WriteWav16(track, 44100, 2, samples));
    TempoAnalyzer analyzer;
    const AnalysisResult result = Analyze(analyzer, track, dir);
    EXPECT_EQ(result.status, kAnalysisEnded);
    EXPECT_EQ(result.report.failure, kAnalysisTooFewValues);
    EXPECT_EQ(result.report.outcome, AnalysisOutcome::NoTempo);
}

TEST(AnalysisFaultTest, TwoRunsAtOnceGiveWhatEachGivesAlone) {
    // Each run has its own temporary files; plan making is serialised.
    TempDir dir, tmp;
    ScopedTmpDir scoped(tmp.path().string());
    BeatTrackSpec a, b;
    a.bpm = 128;
    a.seconds = b.seconds = 60;
    b.bpm = 97;
    ASSERT_TRUE(WriteBeatTrack(dir.File("a.wav"), a));
    ASSERT_TRUE(WriteBeatTrack(dir.File("b.wav"), b));
    TempDir aloneA, aloneB, bothA, bothB;
    TempoAnalyzer first, second;
    const AnalysisResult soloA = Analyze(first, dir.File("a.wav"), aloneA);
    const AnalysisResult soloB = Analyze(first, dir.File("b.wav"), aloneB);
    AnalysisResult togetherA, togetherB;
    std::thread runA([&] { togetherA = Analyze(first, dir.File("a.wav"), bothA); });
    std::thread runB([&] { togetherB = Analyze(second, dir.File("b.wav"), bothB); });
    runA.join();
    runB.join();
    EXPECT_EQ(togetherA.beatBytes, soloA.beatBytes);
    EXPECT_EQ(togetherB.beatBytes, soloB.beatBytes);
    EXPECT_EQ(togetherA.peakBytes, soloA.peakBytes);
    EXPECT_EQ(LeftoverTempFiles(tmp.path()), 0);
}

TEST(AnalysisFaultTest, TempFilesAreUniqueAndRemoved) {
    TempDir tmp;
    ScopedTmpDir scoped(tmp.path().string());
    TempFile one, two;
    ASSERT_TRUE(one.Create("vxlMwnd"));
    ASSERT_TRUE(two.Create("vxlMwnd"));
    EXPECT_NE(one.Path(), two.Path());
    EXPECT_EQ(std::filesystem::path(one.Path()).parent_path(), tmp.path());
    EXPECT_TRUE(std::filesystem::path(one.Path()).filename().string().starts_with("vxlMwnd"));
    {
        TempFile moved = std::move(one);
        EXPECT_TRUE(std::filesystem::exists(moved.Path()));
    }
    two.Remove();
    EXPECT_EQ(LeftoverTempFiles(tmp.path()), 0);
}

TEST(AnalysisFaultTest, SampleCursorStaysInsideTheSignal) {
    TempDir tmp;
    ScopedTmpDir scoped(tmp.path().string());
    SampleFile file;
    ASSERT_TRUE(file.Create("vxlEnv"));
    std::vector<std::int16_t> samples(std::size_t(SampleFile::kPageSamples) + 10);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(i % 1000);
    ASSERT_TRUE(file.Append(samples.data(), samples.size()));
    SampleCursor cursor(file, -7);
    EXPECT_EQ(cursor.Get(-1), -7);
    EXPECT_EQ(cursor.Get(std::int64_t(samples.size())), -7);
    // Across the page boundary, back and forth, with a write on each side.
    cursor.Set(SampleFile::kPageSamples - 1, 1234);
    cursor.Set(SampleFile::kPageSamples + 1, 4321);
    cursor.Set(std::int64_t(samples.size()) + 5, 99);  // dropped
    EXPECT_EQ(cursor.Get(SampleFile::kPageSamples - 1), 1234);
    EXPECT_EQ(cursor.Get(3), 3);
    EXPECT_EQ(cursor.Get(SampleFile::kPageSamples + 1), 4321);
    ASSERT_TRUE(cursor.Flush());
    std::int16_t back[3];
    ASSERT_TRUE(file.Read(SampleFile::kPageSamples - 1, back, 3));
    EXPECT_EQ(back[0], 1234);
    EXPECT_EQ(back[2], 4321);
    EXPECT_EQ(file.Count(), std::int64_t(samples.size()));
}

TEST(AnalysisFaultTest, BeatHeaderIsCTextInAnyLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // when installed; the header must not care either way
    BeatGridHeader header;
    header.audioStart = (std::int64_t(1) << 32) + 5;  // only the low 32 bits are written
    header.sampleRate = 44100;
    header.bpm = 123.45f;
    header.listSize = 17;
    header.triggered = 6;
    const std::string text = FormatBeatHeader(header);
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_EQ(text.size(), 256u);
    EXPECT_EQ(std::string(text.c_str()),
              "audiostart:5 synclength:10716 smplrate:44100 bpm:123.4500 listsize:17 numtrig:6 ");
    EXPECT_EQ(text.find_first_not_of('\0', std::string(text.c_str()).size()), std::string::npos);
}

}  // namespace
}  // namespace tavu::test

namespace tavu::test {
namespace {

TEST(AnalysisFaultTest, SmoothingHoldsScaledSamplesAtFullScale) {
    // A level factor taken from quiet samples scales loud ones far past full scale (a tone at a
    // quarter of 11025 Hz can make every fourth sample near zero). The mean must settle at the
    // edge, not wrap around to the other side.
    analysis::Smoother smoother(50.0);
    std::int16_t out = 0;
    for (int i = 0; i < 100; ++i) out = smoother.Next(20000);
    EXPECT_EQ(out, 32767);
    for (int i = 0; i < 100; ++i) out = smoother.Next(-20000);
    EXPECT_EQ(out, -32767);
    // Within range the mean of 28 scaled samples, from silence at first.
    analysis::Smoother unity(1.0);
    EXPECT_EQ(unity.Next(2800), 100);
    for (int i = 0; i < 40; ++i) out = unity.Next(1000);
    EXPECT_EQ(out, 1000);
}

}  // namespace
}  // namespace tavu::test

namespace tavu::test {
namespace {

TEST(AnalysisFaultTest, ATempoWithoutOnsetsStartsAtZeroWithAnEmptyGrid) {
    // A low tone swelling and fading twice a second: a clear tempo, but no rise steep enough to be
    // an onset, so there is no candidate for the first beat.
    TempDir dir;
    constexpr int kRate = 44100;
    constexpr int kSeconds = 120;
    std::vector<std::int16_t> samples(std::size_t(kRate) * kSeconds);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double tone = std::sin(std::numbers::pi * 2.0 * 150.0 * double(n) / kRate);
        const double phase = std::sin(std::numbers::pi * 2.0 * double(n) / kRate);  // 2 swells a second
        const double swell = 0.7 + 0.3 * phase * phase * phase * phase;
        samples[n] = std::int16_t(std::lround(0.8 * swell * tone * 32767.0));
    }
    const std::string track = dir.File("swells.wav");
    ASSERT_TRUE(WriteWav16(track, kRate, 1, samples));
    TempoAnalyzer analyzer;
    const AnalysisResult result = Analyze(analyzer, track, dir);
    ASSERT_EQ(result.report.outcome, AnalysisOutcome::Tempo) << result.report.status;
    EXPECT_EQ(result.report.firstBeatFrame, 0);
    EXPECT_EQ(result.report.gridEntries, 0);
    EXPECT_EQ(result.beatBytes.size(), 256u);
}

}  // namespace
}  // namespace tavu::test

namespace tavu::test {
namespace {

TEST(AnalysisFaultTest, TracksOf40SecondsAreNotReadAtThreeQuartersOfTheirTempo) {
    // Their spectrum has 8192 points, where the envelope's mean in bin 1 used to decide the octave
    // scores: 120 BPM came out as 90.84 and 140 as 104.89.
    for (const double bpm : {120.0, 140.0}) {
        TempDir dir;
        BeatTrackSpec spec;
        spec.bpm = bpm;
        spec.seconds = 40;
        const std::string track = dir.File("short.wav");
        ASSERT_TRUE(WriteBeatTrack(track, spec));
        TempoAnalyzer analyzer;
        const AnalysisResult result = Analyze(analyzer, track, dir);
        ASSERT_EQ(result.report.outcome, AnalysisOutcome::Tempo);
        EXPECT_NEAR(result.report.bpm, bpm, 0.03 * bpm);
    }
}

}  // namespace
}  // namespace tavu::test
