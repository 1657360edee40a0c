// The record case on a generated 100 000-track library (no blobs), offscreen, 1024 x 1200 pixels
// (the tallest window: about 60 rows on screen).
//
// BM_CaseScrollScreenful: the list scrolled down by one screenful and painted, as a user paging
// through the library does; `page_reads` counts the page reads per screenful (the window holds 200
// rows, so a page is read about every other screenful). BM_CaseScrollJump: a jump to a random
// position and a paint (the scroll bar dragged far). BM_CaseSortClick: a header click on BPM:
// the sort set, its notices delivered and the rows refetched, with one row selected (found again
// by key). BM_DeleteKeys: the keys of 10 000 selected rows collected as Delete does, with one
// ordered key-only query; BM_DeleteKeysByPage reads the same keys through 50-row pages of
// formatted rows, the way a row-by-row collection through the page window would.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "BenchLibrary.h"
#include "controller/MessagePort.h"
#include "devices/DriverFamily.h"
#include "engine/Engine.h"
#include "gui/RecordCaseList.h"
#include "gui/RecordCaseView.h"
#include "gui/Skin.h"
#include "gui/TrackTableModel.h"
#include "library/ColumnIds.h"
#include "library/SourceList.h"
#include "library/TrackList.h"

namespace {

using namespace tavu;
using namespace tavu::gui;

constexpr int kTracks = 100000;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_gui_case";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);  // outlives every Qt global it uses
    return *app;
}

const DriverFamilyRegistry& NoSoundOnly() {
    static const DriverFamilyRegistry families = [] {
        DriverFamilyRegistry registry;
        registry.Register(NoSoundFamily());
        return registry;
    }();
    return families;
}

// One Engine on the generated library and the view on it, made once for all cases.
struct Case {
    Case() : app(App()), engine(NoSoundOnly()), skin(false) {
        folder = std::filesystem::temp_directory_path() / ("vxl-bench-case-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "bench.vlb").string();
        bench::GenerateLibrary(path, kTracks, false);
        if (engine.Open(nullptr, path) != 1) std::abort();
        engine.GetSourceList()->Post(SourceList::kReloadRequest, 0, 0);
        view = std::make_unique<RecordCaseView>(skin, engine, port, nullptr);
        view->resize(1024, 1200);
        view->show();
        Pump();
        if (view->List().Model().rowCount() != kTracks) std::abort();
    }
    ~Case() {
        view.reset();
        engine.Close();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void Pump() {
        while (port.Pump() > 0) {
        }
    }
    RecordCaseList& List() { return view->List(); }

    QApplication& app;  // before the skin, which loads fonts into it
    std::filesystem::path folder;
    Engine engine;
    Skin skin;
    QueuedMessagePort port;
    std::unique_ptr<RecordCaseView> view;
};

Case* shared = nullptr;

// Made on first use; gone at the end of main, while the application still exists.
Case& Shared() {
    if (!shared) shared = new Case;
    return *shared;
}

void BM_CaseScrollScreenful(benchmark::State& state) {
    Case& c = Shared();
    QScrollBar* bar = c.List().verticalScrollBar();
    bar->setValue(0);
    const std::int64_t readsBefore = c.List().Model().PageReads();
    for (auto _ : state) {
        if (bar->value() >= bar->maximum()) bar->setValue(0);
        bar->setValue(bar->value() + bar->pageStep());
        c.List().viewport()->repaint();
    }
    state.counters["page_reads"] = benchmark::Counter(
        static_cast<double>(c.List().Model().PageReads() - readsBefore) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CaseScrollScreenful)->Unit(benchmark::kMillisecond);

void BM_CaseScrollJump(benchmark::State& state) {
    Case& c = Shared();
    QScrollBar* bar = c.List().verticalScrollBar();
    std::mt19937 random(3);
    const std::int64_t readsBefore = c.List().Model().PageReads();
    for (auto _ : state) {
        bar->setValue(static_cast<int>(random() % static_cast<unsigned>(bar->maximum() + 1)));
        c.List().viewport()->repaint();
    }
    state.counters["page_reads"] = benchmark::Counter(
        static_cast<double>(c.List().Model().PageReads() - readsBefore) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CaseScrollJump)->Unit(benchmark::kMillisecond);

void BM_CaseSortClick(benchmark::State& state) {
    Case& c = Shared();
    c.List().scrollToTop();
    c.List().selectRow(5);
    c.Pump();
    QHeaderView* header = c.List().horizontalHeader();
    for (auto _ : state) {
        // What a click on the BPM header does: flag, sort, notices, refetch, repaint.
        emit header->sectionClicked(library::kColumnBpm);
        c.Pump();
        c.List().viewport()->repaint();
    }
}
BENCHMARK(BM_CaseSortClick)->Unit(benchmark::kMillisecond);

void BM_DeleteKeys(benchmark::State& state) {
    Case& c = Shared();
    library::TrackList* list = c.List().List();
    std::vector<std::int64_t> keys;
    for (auto _ : state) {
        list->ReadKeys(20000, 10000, &keys);
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["keys"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_DeleteKeys)->Unit(benchmark::kMillisecond);

void BM_DeleteKeysByPage(benchmark::State& state) {
    Case& c = Shared();
    library::TrackList* list = c.List().List();
    std::vector<library::ListRow> page(library::ListPageCache::kPageRows);
    std::vector<std::int64_t> keys;
    for (auto _ : state) {
        keys.clear();
        for (std::int64_t offset = 20000; offset < 30000; offset += library::ListPageCache::kPageRows) {
            int read = 0;
            list->ReadPage(page.data(), offset, library::ListPageCache::kPageRows, &read);
            for (int i = 0; i < read; ++i) keys.push_back(page[static_cast<std::size_t>(i)].key);
        }
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["keys"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_DeleteKeysByPage)->Unit(benchmark::kMillisecond);

// The selection's own path: 10 000 rows selected, their keys collected by the list.
void BM_DeleteKeysSelection(benchmark::State& state) {
    Case& c = Shared();
    QItemSelection selection(c.List().Model().index(20000, 0),
                             c.List().Model().index(29999, library::kListColumnCount - 1));
    for (auto _ : state) {
        c.List().selectionModel()->clearSelection();
        c.List().selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        benchmark::DoNotOptimize(c.List().SelectedKeys().size());
    }
    c.Pump();
    state.counters["keys"] = static_cast<double>(c.List().SelectedKeys().size());
}
BENCHMARK(BM_DeleteKeysSelection)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete shared;
    return 0;
}
