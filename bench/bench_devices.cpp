// The driver's per-block work on the audio thread: the render step over two stereo outputs (the
// Main and Monitor groups) and the dithered 16-bit conversion of each, at the smallest frame size
// a DirectSound-style device commonly runs (448) and the default (2048).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "devices/AudioDriver.h"
#include "devices/DitherConverter.h"
#include "ToneBlock.h"

namespace tavu {
namespace {

// A driver with no clock: the benchmark runs its Process by hand.
class BenchDriver final : public AudioDriver {
public:
    BenchDriver() : AudioDriver(nullptr) {}
    ~BenchDriver() override { Stop(); }
    void Process(DriverInfo&, std::span<DriverClient* const>) override {
        RenderStep();
        if (!convert) return;
        for (int first : {1, 3}) {
            converters_[first / 2].ConvertInterleaved(OutputBuffer(first), samples_.data(), GetBlockFrames(), 2);
        }
    }
    int SelectDevice(const char*, WindowHandle) override { return 1; }
    void ResetDevice() override {}
    BufferSizes GetBufferSizes() const override { return {64, 8192, 2048, 64}; }
    int OutputChannelCount() const override { return 4; }
    int InputChannelCount() const override { return 0; }
    void Prepare(std::uint32_t frames) { samples_.resize(std::size_t{frames} * 2); }
    bool convert = true;

protected:
    int StartClock() override { return 1; }
    void StopClock() override {}

private:
    DitherConverter converters_[2];
    std::vector<std::int16_t> samples_;
};

void RunBlocks(benchmark::State& state, bool convert) {
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    bench::ToneBlock main, monitor;
    BenchDriver driver;
    driver.convert = convert;
    driver.AssignOutput(1, 2, &main);
    driver.AssignOutput(3, 2, &monitor);
    driver.Prepare(frames);
    if (!driver.StartSelf(frames, 48000)) state.SkipWithError("driver did not start");
    for (auto _ : state) {
        driver.Process(driver, {});
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames * 2);  // stereo frames of both outputs
    state.counters["block_ms_budget"] = static_cast<double>(frames) / 48.0;
}

// The whole per-block work.
void RenderAndConvert(benchmark::State& state) { RunBlocks(state, true); }
// The render step alone, to show what the conversion adds.
void RenderOnly(benchmark::State& state) { RunBlocks(state, false); }

BENCHMARK(RenderAndConvert)->Arg(448)->Arg(2048);
BENCHMARK(RenderOnly)->Arg(448)->Arg(2048);

}  // namespace
}  // namespace tavu
