/*
 * Runs the three save jobs. Each opens its own connection, writes inside one transaction, and
 * broadcasts its saved notice only after the commit succeeds. Any step that fails is reported
 * through ReportFailure with a message naming the record or the list. The connection is closed
 * before Run returns.
 */
#include "library/LibrarySaveJobs.h"

#include "library/JobTransaction.h"

namespace tavu {

namespace {

// Status 5 is a record whose row is gone; any other status takes SQLite's last error on the
// connection.
std::string UpdateFailure(sqlite3* db, const library::TrackRecord& record, int status) {
    std::string text = "could not save \"" + record.GetName() + "\": ";
    if (status == 5) return text + "the track is no longer in the library";
    return text + sqlite3_errmsg(db);
}

}  // namespace

SaveTrackJob::SaveTrackJob(std::string libraryPath, Ref<library::TrackRecord> record, int flag)
    : LibraryJob(std::move(libraryPath), kRequestSaveTrack), record_(std::move(record)), flag_(flag) {}

void SaveTrackJob::Run(Notifier& reporter) {
    if (!record_ || !OpenConnection(reporter)) return;
    sqlite3* db = Db();
    library::JobTransaction transaction(db);
    std::string error;
    if (!transaction.Begin(&error)) {
        ReportFailure(reporter, "could not save \"" + record_->GetName() + "\": " + error);
    } else if (const int status = record_->Update(db, flag_, &transaction); status != 0) {
        ReportFailure(reporter, UpdateFailure(db, *record_, status));
    } else if (!transaction.Commit(&error)) {
        ReportFailure(reporter, "could not save \"" + record_->GetName() + "\": " + error);
    } else {
        reporter.Broadcast(kNoticeTracksSaved, 0, 0);
    }
    CloseConnection();
}

SaveTracksJob::SaveTracksJob(std::string libraryPath, Ref<RecordList> records)
    : LibraryJob(std::move(libraryPath), kRequestSaveTracks), records_(std::move(records)) {}

void SaveTracksJob::Run(Notifier& reporter) {
    // An empty record list opens nothing and broadcasts nothing.
    if (!records_ || records_->records.empty() || !OpenConnection(reporter)) return;
    sqlite3* db = Db();
    library::JobTransaction transaction(db);
    std::string error;
    if (!transaction.Begin(&error)) {
        ReportFailure(reporter, "could not save tracks: " + error);
        CloseConnection();
        return;
    }
    std::size_t saved = 0;
    std::string failure;
    std::size_t failed = 0;
    for (const auto& record : records_->records) {
        if (!record) continue;
        if (const int status = record->Update(db, library::kUpdateEverything, &transaction); status != 0) {
            ++failed;
            if (failure.empty()) failure = UpdateFailure(db, *record, status);
            // Only the first failure's message is kept; once the transaction is no longer open,
            // the remaining records are not tried.
            if (!transaction.IsOpen()) break;
            continue;
        }
        ++saved;
    }
    if (!transaction.Commit(&error)) {
        // Nothing of this transaction was committed, so the message counts every record of the
        // list.
        ReportFailure(reporter, "could not save " + std::to_string(records_->records.size()) + " tracks: " + error);
    } else {
        // With 10 records of which 2 failed, this reports "2 of 10 tracks not saved; first: ..."
        // and kNoticeTracksSaved still follows for the 8 saved.
        if (failed > 0)
            ReportFailure(reporter, std::to_string(failed) + " of " + std::to_string(records_->records.size()) +
                                        " tracks not saved; first: " + failure);
        if (saved > 0) reporter.Broadcast(kNoticeTracksSaved, 0, 0);
    }
    CloseConnection();
}

SaveListJob::SaveListJob(std::string libraryPath, Ref<RefObject> list)
    : LibraryJob(std::move(libraryPath), kRequestSaveList), list_(std::move(list)) {}

void SaveListJob::Run(Notifier& reporter) {
    auto* writer = list_ ? dynamic_cast<LibraryListWriter*>(list_.get()) : nullptr;
    // A list object that is not a LibraryListWriter is passed over without any notice.
    if (!writer || !OpenConnection(reporter)) return;
    sqlite3* db = Db();
    library::JobTransaction transaction(db);
    std::string error;
    if (!transaction.Begin(&error)) {
        ReportFailure(reporter, "could not save the list settings: " + error);
    } else if (const int status = writer->SaveSettings(db); status == 3) {
        // Status 3 means the list has nothing to write: the empty transaction is rolled back and
        // no notice is sent.
        transaction.Rollback();
    } else if (status != 0) {
        ReportFailure(reporter, std::string("could not save the list settings: ") + sqlite3_errmsg(db));
    } else if (!transaction.Commit(&error)) {
        ReportFailure(reporter, "could not save the list settings: " + error);
    } else {
        reporter.Broadcast(kNoticeListSaved, PointerToWord(list_.get()), 0);
    }
    CloseConnection();
}

}  // namespace tavu

