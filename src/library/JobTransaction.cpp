#include "library/JobTransaction.h"

#include <chrono>
#include <thread>

#include "library/LibraryConnection.h"

namespace tavu::library {

namespace {

bool IsBusy(int result) {
    const int primary = result & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Runs sql, trying again while the file is busy until the busy timeout has passed. SQLite's busy
// handler already waits inside one attempt; the loop covers the cases in which SQLite reports a
// busy file at once instead of calling the handler.
int ExecuteRetrying(sqlite3* db, const char* sql) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        const int result = Execute(db, sql);
        if (!IsBusy(result) || std::chrono::steady_clock::now() >= deadline) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string Reason(sqlite3* db, int result) {
    std::string text = sqlite3_errstr(result);
    const char* message = db ? sqlite3_errmsg(db) : nullptr;
    if (message && text != message) text += std::string(" (") + message + ")";
    return text;
}

}  // namespace

bool JobTransaction::Begin(std::string* error) {
    Rollback();
    if (!db_) {
        if (error) *error = "no connection";
        return false;
    }
    const int result = ExecuteRetrying(db_, "BEGIN IMMEDIATE;");
    if (result != SQLITE_OK) {
        if (error) *error = "cannot start writing: " + Reason(db_, result);
        return false;
    }
    open_ = true;
    return true;
}

bool JobTransaction::IsOpen() const { return open_ && db_ && sqlite3_get_autocommit(db_) == 0; }

bool JobTransaction::Commit(std::string* error) {
    if (!IsOpen()) {
        open_ = false;
        Settle(false);
        if (error) *error = "the transaction was rolled back";
        return false;
    }
    // A busy COMMIT leaves the transaction open, so trying again is safe.
    const int result = ExecuteRetrying(db_, "COMMIT;");
    if (result == SQLITE_OK) {
        open_ = false;
        Settle(true);
        return true;
    }
    if (error) *error = "cannot commit: " + Reason(db_, result);
    Rollback();
    return false;
}

void JobTransaction::Rollback() {
    if (open_ && db_ && sqlite3_get_autocommit(db_) == 0) Execute(db_, "ROLLBACK;");
    open_ = false;
    Settle(false);
}

void JobTransaction::OnSettled(std::function<void(bool committed)> settle) {
    if (!settle) return;
    if (!IsOpen()) {
        settle(false);
        return;
    }
    settles_.push_back(std::move(settle));
}

void JobTransaction::Settle(bool committed) {
    // Taken out first: a settle function may start another registration on this object.
    auto settles = std::move(settles_);
    settles_.clear();
    for (auto& settle : settles) settle(committed);
}

}  // namespace tavu::library
