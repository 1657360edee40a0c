// tavu-tool library --db PATH show KEY: prints one track's analysis results, read with the same
// blob readers the track record and the deck use, so a damaged blob shows here with its reason.
// Reads only: the file is opened on a connection of its own, without the Library.
#include <cstdio>
#include <iostream>

#include "analysis/BeatGridReader.h"
#include "analysis/PeakDataReader.h"
#include "library/CueList.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "tool/LibraryActions.h"
#include "tool/ToolCommand.h"

namespace tavu::tool {

namespace {

using library::SqlText;
using library::Statement;

// Copies a blob column into a string. The pointer is fetched before the size, the order SQLite
// asks for. A NULL column and a zero-length blob both give null here, so both come back as an
// empty string and the printers treat them alike.
std::string BlobBytes(sqlite3_stmt* row, int column) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(row, column));
    return data ? std::string(data, std::size_t(sqlite3_column_bytes(row, column))) : std::string();
}

// Formats with a fixed number of decimals through "%.*f". For example, Fixed(128.0, 2) gives
// "128.00" and Fixed(0.12345, 4) gives "0.1235". snprintf cuts the text to fit the 64-byte buffer.
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Parses the blob with the same CueList reader the track record uses. A parse failure prints
// "cues: absent" and the escaped reason, and returns without printing any cue lines.
void PrintCues(const std::string& blob) {
    auto cues = Ref<library::CueList>::Adopt(new library::CueList);
    std::string error;
    if (!cues->Deserialize(blob.data(), blob.size(), &error)) {
        std::cout << "cues: absent\ncues-error: " << EscapeLineText(error) << "\n";
        return;
    }
    // The count line comes first, then one line per point with its kind, position and second
    // position, in the list's own order.
    std::cout << "cues: " << cues->Points().size() << "\n";
    for (const auto& cue : cues->Points())
        std::cout << "cue: " << cue.kind << " " << cue.position << " " << cue.secondPosition << "\n";
}

// An empty blob, from a NULL or zero-length column, is reported as "absent", which is kept apart
// from "invalid" (bytes present but unreadable). Parsing runs in two stages: bytes to 64-bit
// items, then items to a view.
void PrintGrid(const std::string& blob, bool allEntries) {
    if (blob.empty()) {
        std::cout << "grid: absent\n";
        return;
    }
    std::vector<std::int64_t> items;
    std::string error;
    // When the byte stage fails, the view stays default-constructed and `error` keeps that stage's
    // reason, which the invalid branch prints.
    BeatGridView view;
    if (BeatGridItemsFromBytes(blob, &items, &error)) {
        view = ReadBeatGrid(items);
        // Once the bytes parse, the reader's own error replaces the first stage's.
        error = view.error;
    }
    if (!view.valid) {
        std::cout << "grid: invalid\ngrid-error: " << EscapeLineText(error) << "\n";
        return;
    }
    std::cout << "grid: valid\n"
              << "grid-audiostart: " << view.audioStart << "\n"
              << "grid-synclength: " << view.syncLength << "\n"
              << "grid-smplrate: " << view.sampleRate << "\n"
              << "grid-bpm: " << Fixed(view.bpm, 4) << "\n"
              << "grid-listsize: " << view.listSize << "\n"
              << "grid-numtrig: " << view.triggered << "\n"
              << "grid-bar-starts: " << view.barStarts << "\n";
    // First and last entry are printed only when the grid has entries at all.
    if (!view.entries.empty())
        std::cout << "grid-first: " << view.entries.front() << "\n" << "grid-last: " << view.entries.back() << "\n";
    // With --entries, every entry is printed after the header, in stored order.
    if (allEntries)
        for (const std::int64_t entry : view.entries) std::cout << "grid-entry: " << entry << "\n";
}

// The first argument that parses as an integer becomes the key; "--entries" may come anywhere. For
// example, "show 12 --entries" sets key 12 and entries. "show 12 13" fails on '13', because the
// key is already set, and returns usage code 2.
int RunShow(const std::string& dbPath, const std::vector<std::string>& args) {
    std::optional<long long> key;
    bool entries = false;
    for (const auto& arg : args) {
        if (arg == "--entries") {
            entries = true;
        } else if (!key && (key = ParseInteger(arg))) {
        } else {
            return Fail("library", "show takes a track key and --entries, not '" + EscapeLineText(arg) + "'", 2);
        }
    }
    // Reached when no argument parsed as an integer.
    if (!key) return Fail("library", "show needs a track key", 2);

    // The connection is local to this call.
    library::LibraryConnection connection;
    std::string error;
    // An open failure exits with Fail's default code, not the usage code 2.
    if (connection.Open(dbPath, &error) != 0) return Fail("library", EscapeLineText(error));
    // The library's tracks table is searched first, then the disc tracks table. The first table
    // with a row for the key is printed and the command returns, so a key found in both shows only
    // the library row.
    for (const char* table : {library::kLibraryTracksTable, library::kDiscTracksTable}) {
        Statement row;
        // %q doubles any quote in the table name, and %lld takes the key. The column order here
        // fixes the indexes 0 to 7 read below.
        const SqlText sql(sqlite3_mprintf(
            "SELECT Name, Status, Bpm, Time, SampleRate, Cues, BeatGrid, PeakFile FROM %q WHERE Key = %lld;", table, *key));
        if (row.Prepare(connection.get(), sql.get()) != SQLITE_OK)
            return Fail("library", EscapeLineText(sqlite3_errmsg(connection.get())));
        // SQLITE_DONE means this table has no such key, so the next table is tried. Any result
        // other than a row is a read error.
        const int step = row.Step();
        if (step == SQLITE_DONE) continue;
        if (step != SQLITE_ROW) return Fail("library", EscapeLineText(sqlite3_errmsg(connection.get())));
        sqlite3_stmt* r = row.get();
        // A NULL name prints as an empty string.
        const auto* name = sqlite3_column_text(r, 0);
        // Status holds bit flags that are tested one by one. For example, a value with both
        // pending bits set prints "yes" for both lines.
        const int status = sqlite3_column_int(r, 1);
        std::cout << "key: " << *key << "\n"
                  << "table: " << table << "\n"
                  << "name: " << EscapeLineText(name ? reinterpret_cast<const char*>(name) : "") << "\n"
                  << "status: " << status << "\n"
                  << "cues-pending: " << ((status & library::kStatusCuesPending) ? "yes" : "no") << "\n"
                  << "tempo-pending: " << ((status & library::kStatusTempoPending) ? "yes" : "no") << "\n"
                  << "bpm: " << Fixed(sqlite3_column_double(r, 2), 2) << "\n"
                  << "time: " << sqlite3_column_int64(r, 3) << "\n"
                  << "sample-rate: " << sqlite3_column_int(r, 4) << "\n";
        // Column 5 is Cues, 6 is BeatGrid and 7 is PeakFile, matching the SELECT list.
        PrintCues(BlobBytes(r, 5));
        PrintGrid(BlobBytes(r, 6), entries);
        const std::string peaks = BlobBytes(r, 7);
        // The peak reader takes bytes as a uint8 vector, so the string is copied into one. An
        // empty column gives an empty vector.
        const PeakDataView view = ReadPeakData(std::vector<std::uint8_t>(peaks.begin(), peaks.end()));
        std::cout << "peak-bytes: " << view.bytes << "\n"
                  << "peak-seconds: " << Fixed(view.seconds, 2) << "\n"
                  << std::flush;
        // Flushed before returning 0, so all lines are out before the tool exits.
        return 0;
    }
    // Reached only when neither table has a row for the key.
    return Fail("library", "no track with key " + std::to_string(*key));
}

// Registers "show" among the library actions, with the one-line summary, the help text and RunShow
// as its handler.
const LibraryActionRegistration registration({
    "show",
    "print one track's status, cue points, beat grid and peak data",
    "usage: tavu-tool library --db PATH show KEY [--entries]\n\n"
    "Prints the track with KEY (from the library's tracks, else the audio-CD tracks), one fact\n"
    "per line:\n"
    "  key, table, name, status, cues-pending, tempo-pending, bpm, time (frames), sample-rate\n"
    "  cues: N                      then one 'cue: KIND POSITION SECOND' line per cue point,\n"
    "                               or 'cues: absent' and 'cues-error: REASON' for a damaged blob\n"
    "  grid: valid|invalid|absent   with 'grid-error: REASON' when invalid; when valid the header\n"
    "                               fields grid-audiostart, grid-synclength, grid-smplrate,\n"
    "                               grid-bpm, grid-listsize, grid-numtrig, then grid-bar-starts\n"
    "                               (entries that start a bar), grid-first and grid-last, and\n"
    "                               with --entries one 'grid-entry: POSITION' line per entry\n"
    "  peak-bytes: N, peak-seconds: S (50 bytes a second)\n"
    "Exits 1 when there is no such track or the file cannot be read.\n",
    RunShow,
});

}  // namespace

}  // namespace tavu::tool
