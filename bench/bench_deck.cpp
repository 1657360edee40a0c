// Cost of one whole Engine period per 448-frame block at 44.1 kHz (10.2 ms of audio): both decks'
// chains, the Mixer's strips and buses, and the dithered 16-bit conversion of the Main and Monitor
// outputs, rendered by the offline driver exactly as a clock tick renders them. Compared in the same
// run with the same period while both decks stand stopped (the chains then deliver silence and the
// Mixer and conversion remain).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Deck.h"
#include "engine/DeckMessages.h"
#include "engine/DeckOfflineDriver.h"
#include "engine/Engine.h"
#include "library/FileUrl.h"
#include "library/TrackRecord.h"
#include "BenchTrack.h"

namespace {

constexpr std::uint32_t kFrames = 448;
constexpr std::uint32_t kRate = 44100;

const std::string& TrackPath() {
    static const std::string path = tavu::bench::WriteBenchTrack("vxl_bench_deck.wav");
    return path;
}

void LoadTrack(tavu::Deck& deck) { tavu::bench::LoadBenchTrack(deck, TrackPath()); }

// range(0): 1 both decks playing (Deck B pitched to 1.0731, through the sinc interpolation);
// 2 both decks playing with every control at its default (normal pitch, flat equalisers);
// 0 both decks loaded and stopped.
void BM_EnginePeriod(benchmark::State& state) {
    using namespace tavu;
    Engine engine(DeckOfflineRegistry());
    const auto library = std::filesystem::temp_directory_path() / "vxl_bench_deck.vlb";
    engine.Open(nullptr, library.string());
    engine.Post(Engine::kSetFrameSize, kFrames, 0);
    engine.Post(Engine::kSetOutput2, OutputRoute::Make(0, 3, 2).ToWord(), 0);  // the Monitor too
    auto* driver = dynamic_cast<DeckOfflineDriver*>(engine.GetDriver());
    if (driver == nullptr || engine.GetFrameSize() != kFrames) {
        state.SkipWithError("the offline device did not start at 448 frames");
        return;
    }
    Deck& a = *engine.GetDeckA();
    Deck& b = *engine.GetDeckB();
    LoadTrack(a);
    LoadTrack(b);
    if (a.Chain().GetLength() == 0 || b.Chain().GetLength() == 0) {
        state.SkipWithError("track did not load");
        return;
    }
    const bool playing = state.range(0) != 0;
    if (playing) {
        if (state.range(0) == 1) b.Post(deck::kSetPitchRatio, FloatToWord(1.0731f), 0);
        engine.Post(deck::kPress, (1 << 16) | deck::kPlay, 127);
        engine.Post(deck::kPress, (2 << 16) | deck::kPlay, 127);
        a.WaitUntilIdle();
        b.WaitUntilIdle();
    }
    if (state.range(0) == 3) {
        // A pending sync start and both loop ends armed beyond the track (tested every block,
        // never reached), on top of the end marks every load arms.
        for (Deck* deck : {&a, &b}) {
            for (int index : {0, 1, 2}) {
                TriggerSet::Trigger trigger;
                trigger.position = deck->Chain().GetLength() * 4;
                trigger.mode = index == 0 ? TriggerSet::kBackwardOnly : index == 1 ? TriggerSet::kForwardOnly : TriggerSet::kBoth;
                trigger.oneShot = index == 2;
                deck->Chain().Triggers().SetTrigger(index, trigger);
            }
        }
    }

    std::int64_t blocks = 0;
    for (auto _ : state) {
        driver->Pump();
        benchmark::DoNotOptimize(driver->Pcm());
        // Faster than real time the refill threads fall behind: keep the rings ahead, and stay
        // inside the track, outside the timing.
        if (++blocks % 64 == 0) {
            state.PauseTiming();
            if (blocks % 4096 == 0) {
                a.Chain().Gate().SetPosition(0);
                b.Chain().Gate().SetPosition(0);
                driver->Pump();
            }
            a.RefillReadAhead();
            b.RefillReadAhead();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["share_of_period_%"] = benchmark::Counter(
        double(state.iterations()) * kFrames / (100.0 * kRate), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    engine.Close();
}
// playing: 0 stopped, 1 one deck off unity rate, 2 both at unity, 3 as 2 with every deck trigger armed
BENCHMARK(BM_EnginePeriod)->Arg(1)->Arg(2)->Arg(3)->Arg(0)->ArgName("playing");

}  // namespace

