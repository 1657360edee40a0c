/*
 * Removes tracks by key in batches, each in its own transaction. Run calls RemoveBatch repeatedly;
 * each call hands back the next index to try, or std::size_t(-1) to stop, and a cancel also stops
 * the loop between keys. Each key is deleted through the list object's LibraryListWriter when a
 * list was given, else through DeleteLibraryTrack.
 */
#include "library/LibraryRemoveJob.h"

#include <vector>

#include "library/JobTransaction.h"
#include "library/LibraryConnection.h"

namespace tavu {

int DeleteLibraryTrack(sqlite3* db, std::int64_t key) {
    if (!db) return 1;
    const library::SqlText sql(sqlite3_mprintf("DELETE FROM libtracks WHERE (Key = %lld)", static_cast<long long>(key)));
    if (library::Execute(db, sql.get()) != SQLITE_OK) return 1;
    // A statement that deleted no row gives 5, so a missing key is never announced as removed.
    return sqlite3_changes(db) > 0 ? 0 : 5;
}

LibraryRemoveJob::LibraryRemoveJob(std::string libraryPath, Ref<RefObject> list, Ref<KeyList> keys)
    : LibraryJob(std::move(libraryPath), kRequestRemoveTracks), list_(std::move(list)), keys_(std::move(keys)) {}

void LibraryRemoveJob::Run(Notifier& reporter) {
    const std::size_t count = keys_ ? keys_->keys.size() : 0;
    reporter.Broadcast(kNoticeRemoveStarted, static_cast<Word>(count), 0);
    // With no keys no connection is opened, but the started and finished notices still go out.
    if (count > 0 && OpenConnection(reporter)) {
        // With 250 keys the batches cover 0-99, 100-199 and 200-249; RemoveBatch returns 100, 200,
        // then 250, which ends the loop.
        std::size_t next = 0;
        while (next < count && next != static_cast<std::size_t>(-1) && !IsCancelled()) next = RemoveBatch(next, reporter);
    }
    CloseConnection();
    reporter.Broadcast(kNoticeRemoveFinished, 0, 0);
}

std::size_t LibraryRemoveJob::RemoveBatch(std::size_t first, Notifier& reporter) {
    const auto& keys = keys_->keys;
    LibraryListWriter* writer = list_ ? dynamic_cast<LibraryListWriter*>(list_.get()) : nullptr;
    if (list_ && !writer) return static_cast<std::size_t>(-1);  // a list that holds no deletable rows

    sqlite3* db = Db();
    library::JobTransaction transaction(db);
    std::string error;
    if (!transaction.Begin(&error)) {
        ReportFailure(reporter, "could not remove tracks: " + error);
        return static_cast<std::size_t>(-1);
    }
    std::vector<std::int64_t> removed;
    std::size_t failed = 0;
    std::size_t next = first;
    for (; next < keys.size() && next < first + kBatchSize && !IsCancelled(); ++next) {
        const int result = writer ? writer->DeleteTrack(db, keys[next]) : DeleteLibraryTrack(db, keys[next]);
        if (result == 0) {
            removed.push_back(keys[next]);
        } else if (result == 1) {
            ++failed;
            if (error.empty()) error = sqlite3_errmsg(db);
            if (!transaction.IsOpen()) break;
        }
    }
    // Commit is tried even after failed keys; only when it succeeds are the removals announced and
    // the failures reported.
    if (!transaction.Commit(&error)) {
        ReportFailure(reporter, "could not remove " + std::to_string(next - first) + " tracks: " + error);
        return static_cast<std::size_t>(-1);
    }
    for (std::int64_t key : removed) reporter.Broadcast(kNoticeTrackRemoved, static_cast<Word>(key), 0);
    if (failed > 0) ReportFailure(reporter, "could not remove " + std::to_string(failed) + " tracks: " + error);
    return next;
}

}  // namespace tavu
