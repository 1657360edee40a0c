// tavu-tool library --db PATH init: creates the library file or adds its missing tables, then lists
// the tables it holds.
#include <iostream>

#include "core/LineText.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "tool/LibraryActions.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

int RunInit(const std::string& dbPath, const std::vector<std::string>& args) {
    if (!args.empty()) return Fail("library", "init takes no arguments", 2);
    std::string error;
    if (library::PrepareLibraryFile(dbPath, &error) != 0) return Fail("library", EscapeLineText(error));

    library::LibraryConnection connection;
    if (connection.Open(dbPath, &error) != 0) return Fail("library", EscapeLineText(error));
    library::Statement tables;
    // sqlite_master keeps the tables in the order they were created.
    if (tables.Prepare(connection.get(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid;") !=
        SQLITE_OK)
        return Fail("library", sqlite3_errmsg(connection.get()));
    int result;
    // Table names come from the file, which anyone may have made.
    while ((result = tables.Step()) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0));
        std::cout << "table: " << EscapeLineText(name ? name : "") << "\n";
    }
    if (result != SQLITE_DONE) return Fail("library", sqlite3_errmsg(connection.get()));
    return 0;
}

const LibraryActionRegistration registration({
    "init",
    "create the library file, or add its missing tables, and list its tables",
    "usage: tavu-tool library --db PATH init\n\n"
    "Creates the library file PATH when it does not exist and adds any missing table (with its\n"
    "initial row); clears the deck marks of all tracks. Prints one line per table:\n"
    "  table: NAME\n"
    "Fails without changing the file when PATH is not a database, is read-only, or its folder\n"
    "does not exist.\n",
    RunInit,
});

}  // namespace

}  // namespace tavu::tool
