/*
 * Implements the whole-library list over libtracks. Load reads the list's row in the playlists
 * table (name, sort column, direction) and then its column settings; SaveSettings writes them
 * back, and DeleteTrack removes one libtracks row by key.
 */
#include "library/LibraryList.h"

#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"

namespace tavu::library {

LibraryList::LibraryList() : TrackList(kLibraryList, kLibraryPlaylistKey) { SetName("Library"); }

const char* LibraryList::TrackTable() const { return kLibraryTracksTable; }

std::string LibraryList::FromClause() const { return std::string("FROM ") + kLibraryTracksTable; }

void LibraryList::Load(MediaSource* source) {
    AttachSourceRef(source);
    // Without a connection nothing is read, not even the column settings, so every default stays.
    sqlite3* db = Connection();
    if (!db) return;
    Statement statement;
    const SqlText sql(
        sqlite3_mprintf("SELECT * FROM %q WHERE Key=%lld;", kLibraryPlaylistsTable, static_cast<long long>(GetKey())));
    // Columns 1, 3 and 4 are read below, so a result with fewer than five columns is treated like
    // a missing row.
    if (statement.Prepare(db, sql.get()) == SQLITE_OK && sqlite3_column_count(statement.get()) >= 5 &&
        statement.Step() == SQLITE_ROW) {
        sqlite3_stmt* row = statement.get();
        if (const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(row, 1))) SetName(name);
        // The stored Kind is not taken: a list's kind is its class.
        LoadSort(sqlite3_column_type(row, 3) == SQLITE_INTEGER ? sqlite3_column_int64(row, 3) : -1,
                 sqlite3_column_int64(row, 4));
    }
    LoadColumns(db, kLibraryColumnsTable);
}

int LibraryList::SaveSettings(sqlite3* db) {
    if (!db) return 4;
    const std::string name = GetName();
    // The filter is written empty on purpose: a search does not outlive the run.
    const SqlText sql(sqlite3_mprintf("UPDATE libplaylists SET Name='%q', Sort=%d, Filter='%q', SortOrder=%d WHERE (Key=%lld);",
                                      name.c_str(), GetSort(), "", GetSortOrder(), static_cast<long long>(GetKey())));
    // The column settings are saved even when the update failed; either failure makes the result
    // 1.
    int status = Execute(db, sql.get()) == SQLITE_OK ? 0 : 1;
    if (SaveColumns(db, kLibraryColumnsTable) != 0) status = 1;
    return status;
}

int LibraryList::DeleteTrack(sqlite3* db, std::int64_t key) {
    if (!db) return 4;
    const SqlText sql(sqlite3_mprintf("DELETE FROM libtracks WHERE (Key = %lld)", static_cast<long long>(key)));
    return Execute(db, sql.get()) == SQLITE_OK ? 0 : 1;
}

}  // namespace tavu::library
