// The analysis scan through the real Library: order and counts of its notices, totals that grow,
// interruption and restart, tracks it cannot read, audio-disc tracks, rows other connections
// change meanwhile, and a process killed in the middle of a scan.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "AnalysisTestSupport.h"
#include "analysis/AnalysisScan.h"
#include "analysis/ScanQueries.h"
#include "library/LibraryConnection.h"
#include "library/LibraryJobFixture.h"
#include "library/ToolRun.h"
#include "support/WaitUntil.h"
#include "library/LibrarySchema.h"

// Handed to posix_spawn so each spawned tool inherits the test's environment.
extern char** environ;

namespace tavu::library::test {
namespace {

using tavu::test::BeatTrackSpec;
using tavu::test::WriteBeatTrack;

// One progress notice as it was broadcast: the counts are only valid during the call.
struct Progress {
    // The notice code, then the step number and total copied from the counts array, and the
    // track's name taken from the record in notice.b.
    Word code;
    int number, total;
    std::string name;
    bool operator==(const Progress&) const = default;
};

// Runs the real Library with an AnalysisScan as its scan provider; tests drive it with posted
// requests and watch the notice log, while progress notices are collected for Seen.
class ScanTest : public LibraryJobTest {
protected:
    void SetUp() override {
        LibraryJobTest::SetUp();
        // The base fixture's Library is closed so the provider and the automatic-scan setting are
        // in place before it opens again.
        library->Close();
        analyzer = TempoAnalyzer::CreateInstance();
        scan = std::make_unique<AnalysisScan>(analyzer);
        library->SetScanProvider(scan.get());
        library->SetAutoScan(false);
        ASSERT_EQ(library->Open(DbPath()), 0);
        log.SetOnNotice([this](const Notice& notice) {
            if (notice.code == kNoticeCuesProgress || notice.code == kNoticeTempoProgress) {
                // counts[0] is the step number and counts[1] the total for that step.
                const auto* counts = WordToPointer<const int>(notice.a);
                // progress is shared with Seen on the test thread, so both take mutex; onProgress,
                // when set, sees every notice, not only progress ones.
                std::lock_guard lock(mutex);
                progress.push_back({notice.code, counts[0], counts[1], WordToPointer<TrackRecord>(notice.b)->GetName()});
            }
            if (onProgress) onProgress(notice);
        });
    }
    void TearDown() override {
        // The Library is closed and its provider cleared before scan is destroyed, and scan is
        // destroyed before the analyzer instance it was built on.
        library->Close();
        library->SetScanProvider(nullptr);
        LibraryJobTest::TearDown();
        library = nullptr;
        scan.reset();
        TempoAnalyzer::DestroyInstance();
    }

    // Tracks of `seconds` each, named t1, t2, ..., added with automatic scanning off.
    std::vector<std::string> AddTracks(int count, double seconds) {
        std::vector<std::string> paths;
        for (int i = 1; i <= count; ++i) {
            BeatTrackSpec spec;
            spec.seconds = seconds;
            paths.push_back(dir.File("t" + std::to_string(i) + ".wav"));
            EXPECT_TRUE(WriteBeatTrack(paths.back(), spec));
        }
        Add(paths);
        return paths;
    }
    std::vector<Progress> Seen() {
        std::lock_guard lock(mutex);
        return progress;
    }
    // Waits until the worker has gone idle after the last scan and the Library had its chance to
    // restart one: a later request's end notice, then a pause for the idle turn.
    void Settle() {
        log.Clear();
        // A remove request with no tracks changes nothing and is sent only for its finish notice.
        RequestRemoveTracks(*library, nullptr, {});
        ASSERT_TRUE(log.WaitFor(kNoticeRemoveFinished));
        ASSERT_TRUE(tavu::test::WaitUntil([&] { return !library->IsScanRunning(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::int64_t StatusOf(std::int64_t key) const {
        // Status bit 1 means cue points pending and bit 2 tempo pending, as the tests below use
        // them; 0 means both steps are done.
        return QueryInt("SELECT Status FROM libtracks WHERE Key = " + std::to_string(key) + ";");
    }

    TempoAnalyzer* analyzer = nullptr;
    std::unique_ptr<AnalysisScan> scan;
    std::mutex mutex;
    std::vector<Progress> progress;
    // Set by a test to act inside the notice handler, for instance to post a request at an exact
    // step.
    std::function<void(const Notice&)> onProgress;
};

TEST_F(ScanTest, EveryCueStepComesBeforeAnyTempoStepThenTheScanFinishes) {
    // Three 12-second tracks, each owing both steps.
    AddTracks(3, 12);
    log.Clear();
    library->SetAutoScan(true);
    library->Post(kRequestStartScan, 0, 0);
    ASSERT_TRUE(log.WaitFor(kNoticeScanFinished));
    const std::vector<Progress> expected = {
        {kNoticeCuesProgress, 1, 3, "t1"},  {kNoticeCuesProgress, 2, 3, "t2"},  {kNoticeCuesProgress, 3, 3, "t3"},
        {kNoticeTempoProgress, 1, 3, "t1"}, {kNoticeTempoProgress, 2, 3, "t2"}, {kNoticeTempoProgress, 3, 3, "t3"},
    };
    EXPECT_EQ(Seen(), expected);
    // Two steps for each of the three tracks, each saved once.
    EXPECT_EQ(log.Count(kNoticeTracksSaved), 6u);
    EXPECT_EQ(log.Codes().back(), kNoticeScanFinished);
    // Status 0 with both Cues and PeakFile filled: every track finished.
    EXPECT_EQ(QueryInt("SELECT count(*) FROM libtracks WHERE Status = 0 AND Cues IS NOT NULL AND PeakFile IS NOT NULL;"), 3);
    Settle();
    EXPECT_EQ(scan->RunsEnded(), 1) << "nothing left: no restart";
    EXPECT_EQ(scan->LastSummary().pending, 0);
}

TEST_F(ScanTest, RowsAddedByAnotherConnectionRaiseTheTotals) {
    AddTracks(3, 12);
    BeatTrackSpec spec;
    spec.seconds = 12;
    const std::string late = dir.File("late.wav");
    ASSERT_TRUE(WriteBeatTrack(late, spec));
    bool inserted = false;
    onProgress = [&](const Notice& notice) {
        // Inserts once, on the first cue notice, so that notice still shows the old total of 3.
        if (notice.code != kNoticeCuesProgress || inserted) return;
        inserted = true;
        LibraryConnection other;
        ASSERT_EQ(other.Open(DbPath()), 0);
        TrackRecord* record = nullptr;
        ASSERT_EQ(TrackRecordFromPath(late, &record), 0);
        EXPECT_EQ(record->Insert(other.get()), 0);
        record->Release();
    };
    log.Clear();
    library->Post(kRequestStartScan, 0, 0);
    ASSERT_TRUE(log.WaitFor(kNoticeScanFinished));
    std::vector<int> cueTotals, tempoTotals;
    for (const auto& p : Seen()) (p.code == kNoticeCuesProgress ? cueTotals : tempoTotals).push_back(p.total);
    // The late row gets its own cue step, the fourth cue notice, and the tempo pass counts 4 from
    // its first notice.
    EXPECT_EQ(cueTotals, (std::vector<int>{3, 4, 4, 4}));
    EXPECT_EQ(tempoTotals, (std::vector<int>{4, 4, 4, 4}));
}

TEST_F(ScanTest, ARequestDuringATempoAnalysisLeavesTheRowAndTheScanResumesOnlyWhenItShould) {
    struct Case {
        const char* what;
        bool autoScan;
        Word request;  // posted when the first tempo analysis starts
        bool resumes;
    };
    const Case cases[] = {
        {"another request, automatic scanning on", true, kRequestRemoveTracks, true},
        {"another request, automatic scanning off", false, kRequestRemoveTracks, false},
        {"PauseScan", true, kRequestPauseScan, false},
    };
    AddTracks(2, 60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryConnection reset;
        ASSERT_EQ(reset.Open(DbPath()), 0);
        // Each case starts with both rows owing only the tempo step, their earlier results
        // cleared.
        ASSERT_EQ(Execute(reset.get(), "UPDATE libtracks SET Status = 2, BeatGrid = NULL, PeakFile = NULL, Bpm = 0;"),
                  SQLITE_OK);
        Settle();
        const int runsBefore = scan->RunsEnded();
        // exchange lets only the first tempo notice post the request.
        std::atomic<bool> posted{false};
        // -1 marks a value not yet captured, so only the first scan's end is recorded.
        std::int64_t statusAtEnd = -1, gridsAtEnd = -1;
        onProgress = [&](const Notice& notice) {
            if (notice.code == kNoticeTempoProgress && !posted.exchange(true)) {
                if (c.request == kRequestRemoveTracks) RequestRemoveTracks(*library, nullptr, {});
                else library->Post(c.request, 0, 0);
            }
            if (notice.code == kNoticeScanFinished && statusAtEnd < 0) {
                // Read inside the handler at the first finish, before a resumed scan could analyse
                // the row.
                statusAtEnd = StatusOf(1);
                gridsAtEnd = QueryInt("SELECT count(*) FROM libtracks WHERE BeatGrid IS NOT NULL OR PeakFile IS NOT NULL;");
            }
        };
        log.Clear();
        library->SetAutoScan(c.autoScan);
        library->Post(kRequestStartScan, 0, 0);
        ASSERT_TRUE(log.WaitFor(kNoticeScanFinished));
        EXPECT_EQ(statusAtEnd, 2) << "the interrupted track is still pending";
        EXPECT_EQ(gridsAtEnd, 0) << "and its row untouched";
        if (c.resumes) {
            // The second finish notice belongs to the restarted scan, which completes both rows.
            ASSERT_TRUE(log.WaitFor(kNoticeScanFinished, 2));
            ASSERT_TRUE(tavu::test::WaitUntil([&] { return !library->IsScanRunning(); }));
            EXPECT_EQ(QueryInt("SELECT count(*) FROM libtracks WHERE Status = 0;"), 2);
        } else {
            Settle();
            EXPECT_EQ(scan->RunsEnded(), runsBefore + 1) << "no restart";
            EXPECT_EQ(StatusOf(1), 2);
        }
        onProgress = nullptr;
    }
}

TEST_F(ScanTest, TracksThatCannotBeReadAreSkippedAndTheScanEnds) {
    const auto paths = AddTracks(3, 12);
    LibraryConnection other;
    ASSERT_EQ(other.Open(DbPath()), 0);
    // Track 2 still owes its cue points, track 3 only its tempo; both files are gone.
    ASSERT_EQ(Execute(other.get(), "UPDATE libtracks SET Status = 2 WHERE Key = 3;"), SQLITE_OK);
    std::filesystem::remove(paths[1]);
    std::filesystem::remove(paths[2]);
    log.Clear();
    library->SetAutoScan(true);
    library->Post(kRequestStartScan, 0, 0);
    ASSERT_TRUE(log.WaitFor(kNoticeScanFinished));
    Settle();
    EXPECT_EQ(scan->RunsEnded(), 1) << "a run left with only unreadable tracks does not restart itself";
    EXPECT_EQ(StatusOf(1), 0);
    EXPECT_EQ(StatusOf(2), 3) << "both bits kept";
    EXPECT_EQ(StatusOf(3), 2) << "an unplugged drive does not cost the track its tempo analysis";
    // Two tracks are skipped, and the same two still count as pending.
    EXPECT_EQ(scan->LastSummary().skipped, 2);
    EXPECT_EQ(scan->LastSummary().pending, 2);
    // Only unreadable tracks remain, so the scan reports no work a new run could finish.
    EXPECT_FALSE(scan->HasUnfinishedWork());
}

TEST_F(ScanTest, AnotherConnectionsStatusChangeDuringAStepSurvives) {
    AddTracks(1, 12);
    onProgress = [&](const Notice& notice) {
        if (notice.code != kNoticeCuesProgress) return;
        LibraryConnection other;
        ASSERT_EQ(other.Open(DbPath()), 0);
        // The other connection writes 1 while the cue step runs: the step clears bit 1 from that 1
        // and stores 0, not 3 with bit 1 cleared, which would be 2.
        ASSERT_EQ(Execute(other.get(), "UPDATE libtracks SET Status = 1 WHERE Key = 1;"), SQLITE_OK);
    };
    log.Clear();
    library->Post(kRequestStartScan, 0, 0);
    ASSERT_TRUE(log.WaitFor(kNoticeScanFinished));
    EXPECT_EQ(StatusOf(1), 0) << "the cue step clears only its own bit of the row as it is now";
    // With the tempo bit gone, no tempo step runs.
    EXPECT_EQ(log.Count(kNoticeTempoProgress), 0u);
}

TEST_F(ScanTest, DiscTracksCountOnlyWhileTheirDiscIsInADriveAndAreReadFromIt) {
    LibraryConnection db;
    ASSERT_EQ(db.Open(DbPath()), 0);
    // Disc 2's source comes first in the table: a track must still be read from its own drive.
    const char* setup[] = {
        "INSERT INTO sources (Key, Name, Kind, Path) VALUES (10, '2', 3, '/drive/two');",
        "INSERT INTO sources (Key, Name, Kind, Path) VALUES (11, '1', 3, '');",
        "INSERT INTO adscontainer (Playlist, Track) VALUES (1, 100);",
        "INSERT INTO adscontainer (Playlist, Track) VALUES (2, 200);",
        "INSERT INTO adstracks (Key, Path, Name, Status) VALUES (100, 'file:///1.cda', 'one', 3);",
        "INSERT INTO adstracks (Key, Path, Name, Status) VALUES (200, 'file:///2.cda', 'two', 3);",
    };
    // Sources of kind 3 with an empty Path stand for discs not in a drive; the expectations tie
    // track 100 to the source named '1' and track 200 to '2'.
    for (const char* sql : setup) ASSERT_EQ(Execute(db.get(), sql), SQLITE_OK) << sql;

    ScanTrackSet skipped;
    int count = -1;
    // Only track 200's disc has a drive path, so one track counts.
    ASSERT_TRUE(CountPendingTracks(db.get(), kStatusCuesPending, skipped, &count, nullptr));
    EXPECT_EQ(count, 1) << "disc 1 is not in a drive";

    ASSERT_EQ(Execute(db.get(), "UPDATE sources SET Path = '/drive/one' WHERE Name = '1';"), SQLITE_OK);
    // Both rows have status 3, which includes the tempo bit, so the tempo count sees both once
    // disc 1 has a path.
    ASSERT_TRUE(CountPendingTracks(db.get(), kStatusTempoPending, skipped, &count, nullptr));
    EXPECT_EQ(count, 2);
    Ref<TrackRecord> record;
    ScanTrackId id;
    ASSERT_TRUE(FindPendingTrack(db.get(), kStatusCuesPending, &skipped, &record, &id, nullptr));
    ASSERT_TRUE(record);
    EXPECT_EQ(id, ScanTrackId(true, 100));
    EXPECT_EQ(record->GetFilePath(), "/drive/one/1.cda");
    // Marking 100 as skipped makes the next lookup return the other disc's track.
    skipped.insert(id);
    ASSERT_TRUE(FindPendingTrack(db.get(), kStatusCuesPending, &skipped, &record, &id, nullptr));
    EXPECT_EQ(record->GetFilePath(), "/drive/two/2.cda");

    ASSERT_EQ(Execute(db.get(), "UPDATE sources SET Path = '' WHERE Name = '2';"), SQLITE_OK);
    // An empty skipped set, so only the drives decide the count.
    ASSERT_TRUE(CountPendingTracks(db.get(), kStatusCuesPending, {}, &count, nullptr));
    EXPECT_EQ(count, 1) << "the removed disc drops out of the count";
}

TEST_F(ScanTest, ALibraryLockedByAnotherProcessEndsTheRunWithAReasonAndNoRestart) {
    AddTracks(1, 12);
    LibraryConnection other;
    ASSERT_EQ(other.Open(DbPath()), 0);
    // The other connection holds the database exclusively until its COMMIT.
    ASSERT_EQ(Execute(other.get(), "BEGIN EXCLUSIVE;"), SQLITE_OK);
    log.Clear();
    library->SetAutoScan(true);
    library->Post(kRequestStartScan, 0, 0);
    ASSERT_TRUE(log.WaitFor(kNoticeJobFailed));
    ASSERT_TRUE(tavu::test::WaitUntil([&] { return scan->RunsEnded() == 1 && !library->IsScanRunning(); }));
    const auto failures = log.WithCode(kNoticeJobFailed);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].message.find("locked"), std::string::npos) << failures[0].message;
    // The failure notice carries the failed request in b.
    EXPECT_EQ(failures[0].b, kRequestStartScan);
    EXPECT_FALSE(scan->HasUnfinishedWork()) << "an automatic restart would only meet the lock again";
    ASSERT_EQ(Execute(other.get(), "COMMIT;"), SQLITE_OK);
    Settle();
    EXPECT_EQ(scan->RunsEnded(), 1);
    // Once the lock is gone no run restarts, and the row still owes both steps.
    EXPECT_EQ(StatusOf(1), 3);
}

// tavu-tool's scan: the record case's words for each step, a summary, and Ctrl-C that pauses.
TEST_F(ScanTest, ToolPrintsEachStepAndStopsOnInterrupt) {
    AddTracks(2, 12);
    library->Close();
    // The Library is closed so the tool works on the database file alone.
    const auto run = Tool({"library", "--db", DbPath(), "scan"});
    EXPECT_EQ(run.exitCode, 0);
    // analysed counts steps: two cue steps plus two tempo steps give 4.
    EXPECT_EQ(run.out,
              "Creating Cue Points 1 of 2: t1\nCreating Cue Points 2 of 2: t2\n"
              "Analyzing Song Tempo 1 of 2: t1\nAnalyzing Song Tempo 2 of 2: t2\n"
              "analysed: 4\ncues-created: 2\ntempos-analysed: 2\nskipped: 0\npending: 0\ninterrupted: no\n");

    // Long tracks, and SIGINT once the first tempo analysis has begun.
    for (const char* name : {"t1.wav", "t2.wav"}) {
        BeatTrackSpec spec;
        spec.seconds = 180;  // long enough that Ctrl-C lands while the first analysis runs
        ASSERT_TRUE(WriteBeatTrack(dir.File(name), spec));
    }
    {
        LibraryConnection reset;
        ASSERT_EQ(reset.Open(DbPath()), 0);
        // Both rows go back to owing only the tempo step, results cleared, as in an unfinished
        // scan.
        ASSERT_EQ(Execute(reset.get(), "UPDATE libtracks SET Status = 2, BeatGrid = NULL, PeakFile = NULL, Bpm = 0;"),
                  SQLITE_OK);
    }
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::string tool = TAVU_TOOL_PATH, db = DbPath();
    std::vector<char*> argv = {const_cast<char*>(tool.c_str()), const_cast<char*>("library"),
                               const_cast<char*>("--db"),     const_cast<char*>(db.c_str()),
                               const_cast<char*>("scan"),     nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and its copy of the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so read returns 0 once the child exits and the loop ends.
    close(out[1]);
    std::string text;
    char buffer[256];
    bool signalled = false;
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, std::size_t(n));
        // SIGINT is sent once, when the first tempo line has been read.
        if (!signalled && text.find("Analyzing Song Tempo 1 of 2: t1\n") != std::string::npos) {
            kill(child, SIGINT);
            signalled = true;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus SIGINT's number 2.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(text.find("interrupted: yes\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Analyzing Song Tempo 2"), std::string::npos) << "the scan paused" << text;
    // Neither track gets a peak file: the first was interrupted and the second never started.
    EXPECT_EQ(QueryInt("SELECT count(*) FROM libtracks WHERE Status = 2 AND PeakFile IS NULL;"), 2);
}

TEST_F(ScanTest, AProcessKilledMidScanLeavesASoundLibraryWithTheTrackStillPending) {
    // Four 2-minute tracks leave time to kill the tool while a tempo analysis runs.
    AddTracks(4, 120);
    library->Close();  // the child process scans the file alone
    const std::string tool = TAVU_TOOL_PATH, db = DbPath();
    std::vector<char*> argv = {const_cast<char*>(tool.c_str()), const_cast<char*>("library"),
                               const_cast<char*>("--db"),     const_cast<char*>(db.c_str()),
                               const_cast<char*>("scan"),     nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output is discarded; the test watches the database instead.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Killed once the cue steps are done and a tempo analysis is under way or saved.
    const bool reached = tavu::test::WaitUntil(
        [&] { return QueryInt("SELECT count(*) FROM libtracks WHERE (Status & 1) = 0;") == 4; });
    // SIGKILL gives the tool no chance to clean up.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Checked after reaping, so no child is left behind when the wait timed out.
    ASSERT_TRUE(reached);

    // A sound database answers integrity_check with a single row, "ok".
    EXPECT_EQ(QueryTexts("PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
    EXPECT_GE(QueryInt("SELECT count(*) FROM libtracks WHERE (Status & 2) = 2 AND BeatGrid IS NULL AND PeakFile IS NULL;"), 1)
        << "the track under way is still pending and untouched";
    EXPECT_EQ(QueryInt("SELECT count(*) FROM libtracks WHERE (Status & 2) = 0 AND PeakFile IS NULL;"), 0)
        << "no track is marked done without its results";
    // The Library must also be able to open the file again after the kill.
    ASSERT_EQ(library->Open(DbPath()), 0) << library->GetOpenError();
}

}  // namespace
}  // namespace tavu::library::test
