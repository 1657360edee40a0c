// TrackList::TrackRecordsWithoutBlobs: the records of a selection for the information dialogs.
//
// Reading each selected row through TrackRecordAt costs an OFFSET query per row (quadratic in the
// selection) and keeps every record's analysis blobs in memory. Here one statement looks each key
// up through the primary key and selects NULL in place of the blob columns, so a record costs one
// index probe and its tag fields.
#include <string>

#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/TrackList.h"

namespace tavu::library {

int TrackList::TrackRecordsWithoutBlobs(const std::vector<std::int64_t>& keys, std::vector<Ref<TrackRecord>>* out) {
    if (!out) return kStatusBadArgument;
    out->clear();
    sqlite3* db = Connection();
    if (!db) return 1;

    // The columns of "SELECT *" in their order, so that LoadFromRow reads the row as usual.
    std::string select = "SELECT ";
    int index = 0;
    for (const ColumnDescriptor& column : TrackColumns()) {
        if (index > 0) select += ", ";
        const bool blob = index == kColBeatGrid || index == kColCues || index == kColPeakFile;
        select += blob ? std::string("NULL") : std::string(column.name);
        ++index;
    }
    const SqlText sql(sqlite3_mprintf("%s FROM %q WHERE Key = ?;", select.c_str(), TrackTable()));
    if (!sql) return 1;
    Statement statement;
    if (statement.Prepare(db, sql.get()) != SQLITE_OK) return 1;

    out->reserve(keys.size());
    for (const std::int64_t key : keys) {
        sqlite3_reset(statement.get());
        sqlite3_bind_int64(statement.get(), 1, key);
        const int step = statement.Step();
        if (step == SQLITE_DONE) continue;
        if (step != SQLITE_ROW) return 1;
        TrackRecord* record = nullptr;
        if (TrackRecordFromRow(statement.get(), this, &record) != 0 || !record) continue;
        PrepareRecord(*record);
        out->push_back(Ref<TrackRecord>::Adopt(record));
    }
    return kStatusOk;
}

}  // namespace tavu::library
