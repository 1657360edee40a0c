// One full Mixer period per 448-frame stereo block: two strips fed with noise (cue on for strip 1),
// both buses, both outputs with clipper and meters, read as a driver reads them (Main, then
// Monitor). range(0) 0 leaves every equaliser band at its default (flat), 1 sets the bands of both
// strips away from flat. Compared in the same run with the bare cost of producing the two input
// blocks (BM_InputsOnly), which the Mixer figure includes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/Mixer.h"
#include "NoiseBlock.h"

namespace {

using tavu::bench::NoiseBlock;

constexpr std::uint32_t kFrames = 448;
constexpr std::uint32_t kChannels = 2;
constexpr std::uint32_t kRate = 48000;

void BM_MixerPeriod(benchmark::State& state) {
    NoiseBlock deckA(kFrames, kChannels, 1, 0.4), deckB(kFrames, kChannels, 2, 0.4);
    tavu::Mixer mixer(3);
    mixer.SetChannelInput(1, &deckA);
    mixer.SetChannelInput(2, &deckB);
    const tavu::Word strip = 3 << 16;
    if (state.range(0) == 1) {
        for (int control : {7, 8}) mixer.Post(4, strip | control, 90);    // high bands
        for (int control : {11, 12}) mixer.Post(4, strip | control, 40); // mid bands
        for (int control : {15, 16}) mixer.Post(4, strip | control, 70); // low bands
    }
    mixer.Post(1, strip | 1, 0);  // cue strip 1
    mixer.GetMasterOutput().Configure(kFrames, kChannels, kRate);
    mixer.GetMonitorOutput().Configure(kFrames, kChannels, kRate);
    std::vector<double> main(kFrames * kChannels), monitor(kFrames * kChannels);
    for (int i = 0; i < 4; ++i) {  // the gain and cue changes take their one block each
        mixer.GetMasterOutput().ReadDouble(main.data(), kFrames, kChannels);
        mixer.GetMonitorOutput().ReadDouble(monitor.data(), kFrames, kChannels);
    }
    for (auto _ : state) {
        mixer.GetMasterOutput().ReadDouble(main.data(), kFrames, kChannels);
        mixer.GetMonitorOutput().ReadDouble(monitor.data(), kFrames, kChannels);
        benchmark::DoNotOptimize(main.data());
        benchmark::DoNotOptimize(monitor.data());
    }
}
BENCHMARK(BM_MixerPeriod)->Arg(0)->Arg(1)->ArgName("bands_set");

void BM_InputsOnly(benchmark::State& state) {
    NoiseBlock deckA(kFrames, kChannels, 1, 0.4), deckB(kFrames, kChannels, 2, 0.4);
    std::vector<double> a(kFrames * kChannels), b(kFrames * kChannels);
    for (auto _ : state) {
        deckA.ReadDouble(a.data(), kFrames, kChannels);
        deckB.ReadDouble(b.data(), kFrames, kChannels);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_InputsOnly);

}  // namespace
