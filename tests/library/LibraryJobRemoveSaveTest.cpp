// The remove and save jobs through the Library: rows removed by key, what a list object decides,
// records saved, deck marks fixed at the moment Save is called.
#include <filesystem>

#include "LibraryJobFixture.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"

namespace tavu::library::test {
namespace {

namespace fs = std::filesystem;

// A list object that deletes nothing (as the audio-disc lists) and counts what it was asked.
class KeepingList final : public RefObject, public LibraryListWriter {
public:
    int DeleteTrack(sqlite3*, std::int64_t) override {
        ++asked;
        return 3;
    }
    int SaveSettings(sqlite3* db) override {
        return Execute(db, "UPDATE libplaylists SET SortOrder = 1 WHERE Key = 1;") == SQLITE_OK ? 0 : 1;
    }
    int asked = 0;
};

class LibraryJobRemoveSaveTest : public LibraryJobTest {
protected:
    // Adds n WAV files; their keys in order.
    std::vector<std::int64_t> AddTracks(int n) {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) {
            paths.push_back(dir.File("track" + std::to_string(i) + ".wav"));
            WriteTestWav(paths.back());
        }
        std::vector<std::int64_t> keys;
        for (const auto& notice : Add(paths))
            if (notice.code == kNoticeTrackProcessed) keys.push_back(notice.key);
        log.Clear();
        return keys;
    }
};

TEST_F(LibraryJobRemoveSaveTest, RemovesByKeyAndAnnouncesOnlyRowsRemoved) {
    const auto keys = AddTracks(3);
    ASSERT_EQ(keys.size(), 3u);

    RequestRemoveTracks(*library, nullptr, {keys[0], keys[2], 999999});
    ASSERT_TRUE(log.WaitFor(kNoticeRemoveFinished));
    const auto codes = log.Codes();
    EXPECT_EQ(codes, (std::vector<Word>{kNoticeRemoveStarted, kNoticeTrackRemoved, kNoticeTrackRemoved,
                                        kNoticeRemoveFinished}));
    EXPECT_EQ(log.WithCode(kNoticeRemoveStarted)[0].a, 3) << "the number of keys asked for";
    EXPECT_EQ(log.WithCode(kNoticeTrackRemoved)[0].a, keys[0]);
    EXPECT_EQ(log.WithCode(kNoticeTrackRemoved)[1].a, keys[2]);
    EXPECT_EQ(QueryInt("SELECT Key FROM libtracks;"), keys[1]);
    EXPECT_EQ(RowCount(), 1);

    // A list that does not delete removes nothing; the job still starts and ends, and gives the
    // list back.
    log.Clear();
    auto list = Ref<KeepingList>::Adopt(new KeepingList);
    RequestRemoveTracks(*library, list.get(), {keys[1]});
    ASSERT_TRUE(log.WaitFor(kNoticeRemoveFinished));
    EXPECT_EQ(log.Count(kNoticeTrackRemoved), 0u);
    EXPECT_EQ(list->asked, 1);
    EXPECT_EQ(RowCount(), 1);
    EXPECT_TRUE(WaitForRefCount(*list, 1));
}

TEST_F(LibraryJobRemoveSaveTest, SavesAChangedRecordAndReportsARecordWithoutRow) {
    const auto keys = AddTracks(2);
    auto record = Load(keys[0]);
    record->SetArtist("The Night Shift");
    record->SetRating(80);
    EXPECT_EQ(record->Save(kUpdateEverything), 3);
    ASSERT_TRUE(log.WaitFor(kNoticeTracksSaved));
    EXPECT_EQ(QueryTexts("SELECT Artist FROM libtracks WHERE Key = " + std::to_string(keys[0]) + ";"),
              std::vector<std::string>{"The Night Shift"});
    EXPECT_EQ(QueryInt("SELECT Rating FROM libtracks WHERE Key = " + std::to_string(keys[0]) + ";"), 80);

    // A record whose row went meanwhile: a failure notice, not a save notice.
    auto gone = Load(keys[1]);
    RequestRemoveTracks(*library, nullptr, {keys[1]});
    ASSERT_TRUE(log.WaitFor(kNoticeRemoveFinished));
    log.Clear();
    gone->SetRating(20);
    gone->Save(kUpdateEverything);
    ASSERT_TRUE(log.WaitFor(kNoticeJobFailed));
    EXPECT_EQ(log.WithCode(kNoticeJobFailed)[0].b, kRequestSaveTrack);
    EXPECT_NE(log.WithCode(kNoticeJobFailed)[0].message.find("no longer in the library"), std::string::npos);
    EXPECT_EQ(log.Count(kNoticeTracksSaved), 0u);
    EXPECT_TRUE(WaitForRefCount(*record, 1)) << "the job gave its reference back";
    EXPECT_TRUE(WaitForRefCount(*gone, 1));
}

TEST_F(LibraryJobRemoveSaveTest, DeckMarksAreThoseOfTheMomentSaveWasCalled) {
    const auto keys = AddTracks(1);
    auto record = Load(keys[0]);
    const std::string position = "SELECT Position FROM libtracks WHERE Key = " + std::to_string(keys[0]) + ";";

    // The worker is held while the saves queue up, so every change below is made before any job
    // runs: each job must still write what its own Save asked for.
    auto gate = Ref<GateJob>::Adopt(new GateJob);
    library->QueueJob(Ref<GateJob>::Share(gate.get()).Detach());
    ASSERT_TRUE(gate->WaitStarted());
    record->SetDeckMarkChanges(0, kDeckMarkDeckA);  // loaded on deck A
    record->Save(kUpdatePlayStatistics);
    record->SetDeckMarkChanges(0, kDeckMarkNextTrack);  // then marked as the controller's next track
    record->Save(kUpdatePlayStatistics);
    gate->Open();
    ASSERT_TRUE(log.WaitFor(kNoticeTracksSaved, 2));
    EXPECT_EQ(QueryInt(position), kDeckMarkDeckA | kDeckMarkNextTrack);

    // Unloaded from deck A and loaded again: the mark is back.
    log.Clear();
    record->SetDeckMarkChanges(kDeckMarkDeckA, 0);
    record->Save(kUpdatePlayStatistics);
    record->SetDeckMarkChanges(0, kDeckMarkDeckA);
    record->Save(kUpdatePlayStatistics);
    ASSERT_TRUE(log.WaitFor(kNoticeTracksSaved, 2));
    EXPECT_EQ(QueryInt(position), kDeckMarkDeckA | kDeckMarkNextTrack);
}

TEST_F(LibraryJobRemoveSaveTest, ASaveWhoseCommitFailsIsReportedAndWrittenByTheNextSave) {
    const auto keys = AddTracks(1);
    auto record = Load(keys[0]);
    const std::string where = " FROM libtracks WHERE Key = " + std::to_string(keys[0]) + ";";
    record->SetArtist("The Night Shift");
    record->SetDeckMarkChanges(0, kDeckMarkDeckA);
    {
        // Another process reading the library: the save may write, but its commit has to wait for
        // the reader and gives up after the busy timeout.
        LibraryConnection reader;
        ASSERT_EQ(reader.Open(DbPath()), 0);
        ASSERT_EQ(Execute(reader.get(), "BEGIN;"), SQLITE_OK);
        Statement read;
        ASSERT_EQ(read.Prepare(reader.get(), "SELECT count(*) FROM libtracks;"), SQLITE_OK);
        ASSERT_EQ(read.Step(), SQLITE_ROW);
        record->Save(kUpdateEverything);
        ASSERT_TRUE(log.WaitFor(kNoticeJobFailed));
        read.Finalize();
        Execute(reader.get(), "COMMIT;");
    }
    EXPECT_EQ(log.WithCode(kNoticeJobFailed)[0].b, kRequestSaveTrack);
    EXPECT_EQ(log.Count(kNoticeTracksSaved), 0u);
    EXPECT_EQ(QueryTexts("SELECT Artist" + where), std::vector<std::string>{""});

    // Saved again without a new edit or mark change: what the lost save carried is written.
    log.Clear();
    record->Save(kUpdateEverything);
    ASSERT_TRUE(log.WaitFor(kNoticeTracksSaved));
    EXPECT_EQ(QueryTexts("SELECT Artist" + where), std::vector<std::string>{"The Night Shift"});
    EXPECT_EQ(QueryInt("SELECT Position" + where), kDeckMarkDeckA);
}

TEST_F(LibraryJobRemoveSaveTest, SaveTracksAndSaveList) {
    const auto keys = AddTracks(2);
    auto first = Load(keys[0]);
    auto second = Load(keys[1]);
    first->SetComment("first");
    second->SetComment("second");

    RequestSaveTracks(*library, {});  // an empty list writes nothing and tells nothing
    RequestSaveTracks(*library, {first, second});
    ASSERT_TRUE(log.WaitFor(kNoticeTracksSaved));
    EXPECT_EQ(QueryTexts("SELECT Comment FROM libtracks ORDER BY Key;"), (std::vector<std::string>{"first", "second"}));

    auto list = Ref<KeepingList>::Adopt(new KeepingList);
    RequestSaveList(*library, list.get());
    ASSERT_TRUE(log.WaitFor(kNoticeListSaved));
    EXPECT_EQ(log.WithCode(kNoticeListSaved)[0].a, PointerToWord(static_cast<RefObject*>(list.get())));
    EXPECT_EQ(QueryInt("SELECT SortOrder FROM libplaylists WHERE Key = 1;"), 1);
    EXPECT_EQ(log.Count(kNoticeTracksSaved), 1u);
    EXPECT_TRUE(WaitForRefCount(*first, 1));
    EXPECT_TRUE(WaitForRefCount(*list, 1));
}

}  // namespace
}  // namespace tavu::library::test
