// The ASIO family over JACK in real time: a dummy-backend jackd of the benchmark's own (started
// and stopped by its PID) at 64, 128 and 256 frames per period, our driver playing a stereo tone
// on the server's clock for TAVU_BENCH_SECONDS seconds (default 60). Reports the xruns the server
// saw while we played, the blocks rendered, and the CPU load the driver itself measures per block
// (share of the block period spent rendering and delivering). The MME family's tick through
// ALSA's file PCM at the same block sizes, and a bare JACK client without our host on the same
// kind of server (the xruns the machine causes by itself), run in the same program as comparisons.
// EngineBothDecksRealTime: the whole Engine with both decks playing at 448 frames on JACK, next to
// the same on No Sound.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchTrack.h"
#include "ToneBlock.h"
#include "core/RealtimeGuard.h"
#include "devices/AsioDriver.h"
#include "devices/JackAsioDriver.h"
#include "devices/JackServerList.h"
#include "devices/MmeDriver.h"
#include "engine/Deck.h"
#include "engine/DeckMessages.h"
#include "engine/Engine.h"
#include "library/FileUrl.h"
#include "library/TrackRecord.h"

extern char** environ;

namespace tavu {
namespace {

constexpr std::uint32_t kRate = 48000;

double BenchSeconds() {
    const char* text = std::getenv("TAVU_BENCH_SECONDS");
    const double seconds = text ? std::atof(text) : 60.0;
    return seconds > 0 ? seconds : 60.0;
}

// The xruns of every real-time JACK row, printed once all rows ran, one line per period and
// client ("jack_xruns period=64 client=ours xruns=0 blocks=44833 seconds=60"), so the answer to
// "no xrun over 60 s at 64, 128 and 256 frames?" stands together below the table.
class XrunSummary {
public:
    static XrunSummary& Instance() {
        static XrunSummary summary;
        return summary;
    }
    void Add(std::uint32_t period, const char* client, double xruns, double blocks, double seconds) {
        rows_.push_back({period, client, xruns, blocks, seconds});
    }
    ~XrunSummary() {
        for (const Row& row : rows_) {
            std::printf("jack_xruns period=%u client=%s xruns=%.0f blocks=%.0f seconds=%.0f\n", row.period, row.client,
                        row.xruns, row.blocks, row.seconds);
        }
        std::fflush(stdout);
    }

private:
    struct Row {
        std::uint32_t period;
        const char* client;
        double xruns, blocks, seconds;
    };
    std::vector<Row> rows_;
};

class DummyJackServer {
public:
    explicit DummyJackServer(std::uint32_t period, std::uint32_t rate = kRate)
        : name_("tavubench" + std::to_string(::getpid()) + "_" + std::to_string(period)) {
        std::vector<std::string> args = {"jackd", "-n", name_, "-d", "dummy", "-r", std::to_string(rate),
                                         "-p", std::to_string(period)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 500 && pid_ > 0 && !Listed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~DummyJackServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    bool Listed() const {
        for (const auto& server : ListJackServers()) {
            if (server == name_) return true;
        }
        return false;
    }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    pid_t pid_ = -1;
};

void JackPlayRealTime(benchmark::State& state) {
    const auto period = static_cast<std::uint32_t>(state.range(0));
    DummyJackServer server(period);
    if (!server.Listed()) {
        state.SkipWithError("jackd (Debian package jackd2) did not start");
        return;
    }
    bench::ToneBlock tone;
    AsioDriver driver(nullptr, JackAsioCatalog());
    if (!driver.SelectDevice(("JACK " + server.Name()).c_str(), nullptr) || !driver.AssignOutput(1, 2, &tone) ||
        !driver.StartSelf(period, kRate)) {
        state.SkipWithError("the JACK driver did not start");
        return;
    }
    const double seconds = BenchSeconds();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    driver.Stop();
    state.counters["blocks"] = static_cast<double>(driver.GetRenderedBlocks());
    state.counters["xruns"] = static_cast<double>(driver.GetOverrunCount());
    state.counters["cpu_load_percent"] = driver.GetMeanCpuLoad();
    XrunSummary::Instance().Add(period, "ours", static_cast<double>(driver.GetOverrunCount()),
                                static_cast<double>(driver.GetRenderedBlocks()), seconds);
    state.counters["block_ms_budget"] = static_cast<double>(period) * 1000.0 / kRate;
}

// The same server with a bare JACK client of two silent output ports and no host behind it: the
// xruns the machine itself causes at this period, to compare ours with.
void JackBareClientRealTime(benchmark::State& state) {
    const auto period = static_cast<std::uint32_t>(state.range(0));
    DummyJackServer server(period);
    if (!server.Listed()) {
        state.SkipWithError("jackd (Debian package jackd2) did not start");
        return;
    }
    jack_status_t status{};
    jack_client_t* client = jack_client_open("bare", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                             &status, server.Name().c_str());
    if (client == nullptr) {
        state.SkipWithError("the bare client did not open");
        return;
    }
    struct Bare {
        jack_port_t* ports[2];
        std::atomic<std::uint64_t> xruns{0};
        std::atomic<std::uint64_t> cycles{0};
    } bare;
    bare.ports[0] = jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    bare.ports[1] = jack_port_register(client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(
        client,
        [](jack_nframes_t frames, void* self) {
            auto* b = static_cast<Bare*>(self);
            for (jack_port_t* port : b->ports) {
                auto* out = static_cast<float*>(jack_port_get_buffer(port, frames));
                for (jack_nframes_t i = 0; i < frames; ++i) out[i] = 0.0f;
            }
            b->cycles.fetch_add(1, std::memory_order_relaxed);
            return 0;
        },
        &bare);
    jack_set_xrun_callback(
        client,
        [](void* self) {
            static_cast<Bare*>(self)->xruns.fetch_add(1, std::memory_order_relaxed);
            return 0;
        },
        &bare);
    jack_activate(client);
    jack_connect(client, jack_port_name(bare.ports[0]), "system:playback_1");
    jack_connect(client, jack_port_name(bare.ports[1]), "system:playback_2");
    const double seconds = BenchSeconds();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    jack_deactivate(client);
    jack_client_close(client);
    state.counters["blocks"] = static_cast<double>(bare.cycles.load());
    state.counters["xruns"] = static_cast<double>(bare.xruns.load());
    XrunSummary::Instance().Add(period, "bare", static_cast<double>(bare.xruns.load()),
                                static_cast<double>(bare.cycles.load()), seconds);
    state.counters["block_ms_budget"] = static_cast<double>(period) * 1000.0 / kRate;
}

void LoadBenchTrack(Deck& deck) {
    static const std::string path = bench::WriteBenchTrack("vxl_bench_jack.wav");
    auto* record = new library::WaveTrackRecord;
    record->SetUrl(library::PathToFileUrl(path));
    deck.Post(Deck::kLoadTrack, PointerToWord(record), deck.SenderId());  // hands our reference over
    deck.WaitUntilIdle();
}

// The whole Engine in real time at 448 frames, 44.1 kHz, both decks playing (Deck B pitched, so
// through the interpolating converter), Main on 1-2: range(0) 1 on our ASIO driver over a dummy
// JACK server with a 448-frame period, 0 on No Sound (its own timer thread) as the comparison.
// cpu_load_percent is the driver's mean render + delivery time per block over the block period.
void EngineBothDecksRealTime(benchmark::State& state) {
    constexpr std::uint32_t kFrames = 448;
    const bool jack = state.range(0) == 1;
    std::optional<DummyJackServer> server;
    std::string spec = "[dev]:0;[id]:No Sound;";
    if (jack) {
        server.emplace(kFrames, 44100);
        if (!server->Listed()) {
            state.SkipWithError("jackd (Debian package jackd2) did not start");
            return;
        }
        spec = "[dev]:16;[id]:JACK " + server->Name() + ";";
    }
    Engine engine(DriverFamilyRegistry::BuiltIn(), Engine::kListedFamilies | kDeviceAsio);
    engine.Open(nullptr, (std::filesystem::temp_directory_path() / "vxl_bench_jack.vlb").string());
    engine.Post(Engine::kSetSampleRate, 44100, 0);
    engine.Post(Engine::kSetFrameSize, kFrames, 0);
    const auto& specs = engine.GetDeviceSpecs();
    const auto found = std::find(specs.begin(), specs.end(), spec);
    if (found == specs.end()) {
        state.SkipWithError("the device is not in the Engine's list");
        return;
    }
    engine.Post(Engine::kSelectDevice, static_cast<Word>(found - specs.begin()), 0);
    if (engine.GetCurrentDevice() != spec || engine.GetFrameSize() != kFrames || engine.GetDriver() == nullptr) {
        state.SkipWithError("the device did not start at 448 frames");
        return;
    }
    Deck& a = *engine.GetDeckA();
    Deck& b = *engine.GetDeckB();
    LoadBenchTrack(a);
    LoadBenchTrack(b);
    b.Post(deck::kSetPitchRatio, FloatToWord(1.0731f), 0);
    engine.Post(deck::kPress, (Word(Engine::kDeckA) << 16) | deck::kPlay, 127);
    engine.Post(deck::kPress, (Word(Engine::kDeckB) << 16) | deck::kPlay, 127);
    AudioDriver* driver = engine.GetDriver();
    const std::uint64_t blocksBefore = driver->GetRenderedBlocks();
    const double seconds = BenchSeconds();
    for (auto _ : state) state.SetIterationTime(bench::TickEngineFor(engine, seconds));
    state.counters["blocks"] = static_cast<double>(driver->GetRenderedBlocks() - blocksBefore);
    state.counters["cpu_load_percent"] = driver->GetMeanCpuLoad();
    state.counters["overruns"] = static_cast<double>(driver->GetOverrunCount());
    state.counters["block_ms_budget"] = kFrames * 1000.0 / 44100.0;
    engine.Close();
}

void MmeTickSameBlock(benchmark::State& state) {
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    bench::ToneBlock tone;
    MmeDriver driver(nullptr);
    if (!driver.SelectDevice("file:FILE=/dev/null,FORMAT=raw", nullptr) || !driver.AssignOutput(1, 2, &tone) ||
        !driver.StartSelf(frames, kRate)) {
        state.SkipWithError("the file PCM did not open");
        return;
    }
    double loadSum = 0.0;
    std::uint64_t ticks = 0;
    {
        ScopedAudioThread audioThread;
        for (auto _ : state) {
            driver.Process(driver, {});
            loadSum += driver.GetCpuLoad();
            ++ticks;
        }
    }
    driver.Stop();
    state.counters["cpu_load_percent"] = ticks ? loadSum / static_cast<double>(ticks) : 0.0;
    state.counters["block_ms_budget"] = static_cast<double>(frames) * 1000.0 / kRate;
}

// Ours and the bare client take turns at each period, so that both meet the same load on the
// machine.
const bool kRegistered = [] {
    for (int period : {64, 128, 256}) {
        benchmark::RegisterBenchmark("JackPlayRealTime", JackPlayRealTime)
            ->Arg(period)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark("JackBareClientRealTime", JackBareClientRealTime)
            ->Arg(period)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    }
    return true;
}();
BENCHMARK(EngineBothDecksRealTime)->Arg(1)->Arg(0)->ArgName("jack")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(MmeTickSameBlock)->Arg(64)->Arg(128)->Arg(256)->Arg(448)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavu
