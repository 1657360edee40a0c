// The tempo step on a track record: what each ending of the analysis leaves in the record.
#include <gtest/gtest.h>

#include "AnalysisTestSupport.h"
#include "analysis/BeatGridReader.h"
#include "analysis/TrackAnalysis.h"
#include "library/LibrarySchema.h"

namespace tavu::test {
namespace {

// EXPECT rather than ASSERT because the helper returns a value. On failure the Ref is empty and
// callers check it.
Ref<library::TrackRecord> RecordOf(const std::string& path) {
    library::TrackRecord* made = nullptr;
    EXPECT_EQ(library::TrackRecordFromPath(path, &made), 0) << path;
    return Ref<library::TrackRecord>::Adopt(made);
}

TEST(TempoStepTest, EachEndingKeepsOnlyWhatTheRunProduced) {
    TempDir dir;
    // Forty items of 7 serve as a marker grid, so each case can tell whether the run replaced it.
    const std::vector<std::int64_t> oldGrid(40, 7);
    struct Case {
        const char* what;
        std::function<std::string()> makeTrack;  // the track's path
        std::function<void(const std::string&)> beforeRun;
        TempoResult result;
        bool grid, peaks, bpm;
    };
    const auto beatTrack = [&] {
        BeatTrackSpec spec;
        spec.seconds = 40;
        const std::string path = dir.File("beats.wav");
        EXPECT_TRUE(WriteBeatTrack(path, spec));
        return path;
    };
    // Returns a track maker. frames is captured by value because it is the outer lambda's
    // parameter and no longer exists when the maker runs.
    const auto silence = [&](int frames) {
        return [&, frames] {
            const std::string path = dir.File("silence" + std::to_string(frames) + ".wav");
            // Two interleaved channels of zeros, so frames * 2 samples.
            EXPECT_TRUE(WriteWav16(path, 44100, 2, std::vector<std::int16_t>(std::size_t(frames) * 2, 0)));
            return path;
        };
    };
    const Case cases[] = {
        {"a tempo", beatTrack, nullptr, TempoResult::Stored, true, true, true},
        {"no tempo (silence)", silence(30 * 44100), nullptr, TempoResult::Stored, false, true, false},
        {"too short", silence(5000), nullptr, TempoResult::Stored, false, false, false},
        {"the file went away", beatTrack, [](const std::string& path) { std::filesystem::remove(path); },
         TempoResult::KeepPending, false, false, false},
    };
    TempoAnalyzer analyzer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.makeTrack();
        auto record = RecordOf(path);
        ASSERT_TRUE(record);
        record->SetBeatGrid(oldGrid);
        // The record is built while the file exists, and only then is the file removed, so the run
        // finds a record whose audio is gone.
        if (c.beforeRun) c.beforeRun(path);
        const TempoRun run = AnalyseTempo(*record, analyzer, {});
        EXPECT_EQ(run.result, c.result);
        // Only a Stored result moves the record to kStatusCuesPending; every other result must
        // leave the status at 3.
        const bool cleared = c.result == TempoResult::Stored;
        EXPECT_EQ(record->GetStatus(), cleared ? library::kStatusCuesPending : 3);
        EXPECT_EQ(record->GetBeatGrid() != oldGrid, c.grid) << "a run without a tempo keeps the old grid";
        if (c.grid) {
            EXPECT_TRUE(ReadBeatGrid(record->GetBeatGrid()).valid);
        }
        EXPECT_EQ(record->GetPeakDataSize() > 0, c.peaks);
        EXPECT_EQ(record->GetBpm() > 0, c.bpm);
    }
}

TEST(TempoStepTest, ACancelledRunOrAMissingTemporaryFolderChangesNothing) {
    TempDir dir;
    BeatTrackSpec spec;
    spec.seconds = 40;
    const std::string path = dir.File("beats.wav");
    ASSERT_TRUE(WriteBeatTrack(path, spec));
    TempoAnalyzer analyzer;

    auto cancelled = RecordOf(path);
    int polls = 0;
    // The cancel check answers true from its 21st poll on, so the run is cancelled partway through
    // the 40-second track.
    const TempoRun run = AnalyseTempo(*cancelled, analyzer, [&] { return ++polls > 20; });
    EXPECT_EQ(run.result, TempoResult::Cancelled);
    EXPECT_EQ(cancelled->GetStatus(), 3);
    // A cancelled run must store neither peaks nor a grid.
    EXPECT_EQ(cancelled->GetPeakDataSize(), 0u);
    EXPECT_EQ(cancelled->GetBeatGridCount(), 0u);

    // An unplugged drive or a full temporary folder must not cost the track its analysis.
    const std::string notAFolder = dir.File("file-not-folder");
    // A plain file given as the temporary folder, so creating temporary files there fails while
    // ScopedTmpDir is in scope.
    WriteBytes(notAFolder, "x");
    ScopedTmpDir tmp(notAFolder);
    auto noTemp = RecordOf(path);
    EXPECT_EQ(AnalyseTempo(*noTemp, analyzer, {}).result, TempoResult::KeepPending);
    EXPECT_EQ(noTemp->GetStatus(), 3);
}

}  // namespace
}  // namespace tavu::test
