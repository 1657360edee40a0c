#include "library/LibraryConnection.h"

#include <sys/stat.h>

namespace tavu::library {

int Statement::Prepare(sqlite3* db, const char* sql) {
    Finalize();
    if (!db) return SQLITE_MISUSE;
    if (!sql) return SQLITE_NOMEM;
    return sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
}

int LibraryConnection::Open(const std::string& path, std::string* error) {
    Close();
    auto fail = [&](int status, const std::string& reason) {
        if (error) *error = reason;
        return status;
    };
    if (path.empty()) return fail(4, "no library path given");
    // A file marked read-only for everyone is refused even where the user could write it anyway
    // (the superuser): marking the library read-only is a request to leave it alone.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return fail(1, "library file " + path + " is read-only");

    sqlite3* db = nullptr;
    const int opened = sqlite3_open(path.c_str(), &db);
    if (opened != SQLITE_OK) {
        // sqlite3_open may hand back a handle even when it fails; it must still be closed.
        const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
        sqlite3_close(db);
        return fail(1, "cannot open library file " + path + ": " + reason);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    // sqlite3_open reads nothing yet: a file that is not a database is only found out by the first
    // statement. Reading the schema here makes such a file fail the open, before anything is
    // written to it.
    Statement probe;
    int result = probe.Prepare(db, "SELECT count(*) FROM sqlite_master;");
    if (result == SQLITE_OK) result = probe.Step();
    if (result != SQLITE_ROW) {
        const std::string reason = sqlite3_errmsg(db);
        probe.Finalize();
        sqlite3_close(db);
        return fail(1, "library file " + path + " is not usable: " + reason);
    }
    probe.Finalize();
    // SQLite falls back to a read-only connection when the file cannot be written; every later
    // write would then fail one by one. Refuse such a file at once instead.
    if (sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        return fail(1, "library file " + path + " is read-only");
    }
    db_ = db;
    return 0;
}

void LibraryConnection::Close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

int Execute(sqlite3* db, const char* sql) {
    if (!db) return SQLITE_MISUSE;
    if (!sql) return SQLITE_NOMEM;
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

bool HasRow(sqlite3* db, const char* sql) {
    Statement statement;
    if (statement.Prepare(db, sql) != SQLITE_OK) return false;
    return statement.Step() == SQLITE_ROW;
}

}  // namespace tavu::library
