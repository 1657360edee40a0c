// How a run ends for tracks that give no tempo, cannot be read or are cancelled, and what it
// leaves behind: status, outcome, beat file, peak file and temporary files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "AnalysisTestSupport.h"

namespace tavu::test {
namespace {

class AnalysisOutcomeTest : public ::testing::Test {
protected:
    AnalysisOutcomeTest() : tmp_(dir_.File("tmp")), scopedTmp_((std::filesystem::create_directory(tmp_), tmp_)) {}

    std::string Track(const std::string& name, const BeatTrackSpec& spec) {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(WriteBeatTrack(path, spec));
        return path;
    }
    std::string Silence(const std::string& name, std::int64_t frames, int rate = 44100) {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(WriteWav16(path, rate, 1, std::vector<std::int16_t>(std::size_t(frames), 0)));
        return path;
    }

    TempDir dir_;
    std::string tmp_;
    ScopedTmpDir scopedTmp_;
    TempoAnalyzer analyzer_;
};

TEST_F(AnalysisOutcomeTest, ShortTracks) {
    // 7349 frames are too short: nothing written. 7350 pass the decoding but hold too little
    // music for the tempo comb.
    const AnalysisResult tooShort = Analyze(analyzer_, Silence("short.wav", 7349), dir_);
    EXPECT_EQ(tooShort.status, kAnalysisTooShort);
    EXPECT_EQ(tooShort.report.outcome, AnalysisOutcome::TooShort);
    EXPECT_FALSE(tooShort.beatExists);
    EXPECT_FALSE(tooShort.peakExists);

    const AnalysisResult passes = Analyze(analyzer_, Silence("passes.wav", 7350), dir_);
    EXPECT_EQ(passes.status, kAnalysisEnded);
    EXPECT_EQ(passes.report.outcome, AnalysisOutcome::NoTempo);
    EXPECT_EQ(passes.peakBytes.size(), 9u);  // 0.167 s: eight whole windows and the last part
    EXPECT_EQ(LeftoverTempFiles(tmp_), 0);
}

TEST_F(AnalysisOutcomeTest, FiveSecondsOfClicksHaveNoTempo) {
    // Too little music for a tempo: the run ends without one (no arbitrary tempo from combs that
    // saw nothing) but with the whole peak data.
    BeatTrackSpec spec;
    spec.seconds = 5.0;
    const AnalysisResult result = Analyze(analyzer_, Track("clicks.wav", spec), dir_);
    EXPECT_EQ(result.status, kAnalysisEnded);
    EXPECT_EQ(result.report.outcome, AnalysisOutcome::NoTempo);
    EXPECT_EQ(analyzer_.GetBpm(), 0.0f);
    EXPECT_FALSE(result.beatExists);
    EXPECT_EQ(result.peakBytes.size(), 250u);
}

TEST_F(AnalysisOutcomeTest, SilenceHasNoTempoAndFlatPeaks) {
    const AnalysisResult result = Analyze(analyzer_, Silence("silence.wav", 30 * 44100), dir_);
    EXPECT_EQ(result.status, kAnalysisEnded);
    EXPECT_EQ(result.report.outcome, AnalysisOutcome::NoTempo);
    EXPECT_FALSE(result.beatExists);
    ASSERT_EQ(result.peakBytes.size(), 1500u);
    EXPECT_EQ(result.peakBytes.find_first_not_of('\x7f'), std::string::npos);
}

TEST_F(AnalysisOutcomeTest, TracksOf21MinutesGetPeaksButNoTempo) {
    BeatTrackSpec spec;
    spec.sampleRate = 11025;
    spec.channels = 1;
    spec.seconds = 20 * 60 + 59;
    const AnalysisResult below = Analyze(analyzer_, Track("below.wav", spec), dir_);
    EXPECT_EQ(below.report.outcome, AnalysisOutcome::Tempo);

    spec.seconds = 21 * 60;
    const AnalysisResult longTrack = Analyze(analyzer_, Track("long.wav", spec), dir_);
    EXPECT_EQ(longTrack.report.outcome, AnalysisOutcome::LongTrack);
    EXPECT_EQ(longTrack.status, 2);  // opened and decoded
    EXPECT_EQ(analyzer_.GetBpm(), 0.0f);
    EXPECT_TRUE(longTrack.beatExists);
    EXPECT_TRUE(longTrack.beatBytes.empty());
    EXPECT_EQ(longTrack.peakBytes.size(), 63000u);
}

TEST_F(AnalysisOutcomeTest, UnreadableTrackAndUnwritableTemporaryFolder) {
    const std::string noise = dir_.File("noise.wav");
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 2654435761u) >> 13);
    WriteBytes(noise, bytes);
    const AnalysisResult unreadable = Analyze(analyzer_, noise, dir_);
    EXPECT_EQ(unreadable.status, kAnalysisCannotOpen);
    EXPECT_EQ(unreadable.report.outcome, AnalysisOutcome::CannotOpen);
    EXPECT_TRUE(unreadable.beatExists);
    EXPECT_TRUE(unreadable.beatBytes.empty());
    EXPECT_FALSE(unreadable.peakExists);

    // A TMPDIR that is a file cannot hold folders, whoever runs the test.
    const std::string notAFolder = dir_.File("not-a-folder");
    WriteBytes(notAFolder, "x");
    BeatTrackSpec spec;
    spec.seconds = 20;
    const std::string track = Track("track.wav", spec);
    ScopedTmpDir unwritable(notAFolder);
    const AnalysisResult noTemp = Analyze(analyzer_, track, dir_);
    EXPECT_EQ(noTemp.status, kAnalysisNoTempFile);
    EXPECT_EQ(noTemp.report.outcome, AnalysisOutcome::NoTempFile);
    EXPECT_FALSE(noTemp.report.error.empty());
    EXPECT_FALSE(noTemp.peakExists);
}

TEST_F(AnalysisOutcomeTest, CancelFromAnotherThreadKeepsNothing) {
    BeatTrackSpec spec;
    spec.seconds = 60;
    const std::string track = Track("track.wav", spec);
    for (const int stage : {1, 6, 8}) {
        SCOPED_TRACE("cancelled in stage " + std::to_string(stage));
        bool cancelled = false;
        // When the run reaches the stage, another thread cancels it; the run sees it at its next check.
        auto check = [&]() {
            if (!cancelled && analyzer_.CurrentStatus() == stage) {
                std::thread([&] { analyzer_.Cancel(); }).join();
                cancelled = true;
            }
            return false;
        };
        const AnalysisResult result = Analyze(analyzer_, track, dir_, check);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(result.status, kAnalysisEnded);
        EXPECT_EQ(result.report.outcome, AnalysisOutcome::Cancelled);
        EXPECT_EQ(analyzer_.GetBpm(), 0.0f);
        EXPECT_FALSE(result.beatExists);
        EXPECT_FALSE(result.peakExists);
        EXPECT_EQ(LeftoverTempFiles(tmp_), 0);
    }
}

}  // namespace
}  // namespace tavu::test
