// The MME driver's per-tick work on the audio thread, through ALSA: render a stereo group, dither
// it to 16 bits and write it into ALSA's file PCM (to /dev/null, so the device never paces and
// every tick fills the whole four-block ring). Reports the CPU load the driver itself measures
// (share of one block period spent rendering and delivering a block) at the small block size a
// DJ setup runs (448 frames) and at the default (2048).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/RealtimeGuard.h"
#include "devices/MmeDriver.h"
#include "ToneBlock.h"

namespace tavu {
namespace {

void MmeTickIntoFilePcm(benchmark::State& state) {
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    constexpr std::uint32_t kRate = 48000;
    bench::ToneBlock tone;
    MmeDriver driver(nullptr);
    if (!driver.SelectDevice("file:FILE=/dev/null,FORMAT=raw", nullptr) || !driver.AssignOutput(1, 2, &tone) ||
        !driver.StartSelf(frames, kRate)) {
        state.SkipWithError("the file PCM did not open");
        return;
    }
    double loadSum = 0.0;
    std::uint64_t ticks = 0;
    const std::uint64_t blocksBefore = driver.GetRenderedBlocks();
    {
        ScopedAudioThread audioThread;
        for (auto _ : state) {
            driver.Process(driver, {});
            loadSum += driver.GetCpuLoad();
            ++ticks;
        }
    }
    const std::uint64_t blocks = driver.GetRenderedBlocks() - blocksBefore;
    driver.Stop();
    state.SetItemsProcessed(static_cast<std::int64_t>(blocks * frames));  // stereo frames
    state.counters["blocks_per_tick"] = ticks ? static_cast<double>(blocks) / static_cast<double>(ticks) : 0.0;
    state.counters["cpu_load_percent"] = ticks ? loadSum / static_cast<double>(ticks) : 0.0;
    state.counters["block_ms_budget"] = static_cast<double>(frames) * 1000.0 / kRate;
    state.counters["overruns"] = static_cast<double>(driver.GetOverrunCount());
}

BENCHMARK(MmeTickIntoFilePcm)->Arg(448)->Arg(2048)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavu
