// Cost of adding files to the library.
//
// 2000 small tagged WAV files (1000 frames, title and artist in the INFO chunk) are written once
// into a temporary folder. In the same run:
//   BM_ReadRecords      reads every file into a TrackRecord, no database: the floor.
//   BM_AddFolder        the Library's add job on a new library file: walk, read, batched inserts.
//   BM_AddFolderAgain   the same folder once more: every file is read and found present.
//   BM_AddOneTransaction  read and insert everything inside one transaction, as a single write
//                       lock held for the whole add would; what batching costs against it.
// Tracks per second are the items_per_second counter.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "library/Library.h"
#include "library/LibraryConnection.h"
#include "library/LibraryRequests.h"
#include "library/LibrarySchema.h"
#include "library/TrackRecord.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 2000;
constexpr int kFrames = 1000;

struct Corpus {
    fs::path root;
    std::vector<std::string> files;
    Corpus() {
        root = fs::temp_directory_path() / ("vxl-bench-library-" + std::to_string(getpid()));
        fs::create_directories(root);
        std::vector<short> samples(kFrames * 2);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(static_cast<int>(i % 200) - 100);
        for (int i = 0; i < kFiles; ++i) {
            const fs::path folder = root / ("album" + std::to_string(i / 100));
            fs::create_directories(folder);
            files.push_back((folder / ("track " + std::to_string(i) + ".wav")).string());
            SF_INFO info{};
            info.samplerate = 44100;
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            SNDFILE* file = sf_open(files.back().c_str(), SFM_WRITE, &info);
            sf_set_string(file, SF_STR_TITLE, ("Title " + std::to_string(i)).c_str());
            sf_set_string(file, SF_STR_ARTIST, "Bench Artist");
            sf_writef_short(file, samples.data(), kFrames);
            sf_close(file);
        }
    }
    ~Corpus() { fs::remove_all(root); }
    std::string Db() const { return (root / "TAVU Music Library.vlb").string(); }
};

const Corpus& Files() {
    static const Corpus corpus;
    return corpus;
}

class EndWaiter final : public tavu::Listener {
public:
    void OnNotify(int, tavu::Word code, tavu::Word, tavu::Word) override {
        std::lock_guard lock(mutex);
        if (code == tavu::kNoticeAddFinished) {
            done = true;
            changed.notify_all();
        }
    }
    void Wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done; });
        done = false;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

void AddWithLibrary(const std::string& db, const std::string& folder) {
    tavu::Library* library = nullptr;
    tavu::CreateLibrary(5, &library);
    library->SetAutoScan(false);
    EndWaiter waiter;
    library->AddListener(&waiter);
    library->Open(db);
    tavu::RequestAddPaths(*library, {folder});
    waiter.Wait();
    library->Close();
    library->RemoveListener(&waiter);
    library->Release();
}

void BM_ReadRecords(benchmark::State& state) {
    const Corpus& corpus = Files();
    for (auto _ : state) {
        for (const auto& path : corpus.files) {
            tavu::library::TrackRecord* record = nullptr;
            if (tavu::library::TrackRecordFromPath(path, &record) == 0) record->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_AddFolder(benchmark::State& state) {
    const Corpus& corpus = Files();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(corpus.Db());
        state.ResumeTiming();
        AddWithLibrary(corpus.Db(), corpus.root.string());
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_AddFolderAgain(benchmark::State& state) {
    const Corpus& corpus = Files();
    fs::remove(corpus.Db());
    AddWithLibrary(corpus.Db(), corpus.root.string());
    for (auto _ : state) AddWithLibrary(corpus.Db(), corpus.root.string());
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_AddOneTransaction(benchmark::State& state) {
    const Corpus& corpus = Files();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(corpus.Db());
        tavu::library::PrepareLibraryFile(corpus.Db());
        state.ResumeTiming();
        tavu::library::LibraryConnection connection;
        connection.Open(corpus.Db());
        tavu::library::Execute(connection.get(), "BEGIN;");
        for (const auto& path : corpus.files) {
            tavu::library::TrackRecord* record = nullptr;
            if (tavu::library::TrackRecordFromPath(path, &record) != 0) continue;
            record->Insert(connection.get());
            record->Release();
        }
        tavu::library::Execute(connection.get(), "COMMIT;");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AddFolderAgain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AddOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
