// The Library's request machinery: cancelling a running job, the interruptible analysis scan and
// its automatic start, and references given back exactly once, also when Close finds requests
// still queued.
#include <filesystem>

#include "LibraryJobFixture.h"

namespace tavu::library::test {
namespace {

namespace fs = std::filesystem;

// An analysis scan stand-in: each job runs until cancelled or let go, and reports 1008 when it
// finishes by itself.
class TestScan final : public ScanProvider {
public:
    LibraryJob* CreateScanJob(const std::string&) override {
        std::lock_guard lock(mutex);
        jobs.push_back(Ref<ScanJob>::Adopt(new ScanJob));
        return Ref<ScanJob>::Share(jobs.back().get()).Detach();
    }
    bool HasUnfinishedWork() const override {
        ++queries;
        return unfinished.load();
    }
    void Pause() override { ++resets; }

    class ScanJob final : public LibraryJob {
    public:
        ScanJob() : LibraryJob("", 0) {}
        void Run(Notifier& reporter) override {
            started.store(true);
            while (!IsCancelled()) {
                if (finish.load()) {
                    reporter.Broadcast(kNoticeScanFinished, 0, 0);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        int IsInterruptible() const override { return 1; }
        std::atomic<bool> started{false}, finish{false};
    };

    std::size_t Count() {
        std::lock_guard lock(mutex);
        return jobs.size();
    }
    bool Started(std::size_t i) {
        std::lock_guard lock(mutex);
        return i < jobs.size() && jobs[i] && jobs[i]->started.load();
    }
    void Finish(std::size_t i) {
        std::lock_guard lock(mutex);
        if (i < jobs.size() && jobs[i]) jobs[i]->finish.store(true);
    }
    bool Cancelled(std::size_t i) {
        std::lock_guard lock(mutex);
        return i < jobs.size() && jobs[i] && jobs[i]->IsCancelled();
    }

    std::mutex mutex;
    std::vector<Ref<ScanJob>> jobs;
    std::atomic<bool> unfinished{false};
    mutable std::atomic<int> queries{0};  // calls of HasUnfinishedWork: the Library looked
    std::atomic<int> resets{0};
};

bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 60000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

TEST_F(LibraryJobTest, CancelStopsARunningAddAndKeepsWhatWasStored) {
    const fs::path root = dir.path() / "many";
    fs::create_directories(root);
    constexpr int kFiles = 1000;
    for (int i = 0; i < kFiles; ++i) WriteTestWav((root / ("f" + std::to_string(1000 + i) + ".wav")).string(), 16);

    // The first announced batch asks to stop, as the progress dialog's Stop button would.
    log.SetOnNotice([&](const Notice& notice) {
        if (notice.code == kNoticeTrackProcessed && notice.b == kTrackAdded && notice.key == 1)
            library->Post(kRequestCancelJob, 0, 0);
    });
    const auto notices = Add({root.string()});
    log.SetOnNotice(nullptr);

    const std::int64_t rows = RowCount();
    EXPECT_GE(rows, 1);
    EXPECT_LT(rows, kFiles) << "the walk stopped";
    EXPECT_EQ(static_cast<std::int64_t>(log.Count(kNoticeTrackProcessed)), rows)
        << "every stored file was announced, and only those";
    EXPECT_EQ(log.Codes().back(), kNoticeAddFinished);

    // The rest comes with the next request; nothing is stored twice.
    Add({root.string()});
    EXPECT_EQ(RowCount(), kFiles);
    EXPECT_EQ(QueryInt("SELECT count(DISTINCT Path) FROM libtracks;"), kFiles);
}

TEST_F(LibraryJobTest, AnyRequestInterruptsTheScanWhichStartsAgainWhenTheWorkerIsIdle) {
    library->Close();
    TestScan scan;
    library->SetScanProvider(&scan);
    library->SetAutoScan(true);
    ASSERT_EQ(library->Open(DbPath()), 0);
    EXPECT_FALSE(library->IsScanRunning()) << "nothing changed, nothing left: no scan";

    library->Post(kRequestStartScan, 0, 0);
    ASSERT_TRUE(Eventually([&] { return scan.Count() == 1 && scan.Started(0); }));
    EXPECT_TRUE(library->IsScanRunning());
    EXPECT_FALSE(library->IsLibraryModified());

    // A user's request stops the scan at its next check and runs first; the add changed the
    // library, so the scan starts again when the worker runs out of work.
    WriteTestWav(dir.File("new.wav"));
    const auto notices = Add({dir.File("new.wav")});
    EXPECT_TRUE(scan.Cancelled(0));
    EXPECT_EQ(RowCount(), 1);
    ASSERT_TRUE(Eventually([&] { return scan.Count() == 2 && scan.Started(1); }));
    const int asked = scan.queries.load();
    scan.Finish(1);
    ASSERT_TRUE(log.WaitFor(kNoticeScanFinished));
    // The worker, idle again, looked for leftover work (there is none).
    ASSERT_TRUE(Eventually([&] { return scan.queries.load() > asked; }));
    EXPECT_FALSE(library->IsScanRunning());

    // A request that does not change the library restarts the scan only while automatic scanning
    // is on and an interrupted scan left work.
    const int queries = scan.queries.load();
    RequestRemoveTracks(*library, nullptr, {});
    ASSERT_TRUE(log.WaitFor(kNoticeRemoveFinished));
    ASSERT_TRUE(Eventually([&] { return scan.queries.load() > queries; })) << "the idle worker asked";
    EXPECT_EQ(scan.Count(), 2u) << "no work left: no scan";
    scan.unfinished.store(true);
    log.Clear();
    RequestRemoveTracks(*library, nullptr, {});
    ASSERT_TRUE(log.WaitFor(kNoticeRemoveFinished));
    ASSERT_TRUE(Eventually([&] { return scan.Count() == 3 && scan.Started(2); }));
    scan.unfinished.store(false);  // a scan that runs to its end leaves no work
    scan.Finish(2);
    ASSERT_TRUE(log.WaitFor(kNoticeScanFinished));
    EXPECT_TRUE(Eventually([&] { return !library->IsScanRunning(); }));

    // PauseScan interrupts without queuing anything; with automatic scanning off, leftover work
    // alone does not start a scan.
    library->SetAutoScan(false);
    library->Post(kRequestStartScan, 0, 0);
    ASSERT_TRUE(Eventually([&] { return scan.Count() == 4 && scan.Started(3); }));
    const int resets = scan.resets.load();
    library->Post(kRequestPauseScan, 0, 0);
    EXPECT_TRUE(Eventually([&] { return scan.Cancelled(3); }));
    EXPECT_GT(scan.resets.load(), resets);
    log.Clear();
    RequestRemoveTracks(*library, nullptr, {});
    ASSERT_TRUE(log.WaitFor(kNoticeRemoveFinished));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(scan.Count(), 4u) << "leftover work without automatic scanning starts nothing";
    library->Close();
    library->SetScanProvider(nullptr);
    ASSERT_EQ(library->Open(DbPath()), 0);
}

TEST_F(LibraryJobTest, CancelJobStopsAnyJobButQueuingStopsOnlyTheScan) {
    auto gate = Ref<GateJob>::Adopt(new GateJob(false));
    library->QueueJob(Ref<GateJob>::Share(gate.get()).Detach());
    ASSERT_TRUE(gate->WaitStarted());
    library->QueueJob(new GateJob(true));  // queuing does not interrupt a job that is not the scan
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(gate->IsCancelled());
    library->Post(kRequestCancelJob, 0, 0);
    EXPECT_TRUE(Eventually([&] { return gate->endedByCancel(); }));
}

// A play counted a moment before exit is a save still queued when the Library closes; it must
// reach the row, while other queued work is dropped as before.
TEST_F(LibraryJobTest, CloseWritesTheSavesStillQueuedAndDropsTheRest) {
    WriteTestWav(dir.File("one.wav"));
    WriteTestWav(dir.File("two.wav"));
    Add({dir.File("one.wav")});
    auto record = Load(1);

    // Written on request while the Library stays open.
    record->SetPlayCount(3);
    record->Save(kUpdatePlayStatistics);
    EXPECT_TRUE(library->WriteQueuedSaves(5000));
    EXPECT_EQ(QueryInt("SELECT PlayCount FROM libtracks WHERE Key = 1;"), 3);
    EXPECT_TRUE(library->IsOpen());

    // The worker is held, so the save and the add wait in the queues when Close comes.
    auto gate = Ref<GateJob>::Adopt(new GateJob);
    library->QueueJob(Ref<GateJob>::Share(gate.get()).Detach());
    ASSERT_TRUE(gate->WaitStarted());
    record->SetPlayCount(4);
    record->SetLastPlay(1700000000);
    record->Save(kUpdatePlayStatistics);
    RequestAddPaths(*library, {dir.File("two.wav")});
    library->Close();

    EXPECT_TRUE(gate->endedByCancel());
    EXPECT_EQ(QueryInt("SELECT PlayCount FROM libtracks WHERE Key = 1;"), 4);
    EXPECT_EQ(QueryInt("SELECT LastPlay FROM libtracks WHERE Key = 1;"), 1700000000);
    EXPECT_EQ(RowCount(), 1) << "the queued add is dropped, not run";
    EXPECT_EQ(record->GetRefCount(), 1);
}

TEST_F(LibraryJobTest, CloseGivesBackEveryReferenceStillQueued) {
    const auto keys = std::vector<std::int64_t>{1, 2};
    WriteTestWav(dir.File("one.wav"));
    Add({dir.File("one.wav")});
    auto record = Load(1);
    auto list = Ref<TestOwner>::Adopt(new TestOwner(nullptr));

    // The worker is held, so everything below waits in the queues when Close comes.
    auto gate = Ref<GateJob>::Adopt(new GateJob);
    library->QueueJob(Ref<GateJob>::Share(gate.get()).Detach());
    ASSERT_TRUE(gate->WaitStarted());
    record->Save(kUpdateEverything);
    RequestSaveTracks(*library, {record});
    RequestRemoveTracks(*library, list.get(), keys);
    RequestSaveList(*library, list.get());
    RequestAddPaths(*library, {dir.File("one.wav")});
    auto queued = Ref<GateJob>::Adopt(new GateJob);
    library->QueueJob(Ref<GateJob>::Share(queued.get()).Detach());
    EXPECT_GT(record->GetRefCount(), 1);

    library->Close();
    EXPECT_TRUE(gate->endedByCancel()) << "Close cancels the running job";
    EXPECT_FALSE(queued->started()) << "no queued job starts once Close began";
    EXPECT_EQ(record->GetRefCount(), 1);
    EXPECT_EQ(list->GetRefCount(), 1);
    EXPECT_EQ(queued->GetRefCount(), 1);
    EXPECT_EQ(gate->GetRefCount(), 1);
    EXPECT_TRUE(library->GetPath().empty());

    // Requests posted to a Library that never opens are given back when it goes.
    Library* unopened = nullptr;
    ASSERT_EQ(CreateLibrary(5, &unopened), 0);
    record->Save(kUpdatePlayStatistics);  // owner saves through `library`, which is closed now
    RequestRemoveTracks(*unopened, list.get(), keys);
    EXPECT_EQ(list->GetRefCount(), 2);
    unopened->Release();
    EXPECT_EQ(list->GetRefCount(), 1);
    library->Close();  // the Save above was queued on the closed Library
    EXPECT_EQ(record->GetRefCount(), 1);
}

}  // namespace
}  // namespace tavu::library::test
