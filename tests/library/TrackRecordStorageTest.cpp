// Track records and their rows: insert, load and update round trips on a real library file,
// duplicates, deck marks, writing only what changed, odd texts and damaged blobs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "library/JobTransaction.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/TrackRecord.h"
#include "support/TempDir.h"

namespace tavu::library {
namespace {

// Each test gets a freshly prepared library file in its own temporary folder, with one open
// connection. The helpers read counts, Position values and whole records back through that same
// connection.
class TrackRows : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_EQ(PrepareLibraryFile(path_, &error), 0) << error;
        ASSERT_EQ(connection_.Open(path_, &error), 0) << error;
    }

    sqlite3* db() { return connection_.get(); }

    // The table name is pasted into the SQL as it is. Only the test's own literal names are
    // passed.
    std::int64_t Count(const std::string& table = "libtracks") {
        Statement statement;
        EXPECT_EQ(statement.Prepare(db(), ("SELECT count(*) FROM " + table).c_str()), SQLITE_OK);
        EXPECT_EQ(statement.Step(), SQLITE_ROW);
        return sqlite3_column_int64(statement.get(), 0);
    }

    // Position is the column where the deck marks end up, as the play-statistics test shows. The
    // test fails if the key has no row.
    std::int64_t Position(std::int64_t key) {
        Statement statement;
        EXPECT_EQ(statement.Prepare(db(), ("SELECT Position FROM libtracks WHERE Key = " + std::to_string(key)).c_str()),
                  SQLITE_OK);
        EXPECT_EQ(statement.Step(), SQLITE_ROW);
        return sqlite3_column_int64(statement.get(), 0);
    }

    // Passes nullptr as the fourth argument and adopts the result. A missing row gives an empty
    // Ref and a failed expectation.
    Ref<TrackRecord> Load(std::int64_t key, const char* table = "libtracks") {
        TrackRecord* record = nullptr;
        EXPECT_EQ(TrackRecordByKey(db(), table, key, nullptr, &record), 0);
        return Ref<TrackRecord>::Adopt(record);
    }

    // A record with a distinct value in every stored field.
    static Ref<TrackRecord> Filled(const std::string& url) {
        // Each field gets a value no other field shares, so a value landing in the wrong column
        // shows up in the comparison.
        auto record = Ref<TrackRecord>::Adopt(new MpegTrackRecord);
        record->SetName("Song Name");
        record->EditFields([&](TrackFields& f) {
            f.url = url;
            f.album = "Album";
            f.artist = "Artist";
            f.genre = "Genre";
            f.comment = "Comment";
            f.composer = "Composer";
            f.grouping = "Grouping";
            f.kind = "MPEG Audio File";
            f.format = "MPEG-1, Layer 3";
            f.id3Tag = "v2.3";
            f.encoder = "Encoder";
            f.status = 3;
            f.sampleRate = 44100;
            f.bitRate = 192000;
            f.rating = 4;
            f.playCount = 17;
            f.trackNumber = 5;
            f.trackTotal = 12;
            f.discNumber = 1;
            f.discTotal = 2;
            f.channels = 1;
            f.year = 1999;
            f.compilation = 1;
            // Time and size go past 32 bits so that 64-bit column storage is checked.
            f.time = 10'000'000'000LL;  // beyond 32 bits
            f.size = 5'000'000'000LL;
            f.bpm = 128.25;
            f.dateAdded = 1'000'000'000;
            f.dateModified = 1'000'000'100;
            f.lastPlay = 1'000'000'200;
        });
        record->SetPeakData({0, 1, 2, 250, 255});
        // The extreme int64 values check that the beat grid blob keeps all 64 bits and the sign.
        record->SetBeatGrid({-10, 20, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()});
        auto cues = Ref<CueList>::Adopt(new CueList);
        // The cues include a negative position and a position of 2^40. This checks signed 64-bit
        // positions in the Cues blob.
        cues->Points() = {{2, 0, 0}, {2, 4410, 0}, {1, -1, 7}, {1, 1LL << 40, 0}};
        record->SetCueList(cues.get());
        return record;
    }

    // Gives an empty vector when the record has no cue list. A record with no list therefore
    // compares equal to one with an empty list.
    static std::vector<CuePoint> CuesOf(const TrackRecord& record) {
        CueList* list = nullptr;
        if (record.GetCueList(&list) != 0) return {};
        auto held = Ref<CueList>::Adopt(list);
        return held->Points();
    }

    // Compares every stored part: the fields, the name and the three blobs. The key is checked
    // separately by the callers.
    static void ExpectSameStoredValues(const TrackRecord& a, const TrackRecord& b) {
        EXPECT_EQ(a.GetFields(), b.GetFields());
        EXPECT_EQ(a.GetName(), b.GetName());
        EXPECT_EQ(a.GetPeakData(), b.GetPeakData());
        EXPECT_EQ(a.GetBeatGrid(), b.GetBeatGrid());
        EXPECT_EQ(CuesOf(a), CuesOf(b));
    }

    tavu::test::TempDir dir_;
    std::string path_ = dir_.File("library.vlb");
    LibraryConnection connection_;
};

TEST_F(TrackRows, EveryFieldAndBlobSurvivesInsertAndLoad) {
    auto record = Filled("file:///music/song.mp3");
    ASSERT_EQ(record->Insert(db()), 0);
    // Insert fills in the row key, and the key is always positive.
    ASSERT_GT(record->GetKey(), 0);
    // A new row starts with no deck marks.
    EXPECT_EQ(Position(record->GetKey()), 0);

    auto loaded = Load(record->GetKey());
    ASSERT_TRUE(loaded);
    // The loaded class follows the ".mp3" extension of the stored URL.
    EXPECT_NE(dynamic_cast<MpegTrackRecord*>(loaded.get()), nullptr) << "class follows the URL's extension";
    EXPECT_EQ(loaded->GetKey(), record->GetKey());
    ExpectSameStoredValues(*record, *loaded);
    EXPECT_EQ(loaded->GetBeatGridCount(), 4u);
    EXPECT_EQ(loaded->GetPeakDataSize(), 5u);

    // A CD track goes to adstracks and comes back as a CD record.
    auto cd = Ref<TrackRecord>::Adopt(new CdTrackRecord);
    // The ".cda" URL sends the record to adstracks instead of libtracks.
    cd->SetUrl("file:///3.cda");
    ASSERT_EQ(cd->Insert(db()), 0);
    EXPECT_EQ(Count("adstracks"), 1);
    EXPECT_NE(dynamic_cast<CdTrackRecord*>(Load(cd->GetKey(), "adstracks").get()), nullptr);

    TrackRecord* none = nullptr;
    // A missing key gives 5 and leaves the out pointer null.
    EXPECT_EQ(TrackRecordByKey(db(), "libtracks", 999, nullptr, &none), 5);
    EXPECT_EQ(none, nullptr);
}

// The second insert reports success, but its key stays 0 and the first row keeps its artist.
TEST_F(TrackRows, SecondInsertOfTheSameUrlWritesNothing) {
    auto first = Filled("file:///music/same.mp3");
    ASSERT_EQ(first->Insert(db()), 0);
    auto second = Filled("file:///music/same.mp3");
    second->SetArtist("Someone Else");
    EXPECT_EQ(second->Insert(db()), 0);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(second->GetKey(), 0) << "the duplicate did not become a row";
    EXPECT_EQ(Load(first->GetKey())->GetArtist(), "Artist");

    // URLs differing only in case are different files.
    auto other = Filled("file:///music/SAME.mp3");
    // URL matching is case sensitive, so this insert adds a second row.
    EXPECT_EQ(other->Insert(db()), 0);
    EXPECT_EQ(Count(), 2);
}

// A full update writes every edited field except the URL and dateAdded. The expected fields below
// are the edited ones with those two put back to their stored values.
TEST_F(TrackRows, UpdateEverythingWritesAllEditsButNotKeyPathOrDateAdded) {
    auto record = Filled("file:///music/a.mp3");
    ASSERT_EQ(record->Insert(db()), 0);
    const std::int64_t key = record->GetKey();

    auto edited = Load(key);
    edited->SetName("New Name");
    edited->EditFields([](TrackFields& f) {
        f.url = "file:///elsewhere.mp3";
        f.dateAdded = 5;
        f.album = "A2";
        f.artist = "B2";
        f.genre = "C2";
        f.comment = "D2";
        f.composer = "E2";
        f.grouping = "F2";
        f.kind = "K2";
        f.format = "F3";
        f.id3Tag = "v2.4";
        f.encoder = "E3";
        f.status = 0;
        f.sampleRate = 48000;
        f.bitRate = 1;
        f.rating = 5;
        f.playCount = 18;
        f.trackNumber = 6;
        f.trackTotal = 13;
        f.discNumber = 2;
        f.discTotal = 3;
        f.channels = 2;
        f.year = 2001;
        f.compilation = 0;
        f.time = 7;
        f.size = 8;
        f.bpm = 99.5;
        f.dateModified = 1'100'000'000;
        f.lastPlay = 1'100'000'001;
    });
    edited->SetPeakData({9, 9});
    edited->SetBeatGrid({});
    // A null cue list clears the stored cues. The empty beat grid does the same for the grid.
    edited->SetCueList(nullptr);
    ASSERT_EQ(edited->Update(db(), kUpdateEverything), 0);

    auto reloaded = Load(key);
    TrackFields expected = edited->GetFields();
    expected.url = "file:///music/a.mp3";
    expected.dateAdded = 1'000'000'000;
    EXPECT_EQ(reloaded->GetFields(), expected);
    EXPECT_EQ(reloaded->GetName(), "New Name");
    EXPECT_EQ(reloaded->GetPeakData(), (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(reloaded->GetBeatGridCount(), 0u);
    EXPECT_TRUE(CuesOf(*reloaded).empty());
    EXPECT_EQ(Count(), 1);
}

// Two copies of one row: the analysis stores its results through one, the information dialog
// saves an edit through the other, which was read before the analysis finished.
TEST_F(TrackRows, StaleRecordWritesOnlyWhatItChanged) {
    // The record is stored with no beat grid and tempo 0, so the analysis results below are told
    // apart from the stored ones.
    auto record = Filled("file:///music/b.mp3");
    record->SetBeatGrid({});
    record->SetBpm(0);
    ASSERT_EQ(record->Insert(db()), 0);
    const std::int64_t key = record->GetKey();

    // Both copies are read before either writes, so each remembers the same original row.
    auto dialogCopy = Load(key);
    auto analysisCopy = Load(key);
    analysisCopy->SetBpm(124.5);
    analysisCopy->SetBeatGrid({100, -200, 300});
    analysisCopy->EditFields([](TrackFields& f) { f.status = 0; });
    ASSERT_EQ(analysisCopy->Update(db(), kUpdateEverything), 0);

    dialogCopy->SetArtist("O'Brien");
    // The dialog copy writes only the artist, because its other values still match what it read.
    // That is why the analysis' tempo, grid and status survive its update.
    ASSERT_EQ(dialogCopy->Update(db(), kUpdateEverything), 0);

    auto stored = Load(key);
    EXPECT_EQ(stored->GetArtist(), "O'Brien");
    EXPECT_DOUBLE_EQ(stored->GetBpm(), 124.5);
    EXPECT_EQ(stored->GetBeatGrid(), (std::vector<std::int64_t>{100, -200, 300}));
    EXPECT_EQ(stored->GetStatus(), 0);

    // A record that never met its row (no remembered values) writes every column.
    auto blind = Filled("file:///ignored.mp3");
    blind->SetKey(key);
    ASSERT_EQ(blind->Update(db(), kUpdateEverything), 0);
    EXPECT_DOUBLE_EQ(Load(key)->GetBpm(), 128.25);
    EXPECT_EQ(Load(key)->GetBeatGridCount(), 4u);
}

// In SetDeckMarkChanges the first argument clears marks and the second sets them, as the unload
// below shows. Each update applies its change to the stored Position and does not overwrite it.
TEST_F(TrackRows, PlayStatisticsUpdateWritesOnlyItsColumnsAndEachDeckKeepsItsOwnMark) {
    auto record = Filled("file:///music/c.mp3");
    ASSERT_EQ(record->Insert(db()), 0);
    const std::int64_t key = record->GetKey();

    auto deckA = Load(key);
    auto deckB = Load(key);
    deckA->SetArtist("not saved by a statistics update");
    deckA->SetPlayCount(18);
    deckA->SetLastPlay(1'200'000'000);
    deckA->SetDeckMarkChanges(0, kDeckMarkDeckA);
    // A statistics update writes the play count, the last-play time and the deck marks. It does
    // not write the artist edit.
    ASSERT_EQ(deckA->Update(db(), kUpdatePlayStatistics), 0);
    EXPECT_EQ(Position(key), kDeckMarkDeckA);

    deckB->SetDeckMarkChanges(0, kDeckMarkDeckB);
    ASSERT_EQ(deckB->Update(db(), kUpdatePlayStatistics), 0);
    // Deck B's record never saw mark A, yet both bits end up set, because only B's own change is
    // applied.
    EXPECT_EQ(Position(key), kDeckMarkDeckA | kDeckMarkDeckB);

    // Clearing A leaves B's mark in place.
    deckA->SetDeckMarkChanges(kDeckMarkDeckA, 0);  // unloaded from deck A
    ASSERT_EQ(deckA->Update(db(), kUpdatePlayStatistics), 0);
    EXPECT_EQ(Position(key), kDeckMarkDeckB);

    auto stored = Load(key);
    EXPECT_EQ(stored->GetArtist(), "Artist");
    EXPECT_EQ(stored->GetPlayCount(), 18);
    EXPECT_EQ(stored->GetLastPlay(), 1'200'000'000);

    // The artist edit is still pending and a later full update writes it.
    ASSERT_EQ(deckA->Update(db(), kUpdateEverything), 0);
    // The statistics update did not count the artist edit as saved, so this full update still
    // writes it.
    EXPECT_EQ(Load(key)->GetArtist(), "not saved by a statistics update");
}

// Status 5 means the key has no row. Status 4 means a bad argument: the unknown update flag 2 or a
// null connection. Status 1 means the SQL failed.
TEST_F(TrackRows, FailedWritesAreNeverReportedAsSuccess) {
    auto record = Filled("file:///music/d.mp3");
    record->SetKey(12345);
    EXPECT_EQ(record->Update(db(), kUpdateEverything), 5) << "no such row";
    EXPECT_EQ(record->Update(db(), kUpdatePlayStatistics), 5);
    EXPECT_EQ(record->Update(db(), 2), 4);
    EXPECT_EQ(record->Update(nullptr, 0), 4);
    EXPECT_EQ(record->Insert(nullptr), 4);

    // With the table dropped, both insert and update fail with 1 rather than 0.
    ASSERT_EQ(Execute(db(), "DROP TABLE libtracks;"), SQLITE_OK);
    EXPECT_EQ(record->Insert(db()), 1);
    EXPECT_EQ(record->Update(db(), kUpdateEverything), 1);
}

// If the transaction is rolled back, the record must keep its edits and its deck mark change
// pending. The next update then writes them, even with no new change.
TEST_F(TrackRows, AWriteRolledBackAfterItsStatementIsWrittenAgainByTheNextUpdate) {
    auto record = Filled("file:///music/e.mp3");
    ASSERT_EQ(record->Insert(db()), 0);
    const std::int64_t key = record->GetKey();

    for (const int flag : {kUpdateEverything, kUpdatePlayStatistics}) {
        SCOPED_TRACE(flag);
        // Position is reset each time round, because the committed first pass leaves mark A set.
        ASSERT_EQ(Execute(db(), "UPDATE libtracks SET Position = 0;"), SQLITE_OK);
        auto edited = Load(key);
        edited->SetArtist("Lost Edit " + std::to_string(flag));
        edited->SetPlayCount(40 + flag);
        edited->SetDeckMarkChanges(0, kDeckMarkDeckA);
        {
            JobTransaction transaction(db());
            ASSERT_TRUE(transaction.Begin(nullptr));
            ASSERT_EQ(edited->Update(db(), flag, &transaction), 0);
            // The rollback undoes the row write, which the unchanged Position below confirms.
            transaction.Rollback();  // as when the commit cannot get the file
        }
        EXPECT_EQ(Position(key), 0);

        // The next write happens with no new edit and no new mark change: both must still go.
        JobTransaction transaction(db());
        ASSERT_TRUE(transaction.Begin(nullptr));
        ASSERT_EQ(edited->Update(db(), flag, &transaction), 0);
        ASSERT_TRUE(transaction.Commit(nullptr));
        EXPECT_EQ(Load(key)->GetPlayCount(), 40 + flag);
        if (flag == kUpdateEverything) {
            // The expected text shows that kUpdateEverything is 0. Only a full update writes the
            // artist.
            EXPECT_EQ(Load(key)->GetArtist(), "Lost Edit 0");
        }
        EXPECT_EQ(Position(key), kDeckMarkDeckA);
    }
}

// Checks that ThenApply merges two changes into one that acts as applying them in order. It covers
// all 8^5 = 32768 combinations of 3-bit values.
TEST(DeckMarkChanges, OneMergedChangeActsAsBothInTurn) {
    // Every combination of three bits' worth of masks and stored marks.
    for (int x = 0; x < 8; ++x)
        for (int s1 = 0; s1 < 8; ++s1)
            for (int c1 = 0; c1 < 8; ++c1)
                for (int s2 = 0; s2 < 8; ++s2)
                    for (int c2 = 0; c2 < 8; ++c2) {
                        // Applied in turn: set s1, clear c1, set s2, clear c2. Example: x = 0, s1
                        // = 1, c1 = 0, s2 = 0, c2 = 1 gives 1, then 1, then 1, then 0.
                        const int inTurn = ((((x | s1) & ~c1) | s2) & ~c2);
                        const DeckMarkChange both = ThenApply({s1, c1}, {s2, c2});
                        // The merged change is applied once, set before clear. For the example
                        // above it must end with bit 0 cleared, even though the first change set
                        // it.
                        ASSERT_EQ((x | both.set) & ~both.clear, inTurn) << x << s1 << c1 << s2 << c2;
                    }
}

TEST_F(TrackRows, OddTextsAreStoredSafelyAndFoundAgain) {
    const std::string nonUtf8 = "caf\xE9 \xFF\xFE end";
    // The second é takes bytes 127 and 128. It is dropped whole, not cut in half, which leaves 127
    // bytes.
    const std::string longUtf8 = std::string(125, 'a') + "\xC3\xA9\xC3\xA9";  // 129 bytes, é at 125 and 127
    struct Case {
        const char* what;
        std::string url;
        std::string artist;  // as set
        std::string stored;  // as read back
    };
    const Case cases[] = {
        {"apostrophes", "file:///O'Brien's.mp3", "O'Brien", "O'Brien"},
        {"printf and SQL signs", "file:///100%25.mp3", "%s %d %% %q '; DROP TABLE libtracks; --", "%s %d %% %q '; DROP TABLE libtracks; --"},
        {"double quotes and backslashes", "file:///q.mp3", "\"Q\" \\n \\", "\"Q\" \\n \\"},
        {"cut at the limit on a character boundary", "file:///long.mp3", longUtf8, std::string(125, 'a') + "\xC3\xA9"},
        {"embedded NUL ends the text", "file:///nul.mp3", std::string("before\0after", 12), "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = Filled(c.url);
        record->SetArtist(c.artist);
        record->SetName(c.artist);
        ASSERT_EQ(record->Insert(db()), 0);
        auto loaded = Load(record->GetKey());
        EXPECT_EQ(loaded->GetArtist(), c.stored);
        EXPECT_EQ(loaded->GetUrl(), c.url);
        // Each odd URL is found again by lookup, so the second insert writes nothing and keeps key
        // 0.
        auto again = Filled(c.url);  // found again by its URL
        EXPECT_EQ(again->Insert(db()), 0);
        EXPECT_EQ(again->GetKey(), 0);
    }
    // One row per case shows that no duplicate was written and that the DROP TABLE text was stored
    // only as text.
    EXPECT_EQ(Count(), static_cast<std::int64_t>(std::size(cases)));

    // Bytes that are not UTF-8 in a stored row are shown as replacement characters.
    const SqlText sql(sqlite3_mprintf("UPDATE libtracks SET Album = '%q' WHERE Key = 1;", nonUtf8.c_str()));
    ASSERT_EQ(Execute(db(), sql.get()), SQLITE_OK);
    // Key 1 is the first row inserted above. Each byte that is not UTF-8 becomes U+FFFD (EF BF
    // BD): one for \xE9 and two for \xFF\xFE.
    EXPECT_EQ(Load(1)->GetAlbum(), "caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD end");
}

TEST_F(TrackRows, NonFiniteTempoNeverReachesAStatement) {
    auto record = Filled("file:///music/e.mp3");
    record->SetBpm(std::numeric_limits<double>::infinity());
    // Infinity and NaN are stored as 0, and so is 1.0. The value 1.01 is kept.
    EXPECT_EQ(record->GetBpm(), 0.0);
    record->SetBpm(std::nan(""));
    EXPECT_EQ(record->GetBpm(), 0.0);
    record->SetBpm(1.0);
    EXPECT_EQ(record->GetBpm(), 0.0);
    record->SetBpm(1.01);
    EXPECT_DOUBLE_EQ(record->GetBpm(), 1.01);
    ASSERT_EQ(record->Insert(db()), 0);

    // A row whose tempo holds an infinity (written by something else) loads as unknown and can be
    // saved again.
    ASSERT_EQ(Execute(db(), ("UPDATE libtracks SET Bpm = 1e999 WHERE Key = " + std::to_string(record->GetKey())).c_str()),
              SQLITE_OK);
    // SQLite reads 1e999 as infinity. Loading turns it into 0, so the later full update writes a
    // finite tempo and succeeds.
    auto loaded = Load(record->GetKey());
    EXPECT_EQ(loaded->GetBpm(), 0.0);
    loaded->SetComment("saved");
    EXPECT_EQ(loaded->Update(db(), kUpdateEverything), 0);
    EXPECT_EQ(Load(record->GetKey())->GetComment(), "saved");
}

// Blobs in a row are read as untrusted bytes: a blob whose count or size does not match what is
// there is read as absent.
TEST_F(TrackRows, DamagedBlobsLoadWithoutReadingBeyondThem) {
    // Each case inserts a row with a hand-made Cues blob and BeatGrid blob and checks how many
    // items load. PeakFile is always the 2 bytes 00 FF, so that blob is read independently of the
    // damaged ones.
    struct Case {
        const char* what;
        const char* cues;  // hex of the Cues blob
        const char* grid;  // hex of the BeatGrid blob
        std::size_t cueCount;
        std::size_t gridCount;
    };
    // One cue entry: kind 1, 4 ignored bytes, position 16, second position 0.
    const std::string entry = "01000000" "00000000" "1000000000000000" "0000000000000000";
    const std::string twoEntries = entry + entry;
    // A count of 1000 with only two entries present makes the whole cue list absent.
    const std::string cuesClaim1000 = "E8030000" + twoEntries;
    const std::string cuesNegative = "FFFFFFFF" + twoEntries;
    // The count is 2, but the second entry is only 2 bytes long, so no cues load at all.
    const std::string cuesHalfEntry = "02000000" + entry + "0100";
    const std::string cuesTwo = "02000000" + twoEntries;
    const Case cases[] = {
        {"count larger than the entries", cuesClaim1000.c_str(), "", 0, 0},
        {"negative count", cuesNegative.c_str(), "", 0, 0},
        {"second entry cut short", cuesHalfEntry.c_str(), "", 0, 0},
        {"shorter than a count", "0100", "", 0, 0},
        {"two whole entries", cuesTwo.c_str(), "", 2, 0},
        {"beat grid not a multiple of 8 bytes", "00000000", "0100000000000000020000000000", 0, 0},
        {"beat grid of whole items", "00000000", "01000000000000000200000000000000", 0, 2},
    };
    // The keys start at 101 and are given explicitly, so each case gets its own row and URL.
    std::int64_t key = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++key;
        const std::string sql = "INSERT INTO libtracks (Key, Path, Cues, BeatGrid, PeakFile) VALUES (" +
                                std::to_string(key) + ", 'file:///" + std::to_string(key) + ".wav', X'" + c.cues +
                                "', X'" + c.grid + "', X'00FF')";
        ASSERT_EQ(Execute(db(), sql.c_str()), SQLITE_OK) << sqlite3_errmsg(db());
        auto loaded = Load(key);
        ASSERT_TRUE(loaded);
        const auto cues = CuesOf(*loaded);
        EXPECT_EQ(cues.size(), c.cueCount);
        // Every decoded cue equals kind 1, position 16, second position 0. This shows that the 4
        // bytes after the kind are skipped.
        for (const auto& cue : cues) EXPECT_EQ(cue, (CuePoint{1, 16, 0}));
        // A 14-byte grid is not a whole number of 8-byte items and gives 0. A 16-byte grid gives
        // 2. An empty grid blob gives 0.
        EXPECT_EQ(loaded->GetBeatGridCount(), c.gridCount);
        EXPECT_EQ(loaded->GetPeakData(), (std::vector<std::uint8_t>{0, 0xFF}));
    }
    // A row read by something that is not "SELECT *" is refused.
    Statement narrow;
    ASSERT_EQ(narrow.Prepare(db(), "SELECT Key, Path FROM libtracks"), SQLITE_OK);
    ASSERT_EQ(narrow.Step(), SQLITE_ROW);
    TrackRecord* record = nullptr;
    // A row from a statement that does not return the full set of columns is refused with 4, and
    // no record is made.
    EXPECT_EQ(TrackRecordFromRow(narrow.get(), nullptr, &record), 4);
    EXPECT_EQ(record, nullptr);
}

}  // namespace
}  // namespace tavu::library
