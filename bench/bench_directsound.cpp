// Per-block CPU of the ALSA-backed playback drivers, side by side in one run: MME (stereo),
// DirectSound Normal (stereo), MultiChannel (Main on 1-2 and Monitor on 3-4: a four-channel ring)
// and a Normal slave, which resamples every block to stay in step with its master. Each writes
// into ALSA's file PCM to /dev/null, which never paces, so every tick fills the whole ring; the
// figures are per rendered block. The stages copy a precomputed sine block: what is measured is
// the driver's own work (render step walk, interleave, resampling, dither, ALSA write).
// DriverWithDecks then measures each driver pulling the Engine's Mixer while both decks play.
// RealTimeWithDecks measures 3D Mode, which cannot be run flat out (see there).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/RealtimeGuard.h"
#include "devices/DirectSound3dDriver.h"
#include "devices/DirectSoundDriver.h"
#include "devices/MmeDriver.h"
#include "devices/NoSoundDriver.h"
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
    bench::PlayBothDecks(engine, track);
    Deck& a = *engine.GetDeckA();
    Deck& b = *engine.GetDeckB();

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

double BenchSeconds() {
    const char* text = std::getenv("TAVU_BENCH_SECONDS");
    const double seconds = text ? std::atof(text) : 10.0;
    return seconds > 0 ? seconds : 10.0;
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// OpenAL's null output (it mixes and throws the mix away, at the device's pace), chosen through a
// configuration file before OpenAL's first use in this process.
void UseOpenAlNullOutput() {
    static const bool configured = [] {
        const auto conf = std::filesystem::temp_directory_path() / "vxl_bench_alsoft.conf";
        std::ofstream(conf) << "[general]\ndrivers = null\n";
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
        return true;
    }();
    (void)configured;
}

// Drives one driver on the driver's own clock: Prepare opens it, Tick has it process a block,
// Stopped closes it.
class OwnClockClient : public DriverClient {
public:
    explicit OwnClockClient(AudioDriver& driver) : driver_(driver) {}
    int Prepare(DriverInfo& info) override { return driver_.Open(info); }
    void Stopped() override { driver_.Close(); }
    void Tick(DriverInfo& info, std::span<DriverClient* const>) override { driver_.Process(info, {}); }

private:
    AudioDriver& driver_;
};

// 3D Mode in real time. OpenAL mixes the four sources on a thread of its own at the device's pace,
// so the driver cannot be ticked flat out as above: it runs on its own clock for
// TAVU_BENCH_SECONDS (default 10) with both decks playing, Main on the front pair (1-2) and Monitor
// on the back pair (3-4). us_per_block is the whole process's CPU time over the blocks rendered:
// our render and delivery plus OpenAL's spatial mixing. range(0) 0 is No Sound run the same way
// (its timer pulling Main from the same Mixer): the render alone, to compare with.
void RealTimeWithDecks(benchmark::State& state) {
    const bool spatial = state.range(0) == 1;
    constexpr std::uint32_t kFrames = 448, kDeckRate = bench::kBenchTrackRate;
    UseOpenAlNullOutput();
    static const std::string track = bench::WriteBenchTrack("vxl_bench_directsound.wav");
    Engine engine(DeckOfflineRegistry());
    engine.Open(nullptr, (std::filesystem::temp_directory_path() / "vxl_bench_directsound.vlb").string());
    engine.Post(Engine::kSetFrameSize, kFrames, 0);
    bench::PlayBothDecks(engine, track);
    Deck& a = *engine.GetDeckA();

    std::unique_ptr<AudioDriver> driver;
    if (spatial) driver = std::make_unique<DirectSound3dDriver>(nullptr);
    else driver = std::make_unique<NoSoundDriver>(nullptr);
    Mixer& mixer = *engine.GetMixer();
    OwnClockClient client(*driver);
    const bool ready = driver->SelectDevice(nullptr, nullptr) && driver->AssignOutput(1, 2, &mixer.GetMasterOutput()) &&
                       (!spatial || driver->AssignOutput(3, 2, &mixer.GetMonitorOutput())) &&
                       a.Chain().GetLength() > 0 && driver->Start(kFrames, kDeckRate, &client);
    if (!ready) {
        state.SkipWithError("the device or the track did not open");
        return;
    }
    const std::uint64_t blocksBefore = driver->GetRenderedBlocks();
    const double cpuBefore = ProcessCpuSeconds();
    const double seconds = BenchSeconds();
    for (auto _ : state) state.SetIterationTime(bench::TickEngineFor(engine, seconds));
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const std::uint64_t blocks = driver->GetRenderedBlocks() - blocksBefore;
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["us_per_block"] = blocks > 0 ? cpu * 1e6 / static_cast<double>(blocks) : 0.0;
    state.counters["overruns"] = static_cast<double>(driver->GetOverrunCount());
    driver->Stop();
    engine.Close();
}

BENCHMARK(Mme)->Arg(448)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectSoundNormal)->Arg(448)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectSoundMultiChannel)->Arg(448)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectSoundSlave)->Arg(448)->Unit(benchmark::kMicrosecond);
BENCHMARK(DriverWithDecks)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("mme_normal_multi_slave")->Unit(benchmark::kMicrosecond);
BENCHMARK(RealTimeWithDecks)->Arg(0)->Arg(1)->ArgName("spatial")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tavu
