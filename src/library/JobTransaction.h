// JobTransaction: one write transaction of a library job, made so that a batch is either wholly in
// the library file or not at all, and the job knows which.
//
// Begin takes the write lock at once (BEGIN IMMEDIATE), so a job never finds out part-way through a
// batch that another connection holds it. Commit checks its result; a commit that meets a busy file
// is retried until the busy timeout has passed, and one that cannot complete is rolled back, so the
// caller can report the batch as lost instead of announcing it. A transaction still open when the
// object goes is rolled back.
//
// Objects that keep a memory of what the file holds (a record remembers its row) learn the outcome
// through OnSettled: they may take written values as stored only once the commit succeeded, and
// must put their changes back when the batch was rolled back.
//
// Threads: the thread that owns the connection (the LibraryWorker for jobs). Not copyable.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace tavu::library {

class JobTransaction {
public:
    explicit JobTransaction(sqlite3* db) : db_(db) {}
    ~JobTransaction() { Rollback(); }
    JobTransaction(const JobTransaction&) = delete;
    JobTransaction& operator=(const JobTransaction&) = delete;

    // Starts a write transaction; false with a reason in *error when the write lock cannot be had
    // within the busy timeout (or the connection is null).
    bool Begin(std::string* error);
    // Commits; false with a reason when the changes could not be committed, in which case they are
    // rolled back and nothing of the batch is in the file.
    bool Commit(std::string* error);
    // Undoes an open transaction; nothing when none is open.
    void Rollback();
    // True between a successful Begin and the Commit or Rollback, as long as SQLite has not rolled
    // the transaction back by itself (some statement errors do that).
    bool IsOpen() const;
    // Calls settle(true) once the transaction has committed, or settle(false) once it is rolled back
    // (by Rollback, a failed Commit, SQLite itself or the destructor), in the order registered.
    // Outside an open transaction, settle(false) is called at once.
    void OnSettled(std::function<void(bool committed)> settle);

private:
    void Settle(bool committed);

    sqlite3* db_;
    bool open_ = false;
    std::vector<std::function<void(bool)>> settles_;
};

}  // namespace tavu::library
