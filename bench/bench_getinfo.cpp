// Cost of Get Info on a large selection: reading the selected records and their common values.
//
// A library of 12000 tracks, each with 15000 bytes of peak data and a 600-entry beat grid (about
// five minutes of analysed audio), is written once into a temporary folder. 10000 rows are
// selected (every row but a few). In the same run:
//   BM_GetInfoByKey/N        TrackList::TrackRecordsWithoutBlobs on N selected keys, then the
//                            multiple dialog's common values: what Get Info does.
//   BM_GetInfoByPosition/N   TrackRecordAt per selected row (an OFFSET query each, every record with
//                            its blobs), then the same common values: the per-row reading it replaced.
// Rows per second are the items_per_second counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/Library.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/SourceList.h"
#include "library/TrackEdits.h"
#include "library/TrackList.h"
#include "library/TrackRecord.h"

namespace {

namespace fs = std::filesystem;
using namespace tavu;
using namespace tavu::library;

constexpr int kTracks = 12000;

struct BigLibrary {
    fs::path root;
    Library* library = nullptr;
    SourceList* sources = nullptr;
    TrackList* list = nullptr;

    BigLibrary() {
        root = fs::temp_directory_path() / ("vxl-bench-getinfo-" + std::to_string(getpid()));
        fs::create_directories(root);
        const std::string path = (root / "TAVU Music Library.vlb").string();
        std::string error;
        PrepareLibraryFile(path, &error);
        {
            LibraryConnection connection;
            connection.Open(path, &error);
            Execute(connection.get(), "BEGIN;");
            const std::vector<std::uint8_t> peaks(15000, 0x40);
            std::vector<std::int64_t> grid(600);
            for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<std::int64_t>(i) * 22050;
            for (int i = 0; i < kTracks; ++i) {
                auto record = Ref<TrackRecord>::Adopt(new MpegTrackRecord);
                record->SetName("Track " + std::to_string(i));
                record->EditFields([&](TrackFields& f) {
                    f.url = "file:///music/album" + std::to_string(i / 12) + "/track" + std::to_string(i) + ".mp3";
                    f.artist = "Bench Artist";
                    f.album = "Album " + std::to_string(i / 12);
                    f.genre = "Electronic";
                    f.bpm = 120 + (i % 20);
                    f.year = 2004;
                    f.sampleRate = 44100;
                    f.time = 44100 * 300;
                });
                record->SetPeakData(peaks);
                record->SetBeatGrid(grid);
                record->Insert(connection.get());
            }
            Execute(connection.get(), "COMMIT;");
        }
        CreateLibrary(5, &library);
        CreateSourceList(4, &sources);
        sources->Open(library, path);
        sources->Reload();
        sources->GetList(0, &list);
    }
    ~BigLibrary() {
        list->Release();
        sources->Close();
        sources->Release();
        library->Release();
        fs::remove_all(root);
    }
};

BigLibrary& Big() {
    static BigLibrary big;
    return big;
}

void BM_GetInfoByKey(benchmark::State& state) {
    TrackList& list = *Big().list;
    std::vector<std::int64_t> keys;
    for (std::int64_t key = 1; key <= state.range(0); ++key) keys.push_back(key);
    for (auto _ : state) {
        std::vector<Ref<TrackRecord>> records;
        list.TrackRecordsWithoutBlobs(keys, &records);
        benchmark::DoNotOptimize(CommonTexts(records));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetInfoByKey)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GetInfoByPosition(benchmark::State& state) {
    TrackList& list = *Big().list;
    for (auto _ : state) {
        std::vector<Ref<TrackRecord>> records;
        for (std::int64_t row = 0; row < state.range(0); ++row) {
            TrackRecord* record = nullptr;
            if (list.TrackRecordAt(&record, row) == 0) records.push_back(Ref<TrackRecord>::Adopt(record));
        }
        benchmark::DoNotOptimize(CommonTexts(records));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetInfoByPosition)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
