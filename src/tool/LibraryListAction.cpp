// tavu-tool library --db PATH list: prints one page of the library's track list as the record case
// shows it: a header line with the titles of the shown columns in their display order, then one
// line per track with the formatted cells, separated by tabs.
//
// The file is only read: the list is opened on its own connection, without the Library (whose
// opening would clear the deck marks the status cells show).
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <strings.h>

#include "core/LineText.h"
#include "library/ColumnIds.h"
#include "library/LibrarySchema.h"
#include "library/MediaSource.h"
#include "library/TrackList.h"
#include "tool/LibraryActions.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

using library::ColumnSetting;

constexpr int kPageRows = 50;

const char kUsage[] =
    "usage: tavu-tool library --db PATH list [--sort COLUMN] [--desc] [--filter TEXT] [--page N]\n\n"
    "Prints page N (from 1; 50 tracks a page) of the library's track list, sorted by COLUMN\n"
    "(a column name such as Artist, Name, Bpm, TrackNumber, or its number 0-22; by default the\n"
    "library's stored sort), descending with --desc (by default the stored direction), and\n"
    "limited to the tracks whose album, artist, comment, composer, genre, grouping or name\n"
    "contain TEXT (% and _ are wildcards; at most 255 bytes). The first line holds the titles of\n"
    "the shown columns in their display order, each further line one track's cells, separated by\n"
    "tabs; in cells, backslashes, tabs, line breaks and other control characters are written as\n"
    "backslash escapes (\\\\, \\t, \\n, \\xHH).\n";

// A ColumnId from its name (any letter case) or its number.
std::optional<int> ParseColumn(const std::string& text) {
    if (const auto number = ParseInteger(text)) {
        if (library::FindColumn(static_cast<int>(*number)) && *number >= 0 && *number <= library::kColumnPosition)
            return static_cast<int>(*number);
        return std::nullopt;
    }
    for (const auto& column : library::Columns())
        if (strcasecmp(column.sortExpression, text.c_str()) == 0) return column.id;
    return std::nullopt;
}

int RunList(const std::string& dbPath, const std::vector<std::string>& args) {
    if (WantsHelp(args)) {
        std::cout << kUsage;
        return 0;
    }
    std::optional<int> sort;
    bool descending = false;
    std::string filter;
    long long page = 1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--desc") {
            descending = true;
        } else if (arg == "--sort" && hasValue) {
            sort = ParseColumn(args[++i]);
            if (!sort) return Fail("library", "unknown column '" + EscapeLineText(args[i]) + "'", 2);
        } else if (arg == "--filter" && hasValue) {
            filter = args[++i];
            if (filter.size() > library::kMaxFilterBytes)
                return Fail("library", "filter longer than " + std::to_string(library::kMaxFilterBytes) + " bytes", 2);
        } else if (arg == "--page" && hasValue) {
            const auto number = ParseInteger(args[++i]);
            if (!number || *number < 1 || *number > (1LL << 40))
                return Fail("library", "bad page '" + EscapeLineText(args[i]) + "'", 2);
            page = *number;
        } else {
            return Fail("library", "list: unexpected argument '" + EscapeLineText(arg) + "'", 2);
        }
    }

    std::error_code error;
    if (!std::filesystem::is_regular_file(dbPath, error)) return Fail("library", "no library file " + EscapeLineText(dbPath));
    auto connection = Ref<library::ListConnection>::Adopt(new library::ListConnection);
    std::string reason;
    if (connection->Open(dbPath, &reason) != 0) return Fail("library", EscapeLineText(reason));

    library::Statement row;
    const library::SqlText sql(sqlite3_mprintf("SELECT * FROM %q WHERE Kind = %d ORDER BY Key LIMIT 1;",
                                               library::kSourcesTable, library::kSourceKindLibrary));
    if (row.Prepare(connection->get(), sql.get()) != SQLITE_OK || row.Step() != SQLITE_ROW)
        return Fail("library", "the file has no library source");
    auto source = Ref<library::MediaSource>::Adopt(new library::MediaSource(connection.get(), nullptr, nullptr));
    library::TrackList* opened = nullptr;
    if (source->LoadFromRow(row.get()) != 0 || source->OpenList(&opened) != 0)
        return Fail("library", "cannot open the library list");
    auto list = Ref<library::TrackList>::Adopt(opened);

    if (sort || descending) list->SetSort(sort.value_or(list->GetSort()), descending ? 1 : 0);
    if (list->SetFilter(filter) != 0) return Fail("library", "bad filter", 2);

    // The shown columns in display order.
    std::vector<ColumnSetting> shown;
    for (int id = 0; id < list->GetColumnCount(); ++id) {
        ColumnSetting setting;
        if (list->GetColumn(id, &setting) == 0 && !setting.hidden) shown.push_back(setting);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.position < b.position; });

    for (std::size_t i = 0; i < shown.size(); ++i)
        std::cout << (i ? "\t" : "") << library::FindColumn(shown[i].columnId)->title;
    std::cout << "\n";

    auto rows = std::make_unique<library::ListRow[]>(kPageRows);
    int count = 0;
    if (list->ReadPage(rows.get(), (page - 1) * kPageRows, kPageRows, &count) == 1)
        return Fail("library", "cannot read the list: " + EscapeLineText(sqlite3_errmsg(connection->get())));
    // Cells are tag and file text: tabs, line breaks and control characters are escaped so that
    // each track stays one line of tab-separated cells.
    for (int r = 0; r < count; ++r) {
        for (std::size_t i = 0; i < shown.size(); ++i)
            std::cout << (i ? "\t" : "") << EscapeLineText(rows[r].cells[shown[i].columnId]);
        std::cout << "\n";
    }
    return 0;
}

const LibraryActionRegistration registration({
    "list",
    "print a page of the library's track list, sorted and filtered",
    kUsage,
    RunList,
});

}  // namespace

}  // namespace tavu::tool
