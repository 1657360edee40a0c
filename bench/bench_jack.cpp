// The ASIO family over JACK in real time: a dummy-backend jackd of the benchmark's own (started
// and stopped by its PID) at 64, 128 and 256 frames per period, our driver playing a stereo tone
// on the server's clock for TAVU_BENCH_SECONDS seconds (default 60). Reports the xruns the server
// saw while we played, the blocks rendered, and the CPU load the driver itself measures per block
// (share of the block period spent rendering and delivering). The MME family's tick through
// ALSA's file PCM at the same block sizes runs in the same program as the comparison.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ToneBlock.h"
#include "core/RealtimeGuard.h"
#include "devices/AsioDriver.h"
#include "devices/JackAsioDriver.h"
#include "devices/JackServerList.h"
#include "devices/MmeDriver.h"

extern char** environ;

namespace tavu {
namespace {

constexpr std::uint32_t kRate = 48000;

double BenchSeconds() {
    const char* text = std::getenv("TAVU_BENCH_SECONDS");
    const double seconds = text ? std::atof(text) : 60.0;
    return seconds > 0 ? seconds : 60.0;
}

class DummyJackServer {
public:
    explicit DummyJackServer(std::uint32_t period)
        : name_("tavubench" + std::to_string(::getpid()) + "_" + std::to_string(period)) {
        std::vector<std::string> args = {"jackd", "-n", name_, "-d", "dummy", "-r", std::to_string(kRate),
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
    state.counters["block_ms_budget"] = static_cast<double>(period) * 1000.0 / kRate;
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

BENCHMARK(JackPlayRealTime)->Arg(64)->Arg(128)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(MmeTickSameBlock)->Arg(64)->Arg(128)->Arg(256)->Arg(448)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavu
