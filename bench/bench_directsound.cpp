// Per-block CPU of the ALSA-backed playback drivers, side by side in one run: MME (stereo),
// DirectSound Normal (stereo), MultiChannel (Main on 1-2 and Monitor on 3-4: a four-channel ring)
// and a Normal slave, which resamples every block to stay in step with its master. Each writes
// into ALSA's file PCM to /dev/null, which never paces, so every tick fills the whole ring; the
// figures are per rendered block. The stages copy a precomputed sine block: what is measured is
// the driver's own work (render step walk, interleave, resampling, dither, ALSA write).
// DriverWithDecks then measures each driver pulling the Engine's Mixer while both decks play.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/RealtimeGuard.h"
#include "devices/DirectSoundDriver.h"
#include "devices/MmeDriver.h"
#include "engine/DeckMessages.h"
#include "engine/DeckOfflineDriver.h"
#include "engine/Engine.h"
#include "engine/Mixer.h"
#include "BenchTrack.h"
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

// range(0): 0 MME (Main), 1 Normal (Main), 2 MultiChannel (Main on 1-2, Monitor on 3-4), 3 a Normal
// slave (Main). An Engine on the offline device holds both decks playing (Deck B pitched through the
// sinc interpolation) and the Mixer; the driver under test pulls the Mixer's outputs itself.
void DriverWithDecks(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    constexpr std::uint32_t kFrames = 448, kDeckRate = bench::kBenchTrackRate;
    static const std::string track = bench::WriteBenchTrack("vxl_bench_directsound.wav");
    Engine engine(DeckOfflineRegistry());
    engine.Open(nullptr, (std::filesystem::temp_directory_path() / "vxl_bench_directsound.vlb").string());
    engine.Post(Engine::kSetFrameSize, kFrames, 0);
    Deck& a = *engine.GetDeckA();
    Deck& b = *engine.GetDeckB();
    bench::LoadBenchTrack(a, track);
    bench::LoadBenchTrack(b, track);
    b.Post(deck::kSetPitchRatio, FloatToWord(1.0731f), 0);
    engine.Post(deck::kPress, (1 << 16) | deck::kPlay, 127);
    engine.Post(deck::kPress, (2 << 16) | deck::kPlay, 127);
    a.WaitUntilIdle();
    b.WaitUntilIdle();

    std::unique_ptr<AudioDriver> driver, master;
    if (kind == 0) driver = std::make_unique<MmeDriver>(nullptr);
    else driver = std::make_unique<DirectSoundDriver>(nullptr, kind == 2 ? DirectSoundDriver::Mode::kMultiChannel
                                                                             : DirectSoundDriver::Mode::kNormal);
    Mixer& mixer = *engine.GetMixer();
    bool ready = driver->SelectDevice(kNullPcm, nullptr) && driver->AssignOutput(1, 2, &mixer.GetMasterOutput()) &&
                 (kind != 2 || driver->AssignOutput(3, 2, &mixer.GetMonitorOutput()));
    DriverInfo* info = driver.get();
    if (ready && kind == 3) {
        master = std::make_unique<DirectSoundDriver>(nullptr, DirectSoundDriver::Mode::kNormal);
        ready = master->SelectDevice(kNullPcm, nullptr) && master->StartSelf(kFrames, kDeckRate) && driver->Open(*master);
        info = master.get();
    } else if (ready) {
        ready = driver->StartSelf(kFrames, kDeckRate);
    }
    if (!ready || a.Chain().GetLength() == 0) {
        state.SkipWithError("the device or the track did not open");
        return;
    }
    const std::uint64_t blocksBefore = driver->GetRenderedBlocks();
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        {
            ScopedAudioThread audioThread;
            driver->Process(*info, {});
        }
        // Faster than real time the refill threads fall behind: keep the rings ahead, and stay
        // inside the track, outside the timing.
        if (++ticks % 32 == 0) {
            state.PauseTiming();
            if (ticks % 2048 == 0) {
                a.Chain().Gate().SetPosition(0);
                b.Chain().Gate().SetPosition(0);
            }
            a.RefillReadAhead();
            b.RefillReadAhead();
            state.ResumeTiming();
        }
    }
    const std::uint64_t blocks = driver->GetRenderedBlocks() - blocksBefore;
    state.counters["us_per_block"] =
        benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
    if (kind == 3) {
        driver->Close();
        master->Stop();
    } else {
        driver->Stop();
    }
    engine.Close();
}

BENCHMARK(Mme)->Arg(448)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectSoundNormal)->Arg(448)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectSoundMultiChannel)->Arg(448)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectSoundSlave)->Arg(448)->Unit(benchmark::kMicrosecond);
BENCHMARK(DriverWithDecks)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("mme_normal_multi_slave")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavu
