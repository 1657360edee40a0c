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

#include "BenchLibrary.h"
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
    tavu::bench::GenerateLibrary(path, rows, std::getenv("TAVU_BENCH_SMALL_BLOBS") == nullptr);
    // For comparison: the same library without the index the filter's matches are read from.
    if (std::getenv("TAVU_BENCH_NO_SEARCH_INDEX")) {
        lib::LibraryConnection connection;
        if (connection.Open(path) != 0) std::abort();
        lib::Execute(connection.get(), "DROP INDEX libtracksSearch;");
    }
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
