// Speed of an unattended mix rendered offline, as a multiple of real time: 25 s of the Main output
// through one autopilot transition (Deck B loaded at Deck A's end section, its tempo matched, so it
// plays pitched; started at A's end point; both decks sound until A's track ends), rendered by the
// same OfflineRender as tavu-tool automix and render, with the decks drained between blocks, 25 ms
// ticks through the Engine and every state notice answered. Compared in the same run with the same
// 25 s of Deck A alone (no autopilot, no transition).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "analysis/TempoAnalyzer.h"
#include "analysis/TrackAnalysis.h"
#include "engine/AutopilotAnswer.h"
#include "engine/Deck.h"
#include "engine/DeckMessages.h"
#include "engine/Engine.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/SourceList.h"
#include "library/TrackRecord.h"
#include "support/BeatTrack.h"
#include "tool/OfflineRender.h"

namespace {

namespace fs = std::filesystem;
constexpr double kWindowSeconds = 25.0;
constexpr std::int64_t kStartMs = 40000;  // Deck A's position when the window begins

// A library of two analysed 60 s drum tracks, 120 and 124 BPM, made once per run.
const std::string& LibraryPath() {
    static const std::string path = [] {
        const fs::path folder = fs::temp_directory_path() / "vxl_bench_automix";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string db = (folder / "TAVU Music Library.vlb").string();
        if (tavu::library::PrepareLibraryFile(db) != 0) return std::string();
        tavu::library::LibraryConnection connection;
        if (connection.Open(db) != 0) return std::string();
        tavu::TempoAnalyzer* analyzer = tavu::TempoAnalyzer::CreateInstance();
        for (double bpm : {120.0, 124.0}) {
            tavu::test::BeatTrackSpec spec;
            spec.bpm = bpm;
            spec.seconds = 60.0;
            const std::string file = (folder / (std::to_string(int(bpm)) + ".wav")).string();
            tavu::library::TrackRecord* record = nullptr;
            if (!tavu::test::WriteBeatTrack(file, spec) || tavu::library::TrackRecordFromPath(file, &record) != 0) return std::string();
            tavu::CreateCuePoints(*record);
            if (analyzer != nullptr) tavu::AnalyseTempo(*record, *analyzer, [] { return false; });
            record->Insert(connection.get());
            record->Release();
        }
        tavu::TempoAnalyzer::DestroyInstance();
        return db;
    }();
    return path;
}

// range(0): 1 the autopilot through a transition; 0 Deck A alone.
void BM_AutomixWindow(benchmark::State& state) {
    using namespace tavu;
    if (LibraryPath().empty()) {
        state.SkipWithError("cannot make the library");
        return;
    }
    const bool autopilot = state.range(0) != 0;
    bool transitioned = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Engine engine(DeckOfflineRegistry());
            tool::OfflineRender render(engine);
            AutopilotAnswer answer;
            engine.AddListener(&answer);
            engine.Open(nullptr, LibraryPath());
            render.Configure(44100, tool::OfflineRender::kDefaultBlockFrames, false);
            render.OpenOutputs((fs::temp_directory_path() / "vxl_bench_automix" / "out.wav").string(), "");
            render.onTick = [&engine] { engine.Post(Engine::kTick, 0, 0); };
            render.onIdle = [&engine, &answer] { return answer.Answer(engine); };
            engine.GetSourceList()->Reload();
            Deck& a = *engine.GetDeckA();
            if (autopilot) {
                engine.Post(deck::kPress, Engine::kControlAutopilot, 127);
                render.Drain(~0ull);  // Deck A loads entry 0
                render.Drain(~0ull);  // and starts
            } else {
                engine.GetSourceList()->Post(SourceList::kSetCurrentTrackRequest, 0, 0);
                engine.Post(deck::kPress, (Word(Engine::kDeckA) << 16) | Engine::kControlLoadTrack, 127);
                render.Drain(~0ull);
                engine.Post(deck::kPress, (Word(Engine::kDeckA) << 16) | deck::kPlay, 127);
            }
            a.Post(deck::kSeekMs, kStartMs, 0);
            render.Drain(~0ull);
            const auto total = static_cast<std::uint64_t>(kWindowSeconds * 44100) + render.Rendered();
            state.ResumeTiming();
            while (render.Rendered() < total) {
                if (!render.RenderBlock(total) || !render.Drain(total)) break;
            }
            state.PauseTiming();
            if (autopilot && !engine.GetCoordination().MatchPending(Engine::kDeckB)) transitioned = false;
            render.Finish();
            engine.Close();
            engine.RemoveListener(&answer);
        }
        state.ResumeTiming();
    }
    if (!transitioned) state.SkipWithError("Deck B was not loaded and matched inside the window");
    state.counters["x_realtime"] = benchmark::Counter(kWindowSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AutomixWindow)->Arg(1)->Arg(0)->ArgName("autopilot")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
