// Track list queries on generated libraries of 10 000 and 100 000 tracks: counting, one 50-row page
// from the middle and the end of the list, and the position of a track (IndexOf), for several sort
// columns, with and without a search filter. The figures are compared with a bare key-only read
// of the same columns of 50 rows by a key range (BM_RowsByKeyRange), the least any page can cost.
//
// Rows carry blobs of realistic size (a beat grid of 8 KB in column 3 and peak data of 12 KB, as a
// four-minute track has), because they decide how much of the file a scan has to read. Each
// library is generated once per run, in one transaction, in a temporary folder that is removed at
// exit. Set TAVU_BENCH_SMALL_BLOBS=1 for rows without blobs, TAVU_BENCH_NO_SEARCH_INDEX=1 to drop
// the index on the filter's seven text columns.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "library/ColumnIds.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/MediaSource.h"
#include "library/TrackList.h"

namespace {

namespace lib = tavu::library;

struct Library {
    std::filesystem::path folder;
    tavu::Ref<lib::ListConnection> connection;
    tavu::Ref<lib::TrackList> list;
};

struct TempFolderHolder {
    std::filesystem::path path;
    ~TempFolderHolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

std::filesystem::path TempFolder() {
    static const TempFolderHolder folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxlbenchXXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return TempFolderHolder{pattern};
    }();
    return folder.path;
}

void Generate(const std::string& path, int rows) {
    if (lib::PrepareLibraryFile(path) != 0) std::abort();
    lib::LibraryConnection connection;
    if (connection.Open(path) != 0) std::abort();
    sqlite3* db = connection.get();
    const bool small = std::getenv("TAVU_BENCH_SMALL_BLOBS") != nullptr;
    const std::vector<unsigned char> beatGrid(small ? 0 : 8000, 7), peaks(small ? 0 : 12000, 9);
    lib::Execute(db, "BEGIN;");
    lib::Statement insert;
    insert.Prepare(db,
                   "INSERT INTO libtracks VALUES (NULL, ?1, ?2, ?3, 192000, ?4, 2, ?5, 0, ?6, NULL, ?7, ?7, ?8, 2, "
                   "'LAME', 'MPEG-1, Layer 3', ?9, ?10, 'v2.3', 'MPEG Audio File', 0, ?11, ?12, ?13, ?14, ?15, "
                   "44100, ?16, 0, ?17, ?18, 12, ?19, 0)");
    std::mt19937 random(12345);
    const char* genres[] = {"Techno", "House", "Drum & Bass", "Ambient", "Jazz", "Rock", "Pop", "Disco"};
    for (int i = 0; i < rows; ++i) {
        sqlite3_stmt* s = insert.get();
        sqlite3_reset(s);
        const auto text = [&](int n, const std::string& value) {
            sqlite3_bind_text(s, n, value.c_str(), -1, SQLITE_TRANSIENT);
        };
        text(1, "Album " + std::to_string(random() % (rows / 10 + 1)));
        text(2, "Artist " + std::to_string(random() % (rows / 30 + 1)));
        sqlite3_bind_blob(s, 3, beatGrid.data(), static_cast<int>(beatGrid.size()), SQLITE_STATIC);
        sqlite3_bind_double(s, 4, 80 + (random() % 9000) / 100.0);
        text(5, random() % 10 == 0 ? "ripped from vinyl" : "");
        text(6, "Composer " + std::to_string(random() % 500));
        sqlite3_bind_int64(s, 7, 1600000000 + random() % 100000000);
        sqlite3_bind_int(s, 8, static_cast<int>(random() % 3));
        text(9, genres[random() % 8]);
        text(10, "");
        // One name in twenty holds "Love": the filter of the benchmarks.
        text(11, (i % 20 == 0 ? "Love Song " : "Song ") + std::to_string(random()));
        text(12, "file:///music/folder" + std::to_string(i / 100) + "/track" + std::to_string(i) + ".mp3");
        sqlite3_bind_blob(s, 13, peaks.data(), static_cast<int>(peaks.size()), SQLITE_STATIC);
        sqlite3_bind_int(s, 14, static_cast<int>(random() % 50));
        sqlite3_bind_int(s, 15, static_cast<int>(random() % 6));
        sqlite3_bind_int64(s, 16, 3000000 + random() % 10000000);
        sqlite3_bind_int64(s, 17, 44100LL * (120 + random() % 300));
        sqlite3_bind_int(s, 18, static_cast<int>(1 + random() % 12));
        sqlite3_bind_int(s, 19, static_cast<int>(1970 + random() % 55));
        if (insert.Step() != SQLITE_DONE) std::abort();
    }
    lib::Execute(db, "COMMIT;");
    // For comparison: the same library without the index the filter's matches are read from.
    if (std::getenv("TAVU_BENCH_NO_SEARCH_INDEX")) lib::Execute(db, "DROP INDEX libtracksSearch;");
}

std::map<int, lib::ListConnection*>& connections() {
    static std::map<int, lib::ListConnection*> map;
    return map;
}

// The library list of a generated library of the given size, made at its first use.
lib::TrackList& ListOf(int rows) {
    static std::map<int, std::unique_ptr<Library>> libraries;
    auto& entry = libraries[rows];
    if (!entry) {
        entry = std::make_unique<Library>();
        const std::string path = (TempFolder() / ("library" + std::to_string(rows) + ".vlb")).string();
        Generate(path, rows);
        entry->connection = tavu::Ref<lib::ListConnection>::Adopt(new lib::ListConnection);
        if (entry->connection->Open(path) != 0) std::abort();
        connections()[rows] = entry->connection.get();
        lib::Statement row;
        row.Prepare(entry->connection->get(), "SELECT * FROM sources WHERE Kind = 1;");
        if (row.Step() != SQLITE_ROW) std::abort();
        auto source = tavu::Ref<lib::MediaSource>::Adopt(new lib::MediaSource(entry->connection.get(), nullptr, nullptr));
        source->LoadFromRow(row.get());
        lib::TrackList* list = nullptr;
        if (source->OpenList(&list) != 0) std::abort();
        entry->list = tavu::Ref<lib::TrackList>::Adopt(list);
    }
    return *entry->list;
}

// Arguments: rows, sort column, filter (0 none, 1 "love").
lib::TrackList& Prepared(benchmark::State& state) {
    lib::TrackList& list = ListOf(static_cast<int>(state.range(0)));
    list.SetSort(static_cast<int>(state.range(1)), 0);
    list.SetFilter(state.range(2) ? "love" : "");
    state.SetLabel(std::string(lib::FindColumn(static_cast<int>(state.range(1)))->sortExpression) +
                   (state.range(2) ? " filtered" : ""));
    return list;
}

void BM_Count(benchmark::State& state) {
    lib::TrackList& list = Prepared(state);
    for (auto _ : state) benchmark::DoNotOptimize(list.CountTracks(0));
}

void PageAt(benchmark::State& state, double where) {
    lib::TrackList& list = Prepared(state);
    const std::int64_t count = list.CountTracks(0);
    const std::int64_t offset = std::max<std::int64_t>(0, static_cast<std::int64_t>(count * where) - 50);
    std::vector<lib::ListRow> rows(50);
    int read = 0;
    for (auto _ : state) {
        list.ReadPage(rows.data(), offset, 50, &read);
        benchmark::DoNotOptimize(rows.data());
    }
    if (read != std::min<std::int64_t>(50, count)) state.SkipWithError("short page");
}

void BM_PageMiddle(benchmark::State& state) { PageAt(state, 0.5); }
void BM_PageEnd(benchmark::State& state) { PageAt(state, 1.0); }

void BM_IndexOf(benchmark::State& state) {
    lib::TrackList& list = Prepared(state);
    // The track three quarters down the list: a position found by counting is far from either end.
    lib::TrackRecord* record = nullptr;
    if (list.TrackRecordAt(&record, list.CountTracks(0) * 3 / 4) != 0) {
        state.SkipWithError("no track");
        return;
    }
    const std::int64_t key = record->GetKey();
    record->Release();
    std::int64_t position = 0;
    for (auto _ : state) benchmark::DoNotOptimize(position = list.IndexOfKey(key));
    if (position < 0) state.SkipWithError("not found");
}

// A new filter text: the matches are found anew (the first query after every keystroke).
void BM_FilterChange(benchmark::State& state) {
    lib::TrackList& list = Prepared(state);
    int n = 0;
    for (auto _ : state) {
        list.SetFilter(++n % 2 ? "love" : "lovE");
        benchmark::DoNotOptimize(list.CountTracks(0));
    }
    list.SetFilter("");
}

// The baseline: the same 50 rows' columns read straight by a key range (no order, no skipping).
void BM_RowsByKeyRange(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    ListOf(rows);
    lib::ListConnection& connection = *connections()[rows];
    const std::string sql =
        "SELECT DiscTotal, TrackTotal, Position, Key, Status, Album, Artist, Bpm, BitRate, Comment, Composer, "
        "DateAdded, DateModified, DiscNumber, Genre, Grouping, Kind, LastPlay, Rating, PlayCount, SampleRate, Size, "
        "Name, Time, TrackNumber, Year FROM libtracks WHERE Key >= " + std::to_string(rows / 2) + " LIMIT 50;";
    std::vector<lib::ListRow> page(50);
    for (auto _ : state) {
        lib::Statement statement;
        statement.Prepare(connection.get(), sql.c_str());
        int n = 0;
        while (statement.Step() == SQLITE_ROW) lib::TrackList::FormatRow(statement.get(), page[n++]);
        benchmark::DoNotOptimize(page.data());
    }
    state.SetLabel("baseline");
}

void Arguments(benchmark::internal::Benchmark* b) {
    for (int rows : {10000, 100000})
        for (int column : {lib::kColumnArtist, lib::kColumnName, lib::kColumnBpm, lib::kColumnTrackNumber,
                           lib::kColumnSampleRate})
            for (int filter : {0, 1}) b->Args({rows, column, filter});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Count)->Apply(Arguments);
BENCHMARK(BM_PageMiddle)->Apply(Arguments);
BENCHMARK(BM_PageEnd)->Apply(Arguments);
BENCHMARK(BM_IndexOf)->Apply(Arguments);
BENCHMARK(BM_FilterChange)->Args({10000, lib::kColumnArtist, 1})->Args({100000, lib::kColumnArtist, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsByKeyRange)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
