// Per-block CPU of the ALSA-backed playback drivers, side by side in one run: MME (stereo),
// DirectSound Normal (stereo), MultiChannel (Main on 1-2 and Monitor on 3-4: a four-channel ring)
// and a Normal slave, which resamples every block to stay in step with its master. Each writes
// into ALSA's file PCM to /dev/null, which never paces, so every tick fills the whole ring; the
// figures are per rendered block. The stages copy a precomputed sine block: what is measured is
// the driver's own work (render step walk, interleave, resampling, dither, ALSA write).
#include <benchmark/benchmark.h>

#include <memory>

#include "core/RealtimeGuard.h"
#include "devices/DirectSoundDriver.h"
#include "devices/MmeDriver.h"
#include "ToneBlock.h"

namespace tavu {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr const char* kNullPcm = "file:FILE=/dev/null,FORMAT=raw";

// Runs `driver`'s Process once per iteration with `info` as the tick's driver info, and reports
// the blocks it rendered and the CPU time per block.
void TickAndReport(benchmark::State& state, AudioDriver& driver, DriverInfo& info, std::uint32_t frames) {
    const std::uint64_t blocksBefore = driver.GetRenderedBlocks();
    {
        ScopedAudioThread audioThread;
        for (auto _ : state) driver.Process(info, {});
    }
    const std::uint64_t blocks = driver.GetRenderedBlocks() - blocksBefore;
    state.SetItemsProcessed(static_cast<std::int64_t>(blocks * frames));
    state.counters["blocks"] = benchmark::Counter(static_cast<double>(blocks));
    // CPU time per block, in µs: the benchmark's CPU time over the blocks rendered.
    state.counters["us_per_block"] =
        benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
    state.counters["block_ms_budget"] = static_cast<double>(frames) * 1000.0 / kRate;
}

void Mme(benchmark::State& state) {
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    bench::ToneBlock main;
    MmeDriver driver(nullptr);
    if (!driver.SelectDevice(kNullPcm, nullptr) || !driver.AssignOutput(1, 2, &main) || !driver.StartSelf(frames, kRate)) {
        state.SkipWithError("the file PCM did not open");
        return;
    }
    TickAndReport(state, driver, driver, frames);
    driver.Stop();
}

void DirectSound(benchmark::State& state, DirectSoundDriver::Mode mode) {
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    bench::ToneBlock main, monitor;
    DirectSoundDriver driver(nullptr, mode);
    const bool routed = driver.AssignOutput(1, 2, &main) &&
                        (mode == DirectSoundDriver::Mode::kNormal || driver.AssignOutput(3, 2, &monitor));
    if (!driver.SelectDevice(kNullPcm, nullptr) || !routed || !driver.StartSelf(frames, kRate)) {
        state.SkipWithError("the file PCM did not open");
        return;
    }
    TickAndReport(state, driver, driver, frames);
    driver.Stop();
}

void DirectSoundNormal(benchmark::State& state) { DirectSound(state, DirectSoundDriver::Mode::kNormal); }
void DirectSoundMultiChannel(benchmark::State& state) { DirectSound(state, DirectSoundDriver::Mode::kMultiChannel); }

void DirectSoundSlave(benchmark::State& state) {
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    bench::ToneBlock main, slaveMain;
    DirectSoundDriver master(nullptr, DirectSoundDriver::Mode::kNormal);
    DirectSoundDriver slave(nullptr, DirectSoundDriver::Mode::kNormal);
    if (!master.SelectDevice(kNullPcm, nullptr) || !master.AssignOutput(1, 2, &main) || !master.StartSelf(frames, kRate) ||
        !slave.SelectDevice(kNullPcm, nullptr) || !slave.AssignOutput(1, 2, &slaveMain) || !slave.Open(master)) {
        state.SkipWithError("the file PCM did not open");
        return;
    }
    TickAndReport(state, slave, master, frames);
    state.counters["frequency"] = slave.GetPlaybackFrequency();
    slave.Close();
    master.Stop();
}

BENCHMARK(Mme)->Arg(448)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectSoundNormal)->Arg(448)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectSoundMultiChannel)->Arg(448)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectSoundSlave)->Arg(448)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavu
