// Track list settings: sort, direction and column settings saved through SaveSettings (what the
// Library's save job runs) and read back by a new list; damaged settings rows; disc album fields.
#include <gtest/gtest.h>

#include <algorithm>

#include "LibraryJobFixture.h"
#include "TrackListTestSupport.h"
#include "library/ColumnIds.h"
#include "library/DiscList.h"

namespace tavu::library::test {
namespace {

class TrackListSettings : public ListFixture {
protected:
    // Runs the list's save as the Library's job does: in one transaction on another connection.
    void SaveAsTheJobDoes(TrackList& list) {
        // A second connection to the same file, as the job has, with the save inside one
        // BEGIN/COMMIT.
        LibraryConnection job;
        ASSERT_EQ(job.Open(path_), 0);
        Execute(job.get(), "BEGIN;");
        EXPECT_EQ(list.SaveSettings(job.get()), 0);
        Execute(job.get(), "COMMIT;");
    }
    // Returns the first column of the single row the query yields.
    std::int64_t CountRows(const std::string& sql) {
        Statement statement;
        EXPECT_EQ(statement.Prepare(db(), sql.c_str()), SQLITE_OK) << sql;
        EXPECT_EQ(statement.Step(), SQLITE_ROW);
        return sqlite3_column_int64(statement.get(), 0);
    }
    // Collects positions in column-id order, checking that each entry reports its own id.
    static std::vector<int> Positions(const TrackList& list) {
        std::vector<int> positions;
        for (int i = 0; i < kListColumnCount; ++i) {
            ColumnSetting setting;
            EXPECT_EQ(list.GetColumn(i, &setting), 0);
            EXPECT_EQ(setting.columnId, i);
            positions.push_back(setting.position);
        }
        return positions;
    }
};

TEST_F(TrackListSettings, SortDirectionAndColumnsSurviveASaveButTheFilterDoesNot) {
    auto list = LibraryTrackList();
    EXPECT_EQ(list->GetSort(), kColumnArtist);
    ColumnSetting setting;
    ASSERT_EQ(list->GetColumn(kColumnBpm, &setting), 0);
    // Fields are column id, hidden, position and width, in the order of the libcolumns values
    // below; BPM defaults to position 3 and width 100.
    EXPECT_EQ(setting, (ColumnSetting{kColumnBpm, 0, 3, 100})) << "defaults without rows";
    // GetColumn takes ids 0 to 21; 22 and a null out pointer give code 4.
    EXPECT_EQ(list->GetColumn(22, &setting), 4);
    EXPECT_EQ(list->GetColumn(0, nullptr), 4);

    ASSERT_EQ(list->SetSort(kColumnYear, 1), 0);
    list->SetFilter("some search");
    ASSERT_EQ(list->SetColumn(kColumnBpm, {kColumnBpm, 1, 3, 77}), 0);
    EXPECT_EQ(list->SetColumn(kColumnBpm, {kColumnAlbum, 1, 3, 77}), 4) << "an entry belongs to its column";
    SaveAsTheJobDoes(*list);
    // One row per list column, 22 in all; Sort 21 is kColumnYear's stored id, SortOrder 1 is
    // descending, and the filter is saved as empty.
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM libcolumns WHERE Playlist = 1"), 22);
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM libplaylists WHERE Key = 1 AND Sort = 21 AND SortOrder = 1 AND Filter = ''"), 1);

    // A second save updates the rows in place.
    ASSERT_EQ(list->SetColumn(kColumnBpm, {kColumnBpm, 0, 3, 88}), 0);
    SaveAsTheJobDoes(*list);
    // Still 22 rows in the whole table: the second save updated rather than added.
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM libcolumns"), 22);

    // Read back by a new SourceList (a reload of the same one carries its current list's filter).
    sources_->Close();
    // Closing and reopening the SourceList makes a list that reads only what the file holds.
    ASSERT_EQ(sources_->Open(library_, path_), 0);
    auto reloaded = LibraryTrackList();
    EXPECT_EQ(reloaded->GetSort(), kColumnYear);
    EXPECT_EQ(reloaded->GetSortOrder(), 1);
    EXPECT_EQ(reloaded->GetFilter(), "");
    ASSERT_EQ(reloaded->GetColumn(kColumnBpm, &setting), 0);
    EXPECT_EQ(setting, (ColumnSetting{kColumnBpm, 0, 3, 88}));
    EXPECT_EQ(Positions(*reloaded), Positions(*list));
}

TEST_F(TrackListSettings, DamagedColumnRowsAreSkippedOrDefaulted) {
    // Rows out of order, an unknown column, a repeated column, odd widths and positions, texts.
    Sql("INSERT INTO libcolumns VALUES (NULL, 1, 5, 1, 0, 120)");    // Comment moved leftmost
    Sql("INSERT INTO libcolumns VALUES (NULL, 1, 40, 0, 2, 90)");    // no such column
    Sql("INSERT INTO libcolumns VALUES (NULL, 1, -1, 0, 2, 90)");
    Sql("INSERT INTO libcolumns VALUES (NULL, 1, 'x', 0, 2, 90)");
    Sql("INSERT INTO libcolumns VALUES (NULL, 1, 5, 0, 9, 10)");     // repeat: the first row counts
    Sql("INSERT INTO libcolumns VALUES (NULL, 1, 3, 0, 0, -50)");    // BPM: same position, bad width
    Sql("INSERT INTO libcolumns VALUES (NULL, 1, 2, 0, 999, 99999)");  // Artist: both out of range
    Sql("INSERT INTO libcolumns VALUES (NULL, 1, 1, NULL, NULL, 'wide')");
    Sql("INSERT INTO libcolumns VALUES (NULL, 2, 0, 1, 21, 5)");     // another playlist's row
    auto list = LibraryTrackList();
    ColumnSetting setting;
    ASSERT_EQ(list->GetColumn(kColumnComment, &setting), 0);
    // Comment takes its first row: hidden, width 120; the later repeat with width 10 is ignored.
    EXPECT_EQ(setting.hidden, 1);
    EXPECT_EQ(setting.width, 120);
    ASSERT_EQ(list->GetColumn(kColumnBpm, &setting), 0);
    EXPECT_EQ(setting.width, 100) << "default width";
    ASSERT_EQ(list->GetColumn(kColumnArtist, &setting), 0);
    // Width 99999 is out of range and Artist falls back to 150.
    EXPECT_EQ(setting.width, 150);
    ASSERT_EQ(list->GetColumn(kColumnStatus, &setting), 0);
    EXPECT_EQ(setting.hidden, 0) << "another playlist's row is not read";
    auto positions = Positions(*list);
    std::vector<int> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    // Whatever the rows say, positions come out as each of 0 to 21 exactly once.
    for (int i = 0; i < kListColumnCount; ++i) EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i) << "positions are a permutation";
    EXPECT_LT(positions[kColumnComment], positions[kColumnName]) << "stored order kept";

    // Saving completes the rows the file lacked.
    SaveAsTheJobDoes(*list);
    // After the save each of the 22 columns has a row, including those the file lacked.
    EXPECT_EQ(CountRows("SELECT COUNT(DISTINCT Column) FROM libcolumns WHERE Playlist = 1 AND Column BETWEEN 0 AND 21"), 22);
    auto reloaded = LibraryTrackList();
    // The saved rows give a new list the same positions.
    EXPECT_EQ(Positions(*reloaded), positions);
}

TEST_F(TrackListSettings, DiscAlbumFieldsAreCopiedToTheDiscsTracksOnSave) {
    // A disc playlist with key 4 whose two tracks are tied to it through adscontainer, each row
    // taking the track key last inserted.
    Sql("INSERT INTO adsplaylists VALUES (4, 'Old Album', 20, 0, '', 'Old Artist', 0, '', '', 'm', 'u', 1, '2', 'TOC', 0)");
    for (int n = 1; n <= 2; ++n) {
        Sql("INSERT INTO adstracks (Name, Path, TrackNumber, Artist, DateModified, Position) VALUES ('T', 'file:///" +
            std::to_string(n) + ".cda', " + std::to_string(n) + ", 'Old Artist', 0, 0)");
        Sql("INSERT INTO adscontainer VALUES (NULL, 4, last_insert_rowid())");
    }
    // A track outside the disc, with another artist, to show the save touches only the disc's
    // tracks.
    Sql("INSERT INTO adstracks (Name, Path, Artist, DateModified) VALUES ('Other disc', 'file:///1.cda', 'Keep', 0)");
    Sql("INSERT INTO sources VALUES (NULL, '4', 3, '/media/cdrom')");
    ASSERT_EQ(sources_->Reload(), 0);
    TrackList* list = nullptr;
    // The list at index 1 of the reloaded sources is expected to be the disc's list.
    ASSERT_EQ(sources_->GetList(1, &list), 0);
    auto held = Ref<TrackList>::Adopt(list);
    auto* disc = dynamic_cast<DiscList*>(list);
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->GetArtist(), "Old Artist");
    EXPECT_EQ(disc->GetDiscTotal(), 2);
    EXPECT_EQ(disc->FormatDisc(), "1 of 2");
    EXPECT_EQ(disc->GetMediaId(), "m");
    EXPECT_FALSE(disc->IsAlbumChanged());

    disc->SetName("New Album");
    SaveAsTheJobDoes(*disc);
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM adstracks WHERE Artist = 'Old Artist'"), 2) << "name alone: tracks untouched";

    disc->SetArtist("O'Brien");
    disc->SetYear(2001);
    // Changing artist or year marks the album changed; the save below clears the mark.
    EXPECT_TRUE(disc->IsAlbumChanged());
    SaveAsTheJobDoes(*disc);
    EXPECT_FALSE(disc->IsAlbumChanged());
    // The apostrophe in O'Brien is stored intact, and each disc track gets the new album, artist,
    // year and a nonzero DateModified.
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM adstracks WHERE Artist = 'O''Brien' AND Album = 'New Album' AND Year = 2001 "
                        "AND DateModified > 0"),
              2);
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM adstracks WHERE Artist = 'Keep' AND DateModified = 0"), 1);
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM adsplaylists WHERE Key = 4 AND Artist = 'O''Brien' AND Name = 'New Album'"), 1);
    // Saving a disc list also writes its 22 column rows under the disc's playlist key.
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM adscolumns WHERE Playlist = 4"), 22);
}

TEST_F(TrackListSettings, RequestedSavesAndRemovalsAreCarriedOutByTheLibrarysJobs) {
    ASSERT_EQ(library_->Open(path_), 0);
    auto list = LibraryTrackList();
    ASSERT_EQ(list->SetSort(kColumnBpm, 1), 0);
    // Reference count before the request, to wait for its return.
    const std::int32_t held = list->GetRefCount();
    ASSERT_EQ(list->RequestSaveSettings(), 0);
    // The request holds a reference until the worker's job has written the list and given it back.
    ASSERT_TRUE(WaitForRefCount(*list, held));
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM libplaylists WHERE Key = 1 AND Sort = " + std::to_string(kColumnBpm) +
                        " AND SortOrder = 1"),
              1);

    const std::int64_t gone = AddTrack("Gone");
    const std::int64_t kept = AddTrack("Kept");
    // Only the requested key is removed; the other track stays.
    ASSERT_EQ(list->RequestRemove({gone}), 0);
    ASSERT_TRUE(WaitForRefCount(*list, held));
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM libtracks WHERE Key = " + std::to_string(gone)), 0);
    EXPECT_EQ(CountRows("SELECT COUNT(*) FROM libtracks WHERE Key = " + std::to_string(kept)), 1);
    library_->Close();
}

TEST_F(TrackListSettings, AListKnowsItsSourceAndTheLibraryThatSavesIt) {
    auto list = LibraryTrackList();
    // The list's source has the fixture's Library; a list made by hand has none.
    EXPECT_EQ(list->GetSaveTarget(), library_);
    MediaSource* source = nullptr;
    ASSERT_EQ(list->GetSource(&source), 0);
    EXPECT_EQ(source->GetKind(), kSourceKindLibrary);
    source->Release();
    // Null arguments to DeleteTrack and SaveSettings give code 4.
    EXPECT_EQ(list->DeleteTrack(nullptr, 1), 4);
    EXPECT_EQ(list->SaveSettings(nullptr), 4);
}

}  // namespace
}  // namespace tavu::library::test
