// The library file as stored: tables, declared types, indices and initial rows read back from
// sqlite_master, re-opening, partial files and library paths that must be refused untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LibraryTestFiles.h"
#include "library/ColumnIds.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "support/TempDir.h"

namespace tavu::library {
namespace {

using test::ReadBytes;

// The rows of a one-column-or-more query, each row's columns joined with "|".
std::vector<std::string> Rows(sqlite3* db, const std::string& sql) {
    std::vector<std::string> rows;
    Statement statement;
    // A failed prepare is recorded with SQLite's message but does not stop the test.
    EXPECT_EQ(statement.Prepare(db, sql.c_str()), SQLITE_OK) << sqlite3_errmsg(db);
    while (statement.Step() == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
            if (i > 0) row += "|";
            const auto* text = sqlite3_column_text(statement.get(), i);
            // NULL columns print as the word NULL, while empty text prints as nothing. The initial
            // sources row "1|Library|1|" therefore shows an empty Path, not a NULL one.
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    return rows;
}

// Shared by libtracks and adstracks. It is compared character for character with sqlite_master, so
// any change in spacing or type text fails the layout test.
const std::string kTrackColumns =
    "(Key INTEGER PRIMARY KEY, Album TEXT, Artist TEXT, BeatGrid BLOB, BitRate INTEGER(8), Bpm NUMERIC(6, 2), "
    "Channels INTEGER(2), Comment TEXT, Compilation INTEGER(1), Composer TEXT, Cues BLOB, DateAdded INTEGER(10), "
    "DateModified INTEGER(10), DiscNumber INTEGER(4), DiscTotal INTEGER(4), Encoder TEXT, Format TEXT, Genre TEXT, "
    "Grouping TEXT, ID3Tag TEXT, Kind TEXT, LastPlay INTEGER(10), Name TEXT, Path TEXT, PeakFile BLOB, "
    "PlayCount INTEGER(6), Rating INTEGER(4), SampleRate INTEGER(6), Size INTEGER(20), Status INTEGER(4), "
    "Time INTEGER(20), TrackNumber INTEGER(4), TrackTotal INTEGER(4), Year INTEGER(4), Position INTEGER(4))";
// Column settings layout, shared by libcolumns and adscolumns.
const std::string kColumnSettings =
    "(Key INTEGER PRIMARY KEY, Playlist INTEGER, Column INTEGER, Hidden INTEGER(4), Position INTEGER, Width INTEGER)";
// Container layout, shared by libcontainer and adscontainer.
const std::string kContainer = "(Key INTEGER PRIMARY KEY, Playlist INTEGER, Track INTEGER)";

// Each test gets a fresh temporary folder holding the library file at path_, and connection_ is
// opened by PrepareAndOpen.
class LibraryFile : public ::testing::Test {
protected:
    tavu::test::TempDir dir_;
    std::string path_ = dir_.File("TAVU Music Library.vlb");
    LibraryConnection connection_;

    // A fatal assertion here ends only this helper, not the calling test.
    void PrepareAndOpen() {
        std::string error;
        ASSERT_EQ(PrepareLibraryFile(path_, &error), 0) << error;
        ASSERT_EQ(connection_.Open(path_, &error), 0) << error;
    }
    sqlite3* db() { return connection_.get(); }
};

TEST_F(LibraryFile, NewFileHasNineTablesWithTheStoredLayout) {
    PrepareAndOpen();
    EXPECT_EQ(Rows(db(), "SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY rowid"),
              (std::vector<std::string>{
                  "sources|CREATE TABLE sources (Key INTEGER PRIMARY KEY, Name TEXT, Kind INTEGER(4), Path TEXT)",
                  "libplaylists|CREATE TABLE libplaylists (Key INTEGER PRIMARY KEY, Name TEXT, Kind INTEGER(4), "
                  "Sort INTEGER(4), SortOrder INTEGER(4), Filter TEXT)",
                  "libcolumns|CREATE TABLE libcolumns " + kColumnSettings,
                  "libcontainer|CREATE TABLE libcontainer " + kContainer,
                  "libtracks|CREATE TABLE libtracks " + kTrackColumns,
                  "adsplaylists|CREATE TABLE adsplaylists (Key INTEGER PRIMARY KEY, Name TEXT, Sort INTEGER(4), "
                  "SortOrder INTEGER(4), Filter TEXT, Artist TEXT, Compilation INTEGER(1), Composer TEXT, "
                  "Genre TEXT, MediaId TEXT, MuId TEXT, DiscNumber INTEGER(4), DiscTotal TEXT, Toc TEXT, "
                  "Year INTEGER(4))",
                  "adscolumns|CREATE TABLE adscolumns " + kColumnSettings,
                  "adscontainer|CREATE TABLE adscontainer " + kContainer,
                  "adstracks|CREATE TABLE adstracks " + kTrackColumns,
              }));
    // The declared types as SQLite reports them to readers.
    EXPECT_EQ(Rows(db(), "SELECT name, type FROM pragma_table_info('libtracks') WHERE cid IN (0, 4, 5, 16, 28)"),
              (std::vector<std::string>{"Key|INTEGER", "BitRate|INTEGER(8)", "Bpm|NUMERIC(6, 2)", "Format|TEXT",
                                        "Size|INTEGER(20)"}));
}

TEST_F(LibraryFile, TrackTablesHaveTheSortIndicesAndOneOnPath) {
    PrepareAndOpen();
    // Both track tables must carry the same indices, named after the table.
    for (const std::string table : {"libtracks", "adstracks"}) {
        std::vector<std::string> expected;
        for (const std::string columns :
             {"Status", "Album", "Artist", "Bpm", "BitRate", "Comment", "Composer", "DateAdded", "DateModified",
              "DiscNumber, DiscTotal", "Genre", "Grouping", "Kind", "LastPlay", "Rating", "PlayCount", "SampleRate",
              "Size", "Name", "Time", "TrackNumber, TrackTotal", "Year", "Position",
              "Search", "Path"}) {
            // Text before the first comma names the index: "DiscNumber, DiscTotal" gives
            // libtracksDiscNumber. Text with no comma is used whole.
            const std::string suffix = columns.substr(0, columns.find(','));
            // Search is not a column. Its index covers seven text columns at once.
            if (columns == "Search") {
                expected.push_back("CREATE INDEX " + table + "Search ON " + table +
                                   " (Album, Artist, Comment, Composer, Genre, Grouping, Name)");
                continue;
            }
            expected.push_back("CREATE INDEX " + table + suffix + " ON " + table + " (" + columns + ")");
        }
        EXPECT_EQ(Rows(db(), "SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name='" + table +
                                 "' ORDER BY rowid"),
                  expected);
    }
    // Only tables whose name ends in "tracks" have any index.
    EXPECT_TRUE(Rows(db(), "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name NOT LIKE '%tracks'").empty());
    // The duplicate check of every insert finds its row through the index, not by reading the table.
    const auto plan = Rows(db(), "EXPLAIN QUERY PLAN SELECT Key FROM libtracks WHERE Path = 'file:///a.mp3'");
    ASSERT_FALSE(plan.empty());
    // The first plan row must name the Path index, which means the lookup uses it.
    EXPECT_NE(plan.front().find("libtracksPath"), std::string::npos) << plan.front();
}

TEST_F(LibraryFile, InitialRowsAreWrittenOnceAndDeckMarksClearedOnEveryOpen) {
    PrepareAndOpen();
    EXPECT_EQ(Rows(db(), "SELECT * FROM sources"), std::vector<std::string>{"1|Library|1|"});
    EXPECT_EQ(Rows(db(), "SELECT * FROM libplaylists"), std::vector<std::string>{"1|Library|1|2|0|"});
    for (const char* table : {"libcolumns", "libcontainer", "libtracks", "adsplaylists", "adscolumns",
                              "adscontainer", "adstracks"})
        EXPECT_EQ(Rows(db(), std::string("SELECT count(*) FROM ") + table), std::vector<std::string>{"0"}) << table;

    // Position values 6 and 1 are stored here and must read back as 0 after the reopen, while
    // Status keeps its values.
    ASSERT_EQ(Execute(db(), "INSERT INTO libtracks (Key, Path, Status, Position) VALUES (7, 'file:///a.mp3', 3, 6);"
                            "INSERT INTO adstracks (Key, Path, Status, Position) VALUES (8, 'file:///1.cda', 1, 1);"),
              SQLITE_OK);
    connection_.Close();
    // A second prepare of the same file must not add initial rows again.
    PrepareAndOpen();
    EXPECT_EQ(Rows(db(), "SELECT count(*) FROM sources"), std::vector<std::string>{"1"});
    EXPECT_EQ(Rows(db(), "SELECT count(*) FROM libplaylists"), std::vector<std::string>{"1"});
    EXPECT_EQ(Rows(db(), "SELECT Key, Status, Position FROM libtracks"), std::vector<std::string>{"7|3|0"});
    EXPECT_EQ(Rows(db(), "SELECT Key, Status, Position FROM adstracks"), std::vector<std::string>{"8|1|0"});
}

TEST_F(LibraryFile, CreatingAFileAnotherProgramIsCreatingWaitsForItsWrites) {
    // The other program has begun creating the same new file and still holds the write lock.
    LibraryConnection other;
    ASSERT_EQ(other.Open(path_), 0);
    // BEGIN IMMEDIATE takes the write lock at once. The table created next stays uncommitted until
    // the thread below commits.
    ASSERT_EQ(Execute(other.get(), "BEGIN IMMEDIATE;"), SQLITE_OK);
    ASSERT_EQ(CreateLibraryTable(other.get(), kSourcesTable, SourcesColumns()), 0);
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Execute(other.get(), "COMMIT;");
    });
    std::string error;
    // Status 0 shows this call outlasted the 300 ms lock. It then finds sources committed and adds
    // the other eight tables.
    const int status = PrepareLibraryFile(path_, &error);
    // Joined before any assertion, since a joinable thread left behind by an early return would
    // end the program.
    finisher.join();
    ASSERT_EQ(status, 0) << error;
    ASSERT_EQ(connection_.Open(path_), 0);
    EXPECT_EQ(Rows(db(), "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), std::vector<std::string>{"9"});
}

TEST_F(LibraryFile, MissingTablesAreAddedAndExistingOnesLeftAsTheyAre) {
    {
        // Opened with plain SQLite rather than LibraryConnection, so the file holds only what is
        // written here: a sources row with Key 5 and a libtracks table of two columns.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(Execute(raw, "CREATE TABLE sources (Key INTEGER PRIMARY KEY, Name TEXT, Kind INTEGER(4), Path TEXT);"
                               "INSERT INTO sources VALUES (5, 'Mine', 1, '');"
                               "CREATE TABLE libtracks (Key INTEGER PRIMARY KEY, Path TEXT);"),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    PrepareAndOpen();
    // The existing libtracks keeps its two columns, and no initial row is added to sources.
    EXPECT_EQ(Rows(db(), "SELECT * FROM sources"), std::vector<std::string>{"5|Mine|1|"})
        << "an existing table gets no initial row";
    EXPECT_EQ(Rows(db(), "SELECT * FROM libplaylists"), std::vector<std::string>{"1|Library|1|2|0|"});
    EXPECT_EQ(Rows(db(), "SELECT sql FROM sqlite_master WHERE name='libtracks'"),
              std::vector<std::string>{"CREATE TABLE libtracks (Key INTEGER PRIMARY KEY, Path TEXT)"});
    EXPECT_EQ(Rows(db(), "SELECT name FROM sqlite_master WHERE tbl_name='libtracks' AND type='index'"),
              std::vector<std::string>{"libtracksPath"})
        << "an older track table gains only the Path index";
    EXPECT_EQ(Rows(db(), "SELECT count(*) FROM sqlite_master WHERE type='table'"), std::vector<std::string>{"9"});
}

// Expected statuses: 4 with no database handle, 0 for a new table, 6 when the table already
// exists, and 1 when the generated SQL is invalid.
TEST_F(LibraryFile, CreateLibraryTableReportsEachOutcome) {
    PrepareAndOpen();
    // A descriptor with two numbers is declared as NUMERIC(6, 2), which is checked below.
    const ColumnDescriptor columns[] = {{"Key", "INTEGER PRIMARY KEY"}, {"Value", "NUMERIC", 6, 2}};
    // A column named "(" makes the generated statement invalid.
    const ColumnDescriptor broken[] = {{"Key", "INTEGER PRIMARY KEY"}, {"(", "TEXT"}};
    EXPECT_EQ(CreateLibraryTable(nullptr, "extra", columns), 4);
    EXPECT_EQ(CreateLibraryTable(db(), "extra", columns), 0);
    EXPECT_EQ(CreateLibraryTable(db(), "extra", columns), 6);
    EXPECT_EQ(CreateLibraryTable(db(), "libtracks", columns), 6);
    EXPECT_EQ(CreateLibraryTable(db(), "broken", broken), 1);
    EXPECT_EQ(Rows(db(), "SELECT type FROM pragma_table_info('extra') WHERE name='Value'"),
              std::vector<std::string>{"NUMERIC(6, 2)"});
}

TEST(ColumnIds, DefaultLayoutShowsEachListColumnOnceAndSortExpressionsNameColumns) {
    std::vector<int> seen(kListColumnCount, 0);
    std::vector<std::string> trackColumns;
    for (const auto& column : TrackColumns()) trackColumns.push_back(column.name);
    // Every id up to kColumnPosition must resolve to its own entry, and its sort expression must
    // be a track column name.
    for (int id = 0; id <= kColumnPosition; ++id) {
        const ColumnInfo* column = FindColumn(id);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->id, id);
        EXPECT_NE(std::find(trackColumns.begin(), trackColumns.end(), column->sortExpression), trackColumns.end());
        // at() throws on a default position outside the list, which fails the test instead of
        // writing out of range.
        if (id < kListColumnCount) ++seen.at(column->defaultPosition);
    }
    // Each list position is used exactly once.
    EXPECT_EQ(seen, std::vector<int>(kListColumnCount, 1));
    EXPECT_EQ(FindColumn(23), nullptr);
    EXPECT_STREQ(FindColumn(kDefaultSortColumn)->title, "Artist");
}

// Paths that cannot be a usable library: each gives a status and a reason, and no byte changes.
TEST(LibraryFileRefused, BadPathsAreReportedAndNeverModified) {
    tavu::test::TempDir dir;
    const std::string text = dir.File("notes.vlb");
    // 4096 bytes of text followed by more text: a file that is not a database.
    test::WriteBytes(text, test::BytesOf(std::string(4096, 'x') + "this is not a database"));
    const std::string readOnly = dir.File("readonly.vlb");
    ASSERT_EQ(PrepareLibraryFile(readOnly), 0);
    {  // one track with deck marks, which a writable open would clear
        LibraryConnection connection;
        ASSERT_EQ(connection.Open(readOnly), 0);
        ASSERT_EQ(Execute(connection.get(), "INSERT INTO libtracks (Path, Position) VALUES ('file:///a.mp3', 2);"),
                  SQLITE_OK);
    }
    // With mode 0444, opening for writing is refused. A writable open would clear the Position of
    // 2.
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    std::filesystem::create_directory(dir.File("folder"));

    struct Case {
        const char* what;
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"not a database", text, 1},
        {"read-only file", readOnly, 1},
        {"folder does not exist", dir.File("missing/TAVU Music Library.vlb"), 1},
        {"a folder, not a file", dir.File("folder"), 1},
        {"no path", "", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool existed = std::filesystem::exists(c.path);
        // Bytes are taken only from regular files, so that an unchanged file can be checked byte
        // for byte.
        const auto before = std::filesystem::is_regular_file(c.path) ? ReadBytes(c.path) : test::Bytes{};
        std::string error;
        EXPECT_EQ(PrepareLibraryFile(c.path, &error), c.status);
        EXPECT_FALSE(error.empty());
        LibraryConnection connection;
        // A plain connection open must give the same status as PrepareLibraryFile for each case.
        EXPECT_EQ(connection.Open(c.path), c.status);
        EXPECT_FALSE(connection.IsOpen()) << "no handle is left to run statements on";
        // A refused path must neither create nor remove anything.
        EXPECT_EQ(std::filesystem::exists(c.path), existed);
        if (existed && std::filesystem::is_regular_file(c.path)) {
            EXPECT_EQ(ReadBytes(c.path), before);
        }
    }
    // The missing parent folder is not created as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

}  // namespace
}  // namespace tavu::library
