#include "library/LibrarySchema.h"

#include <array>

#include "library/JobTransaction.h"
#include "library/LibraryConnection.h"

namespace tavu::library {

namespace {

constexpr ColumnDescriptor kSources[] = {
    {"Key", "INTEGER PRIMARY KEY"}, {"Name", "TEXT"}, {"Kind", "INTEGER", 4}, {"Path", "TEXT"}};

constexpr ColumnDescriptor kPlaylists[] = {
    {"Key", "INTEGER PRIMARY KEY"}, {"Name", "TEXT"},         {"Kind", "INTEGER", 4},
    {"Sort", "INTEGER", 4},         {"SortOrder", "INTEGER", 4}, {"Filter", "TEXT"}};

constexpr ColumnDescriptor kColumnSettings[] = {
    {"Key", "INTEGER PRIMARY KEY"}, {"Playlist", "INTEGER"}, {"Column", "INTEGER"},
    {"Hidden", "INTEGER", 4},       {"Position", "INTEGER"}, {"Width", "INTEGER"}};

constexpr ColumnDescriptor kContainer[] = {
    {"Key", "INTEGER PRIMARY KEY"}, {"Playlist", "INTEGER"}, {"Track", "INTEGER"}};

// Format carries a size of 40 but, being TEXT, is written bare.
constexpr ColumnDescriptor kTracks[] = {
    {"Key", "INTEGER PRIMARY KEY"}, {"Album", "TEXT"},          {"Artist", "TEXT"},
    {"BeatGrid", "BLOB"},           {"BitRate", "INTEGER", 8},  {"Bpm", "NUMERIC", 6, 2},
    {"Channels", "INTEGER", 2},     {"Comment", "TEXT"},        {"Compilation", "INTEGER", 1},
    {"Composer", "TEXT"},           {"Cues", "BLOB"},           {"DateAdded", "INTEGER", 10},
    {"DateModified", "INTEGER", 10}, {"DiscNumber", "INTEGER", 4}, {"DiscTotal", "INTEGER", 4},
    {"Encoder", "TEXT"},            {"Format", "TEXT", 40},     {"Genre", "TEXT"},
    {"Grouping", "TEXT"},           {"ID3Tag", "TEXT"},         {"Kind", "TEXT"},
    {"LastPlay", "INTEGER", 10},    {"Name", "TEXT"},           {"Path", "TEXT"},
    {"PeakFile", "BLOB"},           {"PlayCount", "INTEGER", 6}, {"Rating", "INTEGER", 4},
    {"SampleRate", "INTEGER", 6},   {"Size", "INTEGER", 20},    {"Status", "INTEGER", 4},
    {"Time", "INTEGER", 20},        {"TrackNumber", "INTEGER", 4}, {"TrackTotal", "INTEGER", 4},
    {"Year", "INTEGER", 4},         {"Position", "INTEGER", 4}};
static_assert(std::size(kTracks) == kTrackColumnCount);

// adsplaylists.DiscTotal is declared TEXT (integers are written to it).
constexpr ColumnDescriptor kDiscPlaylists[] = {
    {"Key", "INTEGER PRIMARY KEY"}, {"Name", "TEXT"},          {"Sort", "INTEGER", 4},
    {"SortOrder", "INTEGER", 4},    {"Filter", "TEXT"},        {"Artist", "TEXT"},
    {"Compilation", "INTEGER", 1},  {"Composer", "TEXT"},      {"Genre", "TEXT"},
    {"MediaId", "TEXT"},            {"MuId", "TEXT"},          {"DiscNumber", "INTEGER", 4},
    {"DiscTotal", "TEXT"},          {"Toc", "TEXT"},           {"Year", "INTEGER", 4}};

// The indices serve the ORDER BY of every sortable column and the analysis scan's Status tests.
// The last one, on Path, serves the duplicate check of every insert, which would otherwise read
// the whole table for each added file.
constexpr IndexDescriptor kTrackIndices[] = {
    {"Status", "Status"},         {"Album", "Album"},
    {"Artist", "Artist"},         {"Bpm", "Bpm"},
    {"BitRate", "BitRate"},       {"Comment", "Comment"},
    {"Composer", "Composer"},     {"DateAdded", "DateAdded"},
    {"DateModified", "DateModified"}, {"DiscNumber", "DiscNumber, DiscTotal"},
    {"Genre", "Genre"},           {"Grouping", "Grouping"},
    {"Kind", "Kind"},             {"LastPlay", "LastPlay"},
    {"Rating", "Rating"},         {"PlayCount", "PlayCount"},
    {"SampleRate", "SampleRate"}, {"Size", "Size"},
    {"Name", "Name"},             {"Time", "Time"},
    {"TrackNumber", "TrackNumber, TrackTotal"}, {"Year", "Year"},
    {"Position", "Position"},     {"Search", "Album, Artist, Comment, Composer, Genre, Grouping, Name"},
    {"Path", "Path"}};
constexpr const IndexDescriptor& kPathIndex = kTrackIndices[std::size(kTrackIndices) - 1];
// The search index holds the seven texts a list's filter looks at, so that finding the tracks that
// match reads this index instead of every row of the table (rows carry kilobytes of beat grid and
// peak data, and the texts after the beat grid lie in its overflow pages).
constexpr const IndexDescriptor& kSearchIndex = kTrackIndices[std::size(kTrackIndices) - 2];

constexpr const char* kTableNames[] = {kSourcesTable,       kLibraryPlaylistsTable, kLibraryColumnsTable,
                                       kLibraryContainerTable, kLibraryTracksTable, kDiscPlaylistsTable,
                                       kDiscColumnsTable,   kDiscContainerTable,    kDiscTracksTable};

bool StartsWith(const char* text, char letter) { return text && text[0] == letter; }

}  // namespace

std::span<const ColumnDescriptor> SourcesColumns() { return kSources; }
std::span<const ColumnDescriptor> PlaylistColumns() { return kPlaylists; }
std::span<const ColumnDescriptor> ColumnSettingsColumns() { return kColumnSettings; }
std::span<const ColumnDescriptor> ContainerColumns() { return kContainer; }
std::span<const ColumnDescriptor> TrackColumns() { return kTracks; }
std::span<const ColumnDescriptor> DiscPlaylistColumns() { return kDiscPlaylists; }
std::span<const IndexDescriptor> TrackIndices() { return kTrackIndices; }
std::span<const char* const> LibraryTableNames() { return kTableNames; }

std::string DeclaredType(const ColumnDescriptor& column) {
    std::string type = column.type;
    if (column.size1 != 0 && StartsWith(column.type, 'I')) {
        type += "(" + std::to_string(column.size1) + ")";
    } else if (column.size1 != 0 && StartsWith(column.type, 'N')) {
        type += "(" + std::to_string(column.size1) + ", " + std::to_string(column.size2) + ")";
    }
    return type;
}

int CreateLibraryTable(sqlite3* db, const char* table, std::span<const ColumnDescriptor> columns,
                       std::span<const IndexDescriptor> indices) {
    if (!db || !table || !*table || columns.empty()) return 4;

    const SqlText exists(
        sqlite3_mprintf("SELECT name FROM sqlite_master WHERE type='table' AND name='%q';", table));
    if (!exists) return 1;
    if (HasRow(db, exists.get())) return 6;

    // Names and types come from the fixed descriptor lists above, never from outside input.
    std::string create = "CREATE TABLE ";
    create += table;
    create += " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) create += ", ";
        create += columns[i].name;
        create += " ";
        create += DeclaredType(columns[i]);
    }
    create += ");";
    if (Execute(db, create.c_str()) != SQLITE_OK) return 1;

    for (const auto& index : indices) {
        const SqlText sql(sqlite3_mprintf("CREATE INDEX %q%q ON %q (%q)", table, index.suffix, table,
                                          index.columns));
        Execute(db, sql.get());
    }
    return 0;
}

namespace {

// Creates a table and, only when it was created just now, its initial row.
int CreateWithInitialRow(sqlite3* db, const char* table, std::span<const ColumnDescriptor> columns,
                         const char* initialRowFormat, int kind) {
    const int status = CreateLibraryTable(db, table, columns);
    if (status == 0 && initialRowFormat) {
        const SqlText sql(sqlite3_mprintf(initialRowFormat, table, kind));
        if (Execute(db, sql.get()) != SQLITE_OK) return 1;
    }
    return status;
}

}  // namespace

int PrepareLibraryFile(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no library path given";
        return 4;
    }
    LibraryConnection connection;
    if (const int status = connection.Open(path, error); status != 0) return status == 4 ? 4 : 1;
    sqlite3* db = connection.get();

    // One transaction for the whole preparation: a new file gets its nine tables and 48 indices
    // with one sync instead of one per statement. A failure part-way still commits the tables made
    // before it, as separate statements would have.
    // The write lock is taken up front and waited for like every other write: in a deferred
    // transaction the table checks take a read lock first, and SQLite refuses at once to turn that
    // into a write lock while another connection (a second program creating the same new file)
    // writes, without calling the busy handler.
    JobTransaction transaction(db);
    std::string reason;
    if (!transaction.Begin(&reason)) {
        if (error) *error = "cannot write library file " + path + ": " + reason;
        return 1;
    }

    // Deck marks only mean something while the program runs. On a new file these statements fail
    // harmlessly: the tables do not exist yet.
    Execute(db, "UPDATE libtracks SET Position = 0 WHERE Position > 0");
    Execute(db, "UPDATE adstracks SET Position = 0 WHERE Position > 0");

    struct Step {
        const char* table;
        std::span<const ColumnDescriptor> columns;
        std::span<const IndexDescriptor> indices;
        const char* initialRow;
        int kind;
    };
    const Step steps[] = {
        {kSourcesTable, kSources, {}, "INSERT INTO %q VALUES(NULL, 'Library', %d, '');", kSourceKindLibrary},
        {kLibraryPlaylistsTable, kPlaylists, {}, "INSERT INTO %q VALUES(NULL, 'Library', %d, 2, 0, '');", 1},
        {kLibraryColumnsTable, kColumnSettings, {}, nullptr, 0},
        {kLibraryContainerTable, kContainer, {}, nullptr, 0},
        {kLibraryTracksTable, kTracks, kTrackIndices, nullptr, 0},
        {kDiscPlaylistsTable, kDiscPlaylists, {}, nullptr, 0},
        {kDiscColumnsTable, kColumnSettings, {}, nullptr, 0},
        {kDiscContainerTable, kContainer, {}, nullptr, 0},
        {kDiscTracksTable, kTracks, kTrackIndices, nullptr, 0},
    };
    for (const auto& step : steps) {
        int status;
        if (step.initialRow) {
            status = CreateWithInitialRow(db, step.table, step.columns, step.initialRow, step.kind);
        } else {
            status = CreateLibraryTable(db, step.table, step.columns, step.indices);
        }
        if (status != 0 && status != 6) {
            if (error) *error = std::string("cannot create table ") + step.table + ": " + sqlite3_errmsg(db);
            transaction.Commit(nullptr);
            return 1;
        }
        // Files made before the Path and Search indices existed get them here; indices change no
        // stored data.
        if (status == 6 && !step.indices.empty()) {
            for (const IndexDescriptor* index : {&kPathIndex, &kSearchIndex}) {
                const SqlText sql(sqlite3_mprintf("CREATE INDEX IF NOT EXISTS %q%q ON %q (%q)", step.table,
                                                  index->suffix, step.table, index->columns));
                Execute(db, sql.get());
            }
        }
    }
    if (!transaction.Commit(&reason)) {
        if (error) *error = "cannot write library file " + path + ": " + reason;
        return 1;
    }
    return 0;
}

}  // namespace tavu::library
