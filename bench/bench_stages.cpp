// Cost of the signal stages per 448-frame stereo block (9.3 ms of audio at 48 kHz), against a
// bare copy of the same block from the same source (BM_SourceCopy), which every stage's figure
// includes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/EqStage.h"
#include "engine/GainStage.h"
#include "NoiseBlock.h"

namespace {

using tavu::bench::NoiseBlock;

constexpr std::uint32_t kFrames = 448;
constexpr std::uint32_t kChannels = 2;
constexpr std::uint32_t kRate = 48000;

// Hands out the same block of noise at every read: the input of the stages under test.

void RunBlocks(benchmark::State& state, tavu::ChannelProcessor& stage) {
    std::vector<double> out(kFrames * kChannels);
    for (auto _ : state) {
        stage.ReadDouble(out.data(), kFrames, kChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_SourceCopy(benchmark::State& state) {
    NoiseBlock source(kFrames, kChannels);
    RunBlocks(state, source);
}
BENCHMARK(BM_SourceCopy);

// range(0): 0 unity, 1 gain -6 dB, 2 gain and meters (a deck's output stage), 3 gain, meters and
// clipper (the mixer's outputs), 4 a new gain every block (a ramp in every block).
void BM_GainStage(benchmark::State& state) {
    NoiseBlock source(kFrames, kChannels);
    tavu::GainStage gain;
    gain.SetInput(&source);
    gain.Configure(kFrames, kChannels, kRate);
    const int mode = int(state.range(0));
    gain.SetGain(mode == 0 ? 0 : -60);
    gain.SetMeters(mode >= 2);
    gain.SetClip(mode == 3);
    if (mode != 4) {
        RunBlocks(state, gain);
        return;
    }
    std::vector<double> out(kFrames * kChannels);
    std::int32_t next = -60;
    for (auto _ : state) {
        next = next == -60 ? -30 : -60;
        gain.SetGain(next);
        gain.ReadDouble(out.data(), kFrames, kChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_GainStage)->DenseRange(0, 4)->ArgName("mode");

// range(0): 0 peaking band (a mixer strip's mid band), 1 sweep filter in series, 2 sweep filter
// in parallel, all settled; 3 peaking band with a new gain every block, 4 sweep filter with a new
// frequency every block (a glide: every frame designed anew); 5 peaking band and 6 sweep filter at
// their defaults (flat, as every band of an untouched mixer and deck).
void BM_EqStage(benchmark::State& state) {
    const int mode = int(state.range(0));
    const bool peaking = mode == 0 || mode == 3 || mode == 5;
    NoiseBlock source(kFrames, kChannels);
    tavu::EqStage eq(peaking ? tavu::EqShape::kPeaking : tavu::EqShape::kSweepFilter);
    eq.SetInput(&source);
    eq.Configure(kFrames, kChannels, kRate);
    if (mode < 5) {
        eq.SetGain(peaking ? 60 : -360);
        if (!peaking) eq.SetSweep(0.4f);
        eq.SetParallel(mode == 2);
    }
    std::vector<double> out(kFrames * kChannels);
    for (int i = 0; i < 4; ++i) eq.ReadDouble(out.data(), kFrames, kChannels);  // settle
    if (mode != 3 && mode != 4) {
        RunBlocks(state, eq);
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (mode == 3) eq.SetGain(flip ? 30 : 60);
        else eq.SetFrequency(flip ? 1100 : 1000);
        eq.ReadDouble(out.data(), kFrames, kChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_EqStage)->DenseRange(0, 6)->ArgName("mode");

}  // namespace
