#include "analysis/ScanQueries.h"

#include "library/JobTransaction.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"

namespace tavu {

namespace {

using library::SqlText;
using library::Statement;

// Present disc tracks with the bit, each with the path of its drive (the last column).
SqlText DiscQuery(int bit) {
    return SqlText(sqlite3_mprintf(
        "SELECT adstracks.*, sources.Path FROM adstracks, adscontainer, sources "
        "WHERE ((adstracks.Status & %d) = %d) AND adscontainer.Track = adstracks.Key "
        "AND adscontainer.Playlist = sources.Name AND sources.Path != '' ORDER BY adstracks.Key;",
        bit, bit));
}

SqlText LibraryQuery(int bit) {
    return SqlText(sqlite3_mprintf("SELECT * FROM libtracks WHERE ((Status & %d) = %d) ORDER BY Key;", bit, bit));
}

bool Failed(sqlite3* db, std::string* error) {
    if (error) *error = std::string("cannot read the library: ") + sqlite3_errmsg(db);
    return false;
}

// Calls visit(statement, id) for each row of both queries, disc tracks first, until it returns
// false. A disc track in more than one container is visited once.
template <typename Visit>
bool ForEachPending(sqlite3* db, int bit, Visit visit, std::string* error) {
    for (const bool onDisc : {true, false}) {
        const SqlText sql = onDisc ? DiscQuery(bit) : LibraryQuery(bit);
        Statement statement;
        if (statement.Prepare(db, sql.get()) != SQLITE_OK) return Failed(db, error);
        std::set<std::int64_t> seen;
        int step;
        while ((step = statement.Step()) == SQLITE_ROW) {
            const std::int64_t key = sqlite3_column_int64(statement.get(), library::kColKey);
            if (!seen.insert(key).second) continue;
            if (!visit(statement.get(), ScanTrackId{onDisc, key})) return true;
        }
        if (step != SQLITE_DONE) return Failed(db, error);
    }
    return true;
}

}  // namespace

bool CountPendingTracks(sqlite3* db, int bit, const ScanTrackSet& skipped, int* count, std::string* error) {
    int found = 0;
    const bool read = ForEachPending(
        db, bit,
        [&](sqlite3_stmt*, const ScanTrackId& id) {
            found += skipped.count(id) == 0;
            return true;
        },
        error);
    *count = found;
    return read;
}

bool FindPendingTrack(sqlite3* db, int bit, ScanTrackSet* skipped, Ref<library::TrackRecord>* record,
                      ScanTrackId* id, std::string* error) {
    record->Reset();
    return ForEachPending(
        db, bit,
        [&](sqlite3_stmt* row, const ScanTrackId& candidate) {
            if (skipped->count(candidate)) return true;
            library::TrackRecord* made = nullptr;
            if (library::TrackRecordFromRow(row, nullptr, &made) != 0 || made == nullptr) {
                skipped->insert(candidate);
                return true;
            }
            *record = Ref<library::TrackRecord>::Adopt(made);
            if (candidate.first) {
                const auto* root = sqlite3_column_text(row, library::kTrackColumnCount);
                (*record)->SetRootOverride(root ? reinterpret_cast<const char*>(root) : "");
            }
            *id = candidate;
            return false;
        },
        error);
}

bool CountUnanalysedTracks(sqlite3* db, int* count, std::string* error) {
    // A track owing both steps shows up under each bit; the set counts it once.
    ScanTrackSet tracks;
    for (const int bit : {library::kStatusCuesPending, library::kStatusTempoPending}) {
        const bool read = ForEachPending(
            db, bit,
            [&](sqlite3_stmt*, const ScanTrackId& id) {
                tracks.insert(id);
                return true;
            },
            error);
        if (!read) return false;
    }
    *count = static_cast<int>(tracks.size());
    return true;
}

int SaveAnalysedTrack(sqlite3* db, library::TrackRecord& record, std::int32_t statusAsRead, int bit,
                      std::string* error) {
    // The record's Status goes back to what the row held, so Update leaves the column alone; the
    // step's own bit is cleared by the statement below, on the row as it is now.
    record.EditFields([&](library::TrackFields& fields) { fields.status = statusAsRead; });
    library::JobTransaction transaction(db);
    if (!transaction.Begin(error)) return 1;
    const int updated = record.Update(db, library::kUpdateEverything);
    if (updated == 5) return 5;
    if (updated != 0) {
        if (error) *error = std::string("cannot save the track: ") + sqlite3_errmsg(db);
        return 1;
    }
    const SqlText sql(sqlite3_mprintf("UPDATE %q SET Status = (Status & ~%d) WHERE (Key = %lld);", record.TableName(),
                                      bit, static_cast<long long>(record.GetKey())));
    if (!sql || sqlite3_exec(db, sql.get(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (error) *error = std::string("cannot save the track's status: ") + sqlite3_errmsg(db);
        return 1;
    }
    if (!transaction.Commit(error)) return 1;
    record.EditFields([&](library::TrackFields& fields) { fields.status = statusAsRead & ~bit; });
    return 0;
}

}  // namespace tavu
