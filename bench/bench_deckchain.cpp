// Cost of a deck's whole chain per 448-frame stereo block at 44.1 kHz (10.2 ms of audio): read-ahead
// ring, converter, triggers, rate stage, speed stage, play gate, filter and output stage, in the
// chain's four working modes; a playing Deck's chain with a loop active, in blocks without and with
// a wrap, against the same Deck playing plainly; and the refill step's decode of one chunk into the
// ring, against decoding the same frames straight from the file in the same run.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Deck.h"
#include "engine/DeckChain.h"
#include "engine/DeckMessages.h"
#include "BenchTrack.h"
#include "engine/ReadAheadSource.h"
#include "sources/MultiFormatSource.h"

namespace {

constexpr std::uint32_t kFrames = 448;
constexpr std::uint32_t kRate = 44100;

const std::string& TrackPath() {
    static const std::string path = tavu::bench::WriteBenchTrack("vxl_bench_deckchain.wav");
    return path;
}

// range(0): 0 rate 1.0, 1 rate 1.0731 (sinc interpolation), 2 speed 0.5 (grains), 3 search at 8x.
void BM_DeckChainBlock(benchmark::State& state) {
    tavu::DeckChain chain;
    chain.Configure(kFrames, 2, kRate);
    if (chain.Open(TrackPath().c_str()) != 1) {
        state.SkipWithError("track did not open");
        return;
    }
    chain.Prime();
    switch (state.range(0)) {
        case 1: chain.Rate().SetRateImmediate(107310000); break;
        case 2: chain.Speed().SetSpeed(tavu::SpeedStage::kUnity / 2); break;
        case 3: chain.Speed().SetSpeed(8 * tavu::SpeedStage::kUnity); break;
        default: break;
    }
    chain.Start();
    std::vector<double> out(kFrames * 2);
    std::int64_t blocks = 0;
    for (auto _ : state) {
        chain.Output().ReadDouble(out.data(), kFrames, 2);
        benchmark::DoNotOptimize(out.data());
        // Stay inside the track: faster than real time, the reads would otherwise run off its end.
        if (++blocks % 4000 == 0) {
            state.PauseTiming();
            chain.Gate().SetPosition(0);
            chain.Output().ReadDouble(out.data(), kFrames, 2);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DeckChainBlock)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// A Deck on its command thread, playing, its output stage read as the mixer strip reads it: the
// trigger callback runs on this thread and posts to the deck at every wrap.
// range(0): 0 no loop; 1 a loop of 40 s active (no block wraps); 2 a loop of one block (every block
// wraps once, with the 64-frame crossfade and the deck's post).
void BM_DeckLoopBlock(benchmark::State& state) {
    using namespace tavu;
    Deck deck(1, CueCacheSource::kDeckCaches);
    deck.StartCommandThread(2);
    deck.GetOutputStage().Configure(kFrames, 2, kRate);
    bench::LoadBenchTrack(deck, TrackPath());
    if (deck.Chain().GetLength() == 0) {
        state.SkipWithError("track did not load");
        return;
    }
    std::vector<double> out(kFrames * 2);
    auto render = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            deck.RefillReadAhead();
            deck.GetOutputStage().ReadDouble(out.data(), kFrames, 2);
        }
    };
    deck.Post(deck::kPress, deck::kPlay, 127);
    deck.WaitUntilIdle();
    render(8);
    std::int64_t in = 0;
    if (state.range(0) != 0) {
        deck.Post(deck::kPress, deck::kLoopIn, 127);
        deck.WaitUntilIdle();
        render(20);
        deck.Post(deck::kPress, deck::kLoopOut, 127);
        deck.WaitUntilIdle();
        TriggerSet& triggers = deck.Chain().Triggers();
        in = triggers.GetTrigger(0).position;
        triggers.MoveTrigger(1, in + (state.range(0) == 1 ? std::int64_t(kRate) * 40 : std::int64_t(kFrames)));
        render(8);
        if (!triggers.IsArmed(0) || !triggers.IsArmed(1)) {
            state.SkipWithError("the loop is not active");
            return;
        }
    }
    std::int64_t blocks = 0;
    for (auto _ : state) {
        deck.GetOutputStage().ReadDouble(out.data(), kFrames, 2);
        benchmark::DoNotOptimize(out.data());
        // Keep the ring ahead and stay inside the track (and the long loop) outside the timing.
        if (++blocks % 64 == 0) {
            state.PauseTiming();
            if (blocks % 2048 == 0 && state.range(0) != 2) {
                deck.Chain().Gate().SetPosition(in);
                deck.GetOutputStage().ReadDouble(out.data(), kFrames, 2);
            }
            deck.RefillReadAhead();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    deck.StopCommandThread();
}
BENCHMARK(BM_DeckLoopBlock)->Arg(0)->Arg(1)->Arg(2)->ArgName("loop");

// One refill step: one chunk (the decoder's preferred 20480 frames) decoded into the ring.
void BM_RefillStep(benchmark::State& state) {
    tavu::ReadAheadSource source;
    source.Configure(kFrames, 2, kRate);
    if (source.Open(TrackPath().c_str(), 1) != 1) {
        state.SkipWithError("track did not open");
        return;
    }
    std::int64_t position = 0;
    for (auto _ : state) {
        state.PauseTiming();
        source.ResetRing();
        position = (position + 100000) % 2000000;
        source.SetPosition(position);
        state.ResumeTiming();
        source.RefillStep();
    }
    state.SetItemsProcessed(state.iterations() * source.ChunkFrames());
}
BENCHMARK(BM_RefillStep);

// The same 20480 frames decoded straight from the file: the baseline of BM_RefillStep.
void BM_DirectDecode(benchmark::State& state) {
    tavu::MultiFormatSource source;
    source.Configure(kFrames, 2, kRate);
    if (source.Open(TrackPath().c_str(), 1) != 1) {
        state.SkipWithError("track did not open");
        return;
    }
    std::vector<std::int16_t> out(20480 * 2);
    std::int64_t position = 0;
    for (auto _ : state) {
        position = (position + 100000) % 2000000;
        source.SetPosition(position);
        source.ReadShort(out.data(), 20480, 2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 20480);
}
BENCHMARK(BM_DirectDecode);

}  // namespace
