// One analyser, several runs: nothing of one run leaks into the next, and the same track gives the
// same files every time, whatever the user's locale.
#include <gtest/gtest.h>

#include <clocale>
#include <regex>

#include "AnalysisTestSupport.h"

namespace tavu::test {
namespace {

// Each test gets a fresh folder with a 60-second track at 123.45 bpm and a 5000-byte file of one
// repeated letter, and one analyzer reused for every run in the test.
class RunsInARowTest : public ::testing::Test {
protected:
    RunsInARowTest() {
        BeatTrackSpec spec;
        spec.bpm = 123.45;
        spec.seconds = 60;
        track_ = dir_.File("track.wav");
        EXPECT_TRUE(WriteBeatTrack(track_, spec));
        unreadable_ = dir_.File("unreadable.wav");
        WriteBytes(unreadable_, std::string(5000, 'x'));
    }

    TempDir dir_;
    std::string track_;
    std::string unreadable_;
    TempoAnalyzer analyzer_;
};

TEST_F(RunsInARowTest, AFailedRunAfterASuccessHasNoTempo) {
    ASSERT_EQ(Analyze(analyzer_, track_, dir_).report.outcome, AnalysisOutcome::Tempo);
    EXPECT_GT(analyzer_.GetBpm(), 0.0f);
    const AnalysisResult failed = Analyze(analyzer_, unreadable_, dir_);
    EXPECT_EQ(failed.status, kAnalysisCannotOpen);
    // The bpm of the earlier success must not survive a run that fails to open its track.
    EXPECT_EQ(analyzer_.GetBpm(), 0.0f);
}

TEST_F(RunsInARowTest, ACancelledRunDoesNotCancelTheNextOne) {
    // The check cancels through the analyzer and returns false, so the stop comes only from
    // Cancel.
    const AnalysisResult cancelled = Analyze(analyzer_, track_, dir_, [this] {
        analyzer_.Cancel();
        return false;
    });
    ASSERT_EQ(cancelled.report.outcome, AnalysisOutcome::Cancelled);
    const AnalysisResult next = Analyze(analyzer_, track_, dir_);
    EXPECT_EQ(next.report.outcome, AnalysisOutcome::Tempo);
    // The cancelled flag is cleared by the next run.
    EXPECT_FALSE(analyzer_.IsCancelled());
}

TEST_F(RunsInARowTest, TheSameTrackGivesTheSameFilesInAnyLocale) {
    const AnalysisResult first = Analyze(analyzer_, track_, dir_);
    ASSERT_EQ(first.report.outcome, AnalysisOutcome::Tempo);
    // The bpm is printed with four decimals, the last two always 0, and every field ends with a
    // space.
    EXPECT_TRUE(std::regex_match(first.Beats().header,
                                 std::regex("audiostart:0 synclength:[0-9]+ smplrate:44100 bpm:12[0-9]\\.[0-9]{2}00 "
                                            "listsize:[0-9]+ numtrig:[0-9]+ ")))
        << first.Beats().header;
    const AnalysisResult second = Analyze(analyzer_, track_, dir_);
    EXPECT_EQ(second.beatBytes, first.beatBytes);
    EXPECT_EQ(second.peakBytes, first.peakBytes);

    // A desktop session sets LC_NUMERIC from the user: a decimal comma must not reach the header.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // saved is a copy because the string setlocale returns may change on its next call; a missing
    // German locale skips the rest rather than failing.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const AnalysisResult german = Analyze(analyzer_, track_, dir_);
    // Restored at once so later runs in this process use the earlier locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(german.beatBytes, first.beatBytes);
    EXPECT_EQ(german.peakBytes, first.peakBytes);
}

}  // namespace
}  // namespace tavu::test
