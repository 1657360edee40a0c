// Cost of a deck's whole chain per 448-frame stereo block at 44.1 kHz (10.2 ms of audio): read-ahead
// ring, converter, triggers, rate stage, speed stage, play gate, filter and output stage, in the
// chain's four working modes; and the refill step's decode of one chunk into the ring, against
// decoding the same frames straight from the file in the same run.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/DeckChain.h"
#include "engine/ReadAheadSource.h"
#include "sources/MultiFormatSource.h"

namespace {

constexpr std::uint32_t kFrames = 448;
constexpr std::uint32_t kRate = 44100;

// A 60 s stereo 16-bit WAV of two detuned sines, written once per run.
const std::string& TrackPath() {
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() / "vxl_bench_deckchain.wav";
        SF_INFO info{};
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        info.channels = 2;
        info.samplerate = kRate;
        SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
        std::vector<short> block(4410 * 2);
        std::int64_t n = 0;
        for (int b = 0; b < 600; ++b) {
            for (int i = 0; i < 4410; ++i, ++n) {
                block[2 * i] = short(12000 * std::sin(2 * M_PI * 440.0 * n / kRate));
                block[2 * i + 1] = short(12000 * std::sin(2 * M_PI * 443.0 * n / kRate));
            }
            sf_writef_short(out, block.data(), 4410);
        }
        sf_close(out);
        return file.string();
    }();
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
