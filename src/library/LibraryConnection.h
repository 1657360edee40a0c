// LibraryConnection: one SQLite connection on the library file, and the small helpers every
// statement of the library goes through.
//
// Each user of the library file (a job on the LibraryWorker thread, a SourceList on the GUI thread,
// the tool) opens its own connection and closes it when done; a connection is never shared between
// threads. Opening gives the connection a busy timeout of 5000 ms so that writers on other
// connections are waited for instead of failing at once.
//
// Statements are fixed format strings filled by sqlite3_mprintf, with %q for every text value;
// SqlText owns such a string and frees it. Blobs are never formatted into statements: they are bound
// as parameters.
#pragma once

#include <sqlite3.h>

#include <string>

namespace tavu::library {

inline constexpr int kBusyTimeoutMs = 5000;

// A text made by sqlite3_mprintf; freed with sqlite3_free. Null when formatting ran out of memory.
class SqlText {
public:
    explicit SqlText(char* text) : text_(text) {}
    ~SqlText() { sqlite3_free(text_); }
    SqlText(const SqlText&) = delete;
    SqlText& operator=(const SqlText&) = delete;

    const char* get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }

private:
    char* text_;
};

// A prepared statement, finalised when it goes.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Prepares sql on db (finalising what was prepared before); SQLITE_OK or the error code
    // (SQLITE_NOMEM for a null sql text, SQLITE_MISUSE for a null db).
    int Prepare(sqlite3* db, const char* sql);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return statement_ ? sqlite3_step(statement_) : SQLITE_MISUSE; }
    sqlite3_stmt* get() const { return statement_; }
    void Finalize() {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

class LibraryConnection {
public:
    LibraryConnection() = default;
    ~LibraryConnection() { Close(); }
    LibraryConnection(const LibraryConnection&) = delete;
    LibraryConnection& operator=(const LibraryConnection&) = delete;

    // Opens (or creates) the library file at path, sets the busy timeout and checks that the file
    // is an SQLite database that may be written. Returns 0, 4 for an empty path, or 1 with a reason
    // in *error (folder missing, not a database, read-only, ...). A failed open leaves no handle, so
    // no statement can run on it; the file is never changed by a failed open.
    int Open(const std::string& path, std::string* error = nullptr);
    void Close();

    sqlite3* get() const { return db_; }
    bool IsOpen() const { return db_ != nullptr; }

private:
    sqlite3* db_ = nullptr;
};

// Runs a statement that returns no rows; SQLITE_OK or the error code. A null sql text (formatting
// ran out of memory) gives SQLITE_NOMEM.
int Execute(sqlite3* db, const char* sql);

// True when the statement returns at least one row.
bool HasRow(sqlite3* db, const char* sql);

}  // namespace tavu::library
