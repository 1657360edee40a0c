// Track list queries on a real library file: the order of every sort column both ways, the filter
// on user text, paging at the edges, and the agreement of pages, TrackRecordAt and IndexOf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "TrackListTestSupport.h"
#include "library/ColumnIds.h"

namespace tavu::library::test {
namespace {

class TrackListQueries : public ListFixture {
protected:
    // Checks that the pages, TrackRecordAt and IndexOf agree on every position of the list.
    void ExpectAgreement(TrackList& list, const std::vector<std::int64_t>& keys, const std::string& what) {
        // CountTracks(0) counts the rows the filter lets through; CountTracks(1), as the filter
        // test shows, counts the whole table.
        EXPECT_EQ(list.CountTracks(0), static_cast<std::int64_t>(keys.size())) << what;
        for (std::size_t p = 0; p < keys.size(); ++p) {
            EXPECT_EQ(list.IndexOfKey(keys[p]), static_cast<std::int64_t>(p)) << what << " key " << keys[p];
            TrackRecord* record = nullptr;
            // Each position is fetched singly and must give the same key as the page read, and
            // IndexOf of that record must point back to it.
            ASSERT_EQ(list.TrackRecordAt(&record, static_cast<std::int64_t>(p)), 0) << what;
            EXPECT_EQ(record->GetKey(), keys[p]) << what << " position " << p;
            EXPECT_EQ(list.IndexOf(record), static_cast<std::int64_t>(p)) << what;
            // TrackRecordAt hands over a reference the caller must release.
            record->Release();
        }
    }
};

// SQL "CASE Key WHEN 1 THEN a WHEN 2 THEN b ... END" for tracks 1 to 5.
std::string PerTrack(const std::vector<std::string>& values) {
    // For {"3", "0"} this gives "CASE Key WHEN 1 THEN 3 WHEN 2 THEN 0 END"; a key past the list
    // gets SQL NULL, since there is no ELSE.
    std::string text = "CASE Key";
    for (std::size_t i = 0; i < values.size(); ++i) text += " WHEN " + std::to_string(i + 1) + " THEN " + values[i];
    return text + " END";
}

struct SortCase {
    int column;
    std::string set;                       // assignments for tracks 1 to 5
    std::vector<std::int64_t> ascending;  // expected keys, ascending
};

TEST_F(TrackListQueries, EveryColumnSortsBothWaysWithTheKeyBreakingTies) {
    // Five tracks with keys 1 to 5 and one name, so each case sets its column by key and
    // everything else ties.
    for (int i = 0; i < 5; ++i) AddTrack("Same");
    const auto col = [](const char* name, const std::vector<std::string>& values) {
        return std::string(name) + " = " + PerTrack(values);
    };
    // Worked: Status 3,0,1,0,2 for keys 1 to 5 sorts as 0 (keys 2 and 4, tie broken by key), 1
    // (3), 2 (5), 3 (1), giving 2,4,3,5,1. For DiscNumber, key 3 (disc 0) comes first, then disc 1
    // with total 2 (keys 2, 5) before total 3 (key 1), then disc 2 (key 4). NULL sorts before any
    // text, empty or not, as Album and Comment show, and Size and Time use values beyond 32 bits.
    const SortCase cases[] = {
        {kColumnStatus, col("Status", {"3", "0", "1", "0", "2"}), {2, 4, 3, 5, 1}},
        {kColumnAlbum, col("Album", {"'b'", "'a'", "NULL", "'a'", "'c'"}), {3, 2, 4, 1, 5}},
        // Binary order: capitals before small letters, non-ASCII last.
        {kColumnArtist, col("Artist", {"'Zed'", "'abc'", "'Abc'", "'zed'", "'Äx'"}), {3, 1, 2, 4, 5}},
        {kColumnBpm, col("Bpm", {"128.5", "0", "90", "128.25", "174"}), {2, 3, 4, 1, 5}},
        {kColumnBitRate, col("BitRate", {"320000", "128000", "192000", "128000", "256000"}), {2, 4, 3, 5, 1}},
        {kColumnComment, col("Comment", {"'x'", "''", "'y'", "''", "NULL"}), {5, 2, 4, 1, 3}},
        {kColumnComposer, col("Composer", {"'m'", "'l'", "'k'", "'j'", "'i'"}), {5, 4, 3, 2, 1}},
        {kColumnDateAdded, col("DateAdded", {"300", "100", "500", "200", "400"}), {2, 4, 1, 5, 3}},
        {kColumnDateModified, col("DateModified", {"5", "4", "5", "1", "2"}), {4, 5, 2, 1, 3}},
        // Equal disc numbers go by the disc total, then the key.
        {kColumnDiscNumber,
         col("DiscNumber", {"1", "1", "0", "2", "1"}) + ", " + col("DiscTotal", {"3", "2", "0", "2", "2"}),
         {3, 2, 5, 1, 4}},
        {kColumnGenre, col("Genre", {"'Rock'", "'Jazz'", "'Ambient'", "'Rock'", "'House'"}), {3, 5, 2, 1, 4}},
        {kColumnGrouping, col("Grouping", {"'b'", "'b'", "'b'", "'a'", "'a'"}), {4, 5, 1, 2, 3}},
        {kColumnKind,
         col("Kind", {"'Wave Audio File'", "'MPEG Audio File'", "'MPEG Audio File'", "'Wave Audio File'",
                      "'CD Audio File'"}),
         {5, 2, 3, 1, 4}},
        {kColumnLastPlay, col("LastPlay", {"0", "0", "10", "5", "0"}), {1, 2, 5, 4, 3}},
        {kColumnRating, col("Rating", {"5", "3", "0", "3", "1"}), {3, 5, 2, 4, 1}},
        {kColumnPlayCount, col("PlayCount", {"10", "2", "33", "4", "1"}), {5, 2, 4, 1, 3}},
        {kColumnSampleRate, col("SampleRate", {"48000", "44100", "44100", "96000", "22050"}), {5, 2, 3, 1, 4}},
        {kColumnSize, col("Size", {"5000000000", "1000", "3000000", "1000", "20"}), {5, 2, 4, 3, 1}},
        {kColumnName, col("Name", {"'Song B'", "'Song A'", "'song a'", "'Song C'", "'Intro'"}), {5, 2, 1, 4, 3}},
        {kColumnTime, col("Time", {"100", "50", "10000000000", "50", "75"}), {2, 4, 5, 1, 3}},
        {kColumnTrackNumber,
         col("TrackNumber", {"2", "1", "1", "0", "2"}) + ", " + col("TrackTotal", {"10", "12", "10", "10", "9"}),
         {4, 3, 2, 5, 1}},
        {kColumnYear, col("Year", {"1999", "2001", "0", "1999", "1985"}), {3, 5, 1, 4, 2}},
        {kColumnPosition, col("Position", {"0", "6", "1", "2", "0"}), {1, 5, 3, 4, 2}},
    };
    // Exactly one case per sort id from 0 to kColumnPosition: adding or removing a case without a
    // matching column change stops the build.
    static_assert(std::size(cases) == kColumnPosition + 1);
    // Puts every sortable column to one value before each case, so only the case's column differs
    // and ties fall to the key; SampleRate stays 44100 rather than 0.
    const std::string reset =
        "UPDATE libtracks SET Status=0, Album='', Artist='', Bpm=0, BitRate=0, Comment='', Composer='', DateAdded=0, "
        "DateModified=0, DiscNumber=0, DiscTotal=0, Genre='', Grouping='', Kind='', LastPlay=0, Rating=0, PlayCount=0, "
        "SampleRate=44100, Size=0, Name='', Time=0, TrackNumber=0, TrackTotal=0, Year=0, Position=0";

    for (const SortCase& c : cases) {
        // The column's SQL sort expression labels failures.
        const std::string what = FindColumn(c.column)->sortExpression;
        Sql(reset);
        Sql("UPDATE libtracks SET " + c.set);
        auto list = LibraryTrackList();
        // Direction 0 is ascending and 1 descending.
        ASSERT_EQ(list->SetSort(c.column, 0), 0);
        // Read in pages of two, so the five rows span two full pages and one partial one.
        EXPECT_EQ(Keys(*list, 2), c.ascending) << what << " ascending";
        ExpectAgreement(*list, c.ascending, what + " ascending");

        ASSERT_EQ(list->SetSort(c.column, 1), 0);
        // The descending order is the exact reverse, so ties also break by descending key.
        std::vector<std::int64_t> descending(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_EQ(Keys(*list, 2), descending) << what << " descending";
        ExpectAgreement(*list, descending, what + " descending");
    }
}

TEST_F(TrackListQueries, TheFilterMatchesUserTextLiterallyWithLikeWildcards) {
    const auto add = [&](const std::string& name, std::function<void(TrackFields&)> edit) { return AddTrack(name, edit); };
    // Keys follow the order of insertion, as the trailing numbers show; the filter cases below
    // name tracks by them.
    add("O'Neil Blues", [](TrackFields& f) { f.artist = "Van Morrison"; });                   // 1
    add("back\\slash", [](TrackFields& f) { f.album = "Paths"; });                              // 2
    add("Ünïcode Song", [](TrackFields& f) { f.comment = "naïve"; });                           // 3
    add("Four", [](TrackFields& f) { f.album = "100% Pure"; });                                 // 4
    add("Five", [](TrackFields& f) { f.artist = "1000 Maniacs"; });                             // 5
    add("Six", [](TrackFields& f) { f.grouping = "a_b"; });                                     // 6
    add("Seven", [](TrackFields& f) { f.composer = "axb"; });                                   // 7
    add("Eight", [](TrackFields& f) { f.genre = "Jazz"; f.year = 1999; f.bitRate = 320000; });  // 8

    struct FilterCase {
        std::string filter;
        std::set<std::int64_t> keys;
    };
    const std::set<std::int64_t> all{1, 2, 3, 4, 5, 6, 7, 8};
    // 100% matches 100% Pure and 1000 Maniacs because % matches anything; a_b matches axb because
    // _ matches one character; an empty filter and a lone % match all eight.
    const FilterCase cases[] = {
        {"", all},
        {"o'neil", {1}},        // quotes are literal; ASCII letters fold case
        {"'", {1}},
        {"\\", {2}},            // a backslash is an ordinary character
        {"naïve", {3}},
        {"NAÏVE", {}},          // non-ASCII letters do not fold case
        {"Ünï", {3}},
        {"100%", {4, 5}},       // % is a wildcard: "100" followed by anything
        {"a_b", {6, 7}},        // _ matches any one character
        {"%", all},
        {"jazz", {8}},
        {"MPEG", {}},           // Kind is not searched
        {"1999", {}},           // nor are numbers
        {"320", {}},
        {"x'); DROP TABLE libtracks; --", {}},
        {"\"Four\"", {}},
    };
    // One list serves every filter, so each SetFilter replaces the previous one.
    auto list = LibraryTrackList();
    for (const FilterCase& c : cases) {
        list->SetFilter(c.filter);
        const auto keys = Keys(*list);
        EXPECT_EQ(std::set<std::int64_t>(keys.begin(), keys.end()), c.keys) << "filter " << c.filter;
        // The set comparison above would hide a track returned twice; the size check catches it.
        EXPECT_EQ(keys.size(), c.keys.size()) << "no track twice for " << c.filter;
        EXPECT_EQ(list->CountTracks(0), static_cast<std::int64_t>(c.keys.size())) << c.filter;
        // CountTracks(1) ignores the filter and stays 8.
        EXPECT_EQ(list->CountTracks(1), 8) << c.filter;
        ExpectAgreement(*list, keys, "filter " + c.filter);
        if (c.keys.count(1) == 0) {
            EXPECT_EQ(list->IndexOfKey(1), -1) << "a track the filter hides has no position";
        }
    }

    // The library list keeps a filter's matches between queries; a change written by another
    // connection (the Library's jobs) is seen by the next query.
    list->SetFilter("jazz");
    EXPECT_EQ(list->CountTracks(0), 1);

    // A filter longer than a search could be is refused and the list keeps its filter: SQLite
    // would refuse its pattern and every query would come back empty.
    EXPECT_EQ(list->SetFilter(std::string(kMaxFilterBytes + 1, 'j')), 4);
    EXPECT_EQ(list->SetFilter(std::string(100000, 'j')), 4);
    EXPECT_EQ(list->GetFilter(), "jazz");
    // A pattern of exactly kMaxFilterBytes bytes is accepted; it needs that many minus two
    // characters in one field, which no track has, so the count is 0.
    EXPECT_EQ(list->SetFilter("%" + std::string(kMaxFilterBytes - 2, '_') + "%"), 0);
    EXPECT_EQ(list->CountTracks(0), 0);
    list->SetFilter("jazz");
    const std::int64_t added = add("Nine", [](TrackFields& f) { f.genre = "Acid Jazz"; });
    // The new Acid Jazz track joins Jazz without a new SetFilter, so the matches are found again
    // on the next query.
    EXPECT_EQ(list->CountTracks(0), 2);
    EXPECT_GE(list->IndexOfKey(added), 0);
    Sql("UPDATE libtracks SET Genre = 'Blues' WHERE Key = 8");
    // After key 8 turns to Blues only the added track still matches.
    EXPECT_EQ(Keys(*list), (std::vector<std::int64_t>{added}));
}

TEST_F(TrackListQueries, PagingAtTheEdges) {
    auto list = LibraryTrackList();
    std::vector<ListRow> rows(50);
    int read = -1;
    EXPECT_EQ(list->CountTracks(0), 0);
    // Code 5 means nothing at that position: an empty list, an offset at or past the end, or
    // TrackRecordAt outside the list.
    EXPECT_EQ(list->ReadPage(rows.data(), 0, 50, &read), 5) << "empty list";
    EXPECT_EQ(read, 0);
    TrackRecord* record = nullptr;
    EXPECT_EQ(list->TrackRecordAt(&record, 0), 5);
    EXPECT_EQ(list->IndexOfKey(1), -1);

    Sql("BEGIN;");
    for (int i = 0; i < 120; ++i) AddTrack("Track " + std::to_string(i));
    Sql("COMMIT;");
    // Every track has the default sample rate, so the key alone decides the order and position p
    // holds key p + 1.
    ASSERT_EQ(list->SetSort(kColumnSampleRate, 0), 0);  // every value equal: the key alone orders
    EXPECT_EQ(list->ReadPage(rows.data(), 0, 0, &read), 0) << "limit 0 reads nothing";
    EXPECT_EQ(read, 0);
    // Offset 100 with limit 50 on 120 rows reads the remaining 20, the last being key 120 at index
    // 19.
    EXPECT_EQ(list->ReadPage(rows.data(), 100, 50, &read), 0) << "last partial page";
    EXPECT_EQ(read, 20);
    EXPECT_EQ(rows[19].key, 120);
    EXPECT_EQ(list->ReadPage(rows.data(), 120, 50, &read), 5) << "past the end";
    EXPECT_EQ(read, 0);
    // Code 4 marks bad arguments, a negative offset or a null buffer, as distinct from 5 for an
    // empty result.
    EXPECT_EQ(list->ReadPage(rows.data(), -1, 50, &read), 4);
    EXPECT_EQ(list->ReadPage(nullptr, 0, 50, &read), 4);

    std::vector<std::int64_t> expected(120);
    for (int i = 0; i < 120; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
    // Pages of 50 cover positions 0-49, 50-99 and 100-119.
    EXPECT_EQ(Keys(*list, 50), expected) << "pages join without gaps or repeats";
    EXPECT_EQ(list->TrackRecordAt(&record, 120), 5);
    EXPECT_EQ(list->TrackRecordAt(nullptr, 0), 4);
    ASSERT_EQ(list->TrackRecordAt(&record, 119), 0);
    EXPECT_EQ(record->GetKey(), 120);
    // Names were numbered from 0, so key 120 is Track 119.
    EXPECT_EQ(record->GetName(), "Track 119");
    record->Release();

    // A query that fails is not an empty page.
    Sql("DROP TABLE libtracks; CREATE TABLE libtracks (Key INTEGER PRIMARY KEY);");
    // With its columns gone the query fails, and ReadPage reports 1 instead of the empty-list 5.
    EXPECT_EQ(list->ReadPage(rows.data(), 0, 50, &read), 1);
    EXPECT_EQ(read, 0);
}

TEST_F(TrackListQueries, IndexOfFollowsASortChange) {
    const std::int64_t a = AddTrack("Zulu", [](TrackFields& f) { f.artist = "Alpha"; });
    AddTrack("Mike", [](TrackFields& f) { f.artist = "Bravo"; });
    AddTrack("Alpha", [](TrackFields& f) { f.artist = "Charlie"; });
    auto list = LibraryTrackList();
    TrackRecord* record = nullptr;
    // The default sort is by artist, so Alpha's track, key a, is first.
    ASSERT_EQ(list->TrackRecordAt(&record, 0), 0);  // sorted by artist
    auto held = Ref<TrackRecord>::Adopt(record);
    EXPECT_EQ(held->GetKey(), a);
    ASSERT_EQ(list->SetSort(kColumnName, 0), 0);
    // By name ascending, Alpha, Mike, Zulu: a, named Zulu, moves to 2, and to 0 when descending.
    EXPECT_EQ(list->IndexOf(held.get()), 2);
    ASSERT_EQ(list->SetSort(kColumnName, 1), 0);
    EXPECT_EQ(list->IndexOf(held.get()), 0);
    list->SetFilter("Bravo");
    // The Bravo filter hides a, so it has no index.
    EXPECT_EQ(list->IndexOf(held.get()), -1);
    EXPECT_EQ(list->IndexOf(nullptr), -1);
}

TEST_F(TrackListQueries, BadSortIdsFallBackOrAreRefused) {
    // Artists c, b, a for keys 1, 2, 3, so Artist descending yields 1, 2, 3.
    for (int i = 0; i < 3; ++i) AddTrack("T" + std::to_string(i), [&](TrackFields& f) { f.artist = std::string(1, char('c' - i)); });
    // Stored sort values out of range, text, NULL, a real and one beyond 32 bits, with SortOrder 7
    // as a bad direction: each falls back to Artist descending.
    for (const char* stored : {"99", "-5", "23", "'Artist; DROP TABLE libtracks'", "NULL", "1e9", "4294967298"}) {
        Sql(std::string("UPDATE libplaylists SET Sort = ") + stored + ", SortOrder = 7 WHERE Key = 1");
        auto list = LibraryTrackList();
        EXPECT_EQ(list->GetSort(), kColumnArtist) << stored;
        EXPECT_EQ(list->GetSortOrder(), 1) << stored;
        EXPECT_EQ(Keys(*list), (std::vector<std::int64_t>{1, 2, 3})) << stored;  // Artist descending
    }
    auto list = LibraryTrackList();
    // 23 is one past kColumnPosition, the last of the 23 sort ids the sort test covers.
    for (int bad : {-1, 23, 1000}) {
        EXPECT_EQ(list->SetSort(bad, 0), 4) << bad;
        EXPECT_EQ(list->GetSort(), kColumnArtist);
    }
    // The text with DROP TABLE in it was not run as SQL.
    EXPECT_EQ(list->CountTracks(1), 3) << "the table is still there";
}

TEST_F(TrackListQueries, RowsAreFormattedIntoCells) {
    AddTrack("Song", [](TrackFields& f) {
        f.album = std::string(126, 'a') + "é";  // 128 bytes: cut by the record to 126 + nothing
        f.bpm = 128.25;
        // 192999 shows as 192 kbps: bits per second divided by 1000 with the fraction cut.
        f.bitRate = 192999;
        f.discNumber = 1;
        f.discTotal = 2;
        f.trackNumber = 0;
        f.trackTotal = 12;
        // 3 × 1048576 bytes shows as 3.00 MB, so the unit is 1048576 bytes.
        f.size = 3 * 1048576;
        f.sampleRate = 44100;
        // 205 seconds and 10 frames at 44100 Hz show as 3:25, the remainder dropped.
        f.time = 44100LL * 205 + 10;
        f.rating = 0;
        f.playCount = 7;
        f.year = 0;
        f.dateAdded = 0;
        f.lastPlay = 1000000000;
    });
    AddTrack("Odd");
    // A 300-byte comment fills the cell, cut to kCellBytes - 1 bytes before the terminator.
    Sql("UPDATE libtracks SET Position = 7, Comment = '" + std::string(300, 'x') + "' WHERE Key = 1");
    Sql("UPDATE libtracks SET SampleRate = 0, Bpm = NULL, Name = NULL, Position = 4, Artist = 'zz' WHERE Key = 2");
    auto list = LibraryTrackList();
    std::vector<ListRow> rows(2);
    int read = 0;
    ASSERT_EQ(list->ReadPage(rows.data(), 0, 2, &read), 0);
    ASSERT_EQ(read, 2);
    const ListRow& row = rows[0];
    EXPECT_EQ(row.key, 1);
    EXPECT_STREQ(row.cells[kColumnStatus], "ABN");
    EXPECT_STREQ(row.cells[kColumnBpm], "128.25");
    EXPECT_STREQ(row.cells[kColumnBitRate], "192 kbps");
    EXPECT_STREQ(row.cells[kColumnDiscNumber], "1 of 2");
    EXPECT_STREQ(row.cells[kColumnTrackNumber], "") << "track 0 shows nothing even with a total";
    EXPECT_STREQ(row.cells[kColumnSize], "3.00 MB");
    EXPECT_STREQ(row.cells[kColumnTime], "3:25");
    EXPECT_STREQ(row.cells[kColumnSampleRate], "44100");
    // A zero rating, year and date added show empty.
    EXPECT_STREQ(row.cells[kColumnRating], "");
    EXPECT_STREQ(row.cells[kColumnPlayCount], "7");
    EXPECT_STREQ(row.cells[kColumnYear], "");
    EXPECT_STREQ(row.cells[kColumnDateAdded], "");
    EXPECT_NE(std::strlen(row.cells[kColumnLastPlay]), 0u);
    // The last-play date text must fit one line.
    EXPECT_EQ(std::strchr(row.cells[kColumnLastPlay], '\n'), nullptr);
    EXPECT_STREQ(row.cells[kColumnName], "Song");
    EXPECT_STREQ(row.cells[kColumnKind], "MPEG Audio File");
    EXPECT_EQ(std::strlen(row.cells[kColumnComment]), static_cast<std::size_t>(kCellBytes - 1));

    const ListRow& odd = rows[1];
    EXPECT_STREQ(odd.cells[kColumnStatus], "B");
    EXPECT_STREQ(odd.cells[kColumnTime], "") << "no rate, no time";
    EXPECT_STREQ(odd.cells[kColumnBpm], "");
    EXPECT_STREQ(odd.cells[kColumnName], "");
}

TEST(TrackListCells, LongTextIsCutAtACharacterBoundary) {
    // 252 ASCII bytes then a two-byte letter: the letter would end past the 253-byte limit.
    const std::string text = std::string(252, 'a') + "é";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Four leading columns, then one value per list column in id order, with the long name at
    // kColumnName's place, to form the row FormatRow reads.
    std::string sql = "SELECT 0, 0, 0, 1";
    for (int id = 0; id < kListColumnCount; ++id) sql += id == kColumnName ? ", '" + text + "'" : ", 0";
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    ListRow row;
    TrackList::FormatRow(statement, row);
    // The limit is 253 bytes: the letter would end at byte 254, so it is dropped whole, leaving
    // 252 a's rather than half a character.
    EXPECT_EQ(std::string(row.cells[kColumnName]), std::string(252, 'a'));
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

}  // namespace
}  // namespace tavu::library::test
