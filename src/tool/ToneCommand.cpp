// tavu-tool tone --device SPEC --seconds N [--frequency HZ] [--rate HZ] [--frames N]: plays a sine
// through the driver the Engine would build for SPEC (a tone stage on Output 1, channels 1-2),
// clocked by the driver itself in real time, and reports what it rendered.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>
#include <thread>

#include "devices/DeviceEnumerator.h"
#include "devices/DeviceErrors.h"
#include "devices/DriverFamily.h"
#include "engine/DriverList.h"
#include "tool/ToolCommand.h"
#include "tool/ToolDevice.h"

namespace tavu::tool {
namespace {

constexpr const char* kName = "tone";

// A sine at half scale on every channel; keeps its phase from block to block.
class ToneStage final : public ChannelProcessor {
public:
    explicit ToneStage(double frequency) : frequency_(frequency) {}
    void Configure(std::uint32_t, std::uint32_t, std::uint32_t sampleRate) override {
        step_ = 2.0 * 3.14159265358979323846 * frequency_ / sampleRate;
    }
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        for (std::uint32_t i = 0; i < frames; ++i) {
            const double value = 0.5 * std::sin(phase_);
            for (std::uint32_t c = 0; c < channels; ++c) buffer[std::size_t{i} * channels + c] = value;
            phase_ = std::fmod(phase_ + step_, 2.0 * 3.14159265358979323846);
        }
        return 0;
    }

private:
    double frequency_;
    double step_ = 0.0;
    double phase_ = 0.0;
};

// Keeps the first error numbers; safe on the clock thread (no allocation, no lock).
class ErrorRecord final : public ErrorSink {
public:
    void ReportError(int code) override {
        const int slot = count_.fetch_add(1, std::memory_order_acq_rel);
        if (slot < static_cast<int>(codes_.size())) codes_[static_cast<std::size_t>(slot)].store(code);
        if (code == kErrorDeviceLost) lost_.store(true, std::memory_order_release);
    }
    bool Lost() const { return lost_.load(std::memory_order_acquire); }
    // "103" or "110 103", for the failure line.
    std::string Text() const {
        std::string text;
        const int count = std::min<int>(count_.load(), static_cast<int>(codes_.size()));
        for (int i = 0; i < count; ++i) {
            if (!text.empty()) text += ' ';
            text += std::to_string(codes_[static_cast<std::size_t>(i)].load());
        }
        return text;
    }

private:
    std::array<std::atomic<int>, 16> codes_{};
    std::atomic<int> count_{0};
    std::atomic<bool> lost_{false};
};

std::string WithErrors(const std::string& reason, const ErrorRecord& errors) {
    const std::string codes = errors.Text();
    return codes.empty() ? reason : reason + " (error " + codes + ")";
}

constexpr auto kRetryPeriod = std::chrono::seconds(1);

// One opening of the device: the driver, its client list and the errors it reported.
struct ToneDevice {
    ErrorRecord errors;
    DriverList clients;
    std::unique_ptr<AudioDriver> driver;
};

// What every opening of a run rendered, summed as each one stops.
struct ToneFigures {
    std::uint64_t blocks = 0;
    std::uint64_t overruns = 0;
    double loadTimesBlocks = 0.0;
    double MeanLoad() const { return blocks > 0 ? loadTimesBlocks / static_cast<double>(blocks) : 0.0; }
};

// Builds the driver for `spec` as the Engine's device slot does, attaches the tone to channels 1-2
// and starts the driver's clock at the frame size the Engine would settle on: the driver's
// preferred size unless one is asked for, within the driver's limits. Null with the reason in
// *reason when the device cannot be had.
std::unique_ptr<ToneDevice> StartTone(const std::string& spec, ToneStage& tone, std::optional<long long> frames,
                                      std::uint32_t rate, std::string* reason) {
    auto device = std::make_unique<ToneDevice>();
    device->driver = OpenDriver(DriverFamilyRegistry::BuiltIn(), spec, nullptr, &device->errors);
    if (!device->driver) {
        *reason = WithErrors("cannot open device '" + EscapeLineText(spec) + "'", device->errors);
        return nullptr;
    }
    AudioDriver& driver = *device->driver;
    const BufferSizes sizes = driver.GetBufferSizes();
    auto blockFrames = static_cast<std::uint32_t>(frames.value_or(sizes.preferred));
    blockFrames = std::clamp(blockFrames, sizes.minimum, sizes.maximum);
    if (!driver.AssignOutput(1, 2, &tone)) {
        *reason = WithErrors("the device has no channels 1-2", device->errors);
        return nullptr;
    }
    device->clients.Add(&driver);
    if (!driver.Start(blockFrames, rate, &device->clients)) {
        driver.Stop();
        *reason = WithErrors("the device did not start", device->errors);
        return nullptr;
    }
    return device;
}

void StopTone(ToneDevice& device, ToneFigures& figures) {
    AudioDriver& driver = *device.driver;
    driver.Stop();
    device.clients.Remove(&driver);
    driver.ResetDevice();
    figures.blocks += driver.GetRenderedBlocks();
    figures.overruns += driver.GetOverrunCount();
    figures.loadTimesBlocks += driver.GetMeanCpuLoad() * static_cast<double>(driver.GetRenderedBlocks());
}

int RunTone(const std::vector<std::string>& args) {
    std::string device;
    std::optional<double> seconds;
    double frequency = 440.0;
    long long rate = 44100;
    std::optional<long long> frames;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--device" && hasValue) {
            device = args[++i];
        } else if (args[i] == "--seconds" && hasValue) {
            seconds = ParseNumber(args[++i]);
            if (!seconds || !(*seconds > 0) || *seconds > 86400) return Fail(kName, "--seconds needs a number above 0", 2);
        } else if (args[i] == "--frequency" && hasValue) {
            const auto value = ParseNumber(args[++i]);
            if (!value || !(*value > 0) || *value > 96000) return Fail(kName, "--frequency needs a number of Hz above 0", 2);
            frequency = *value;
        } else if (args[i] == "--rate" && hasValue) {
            const auto value = ParseInteger(args[++i]);
            if (!value || *value < 8000 || *value > 192000) return Fail(kName, "--rate needs 8000 to 192000 Hz", 2);
            rate = *value;
        } else if (args[i] == "--frames" && hasValue) {
            frames = ParseInteger(args[++i]);
            if (!frames || *frames <= 0 || *frames > (1 << 20)) return Fail(kName, "--frames needs a positive count", 2);
        } else {
            return Fail(kName, "unknown argument '" + EscapeLineText(args[i]) + "'", 2);
        }
    }
    if (device.empty()) return Fail(kName, "--device SPEC is required (see tavu-tool devices)", 2);
    const std::optional<std::string> spec = CanonicalDeviceSpec(device);
    if (!spec) return Fail(kName, "no device '" + EscapeLineText(device) + "' (see tavu-tool devices)");
    if (!seconds) return Fail(kName, "--seconds N is required", 2);
    if (frequency >= static_cast<double>(rate) / 2) return Fail(kName, "--frequency must lie below half the rate", 2);

    ToneStage tone(frequency);
    std::string reason;
    std::unique_ptr<ToneDevice> current = StartTone(*spec, tone, frames, static_cast<std::uint32_t>(rate), &reason);
    if (!current) return Fail(kName, reason);
    const std::uint32_t used = current->driver->GetBlockFrames();
    ToneFigures figures;

    // A lost device does not end the run: it is stopped, tried again every kRetryPeriod (as the
    // Engine does in the program) and the losses are counted.
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
    Clock::time_point nextRetry{};
    DeviceLossTally losses;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        if (current && current->errors.Lost()) {
            StopTone(*current, figures);
            current.reset();
            nextRetry = now + kRetryPeriod;
        }
        if (!current && now >= nextRetry) {
            current = StartTone(*spec, tone, frames, static_cast<std::uint32_t>(rate), &reason);
            nextRetry = now + kRetryPeriod;
        }
        losses.Observe(!current || current->errors.Lost(), Clock::now());
        std::this_thread::sleep_until(std::min(end, Clock::now() + std::chrono::milliseconds(10)));
    }
    losses.Observe(!current || current->errors.Lost(), Clock::now());
    const bool lost = losses.LostNow();
    losses.Finish(Clock::now());
    if (current) StopTone(*current, figures);  // the figures are final once the clock has stopped

    std::cout << "device: " << EscapeLineText(device) << "\n";
    std::cout << "sample-rate: " << rate << "\n";
    std::cout << "frames: " << used << "\n";
    std::cout << "blocks: " << figures.blocks << "\n";
    std::cout << "overruns: " << figures.overruns << "\n";
    std::cout << "cpu-load-percent: " << std::fixed << std::setprecision(4) << figures.MeanLoad() << "\n";
    losses.Print(std::cout);
    if (lost) return Fail(kName, "the device was away at the end of the run (error 121)");
    return 0;
}

const ToolCommandRegistration kRegistration{{
    kName,
    "play a sine through an audio device in real time and report rendering figures",
    "usage: tavu-tool tone --device SPEC --seconds N [--frequency HZ] [--rate HZ] [--frames N]\n"
    "Builds the driver for the device SPEC (as listed by tavu-tool devices, e.g. '[dev]:1;[id]:1;';\n"
    "an MME device may also be named by its ALSA PCM, e.g. '[dev]:1;[id]:pulse;'),\n"
    "attaches a sine at half scale (default 440 Hz) to channels 1-2 and lets the driver's own clock\n"
    "play it for N seconds at the rate (default 44100 Hz) and block size (default the driver's\n"
    "preferred size) given. Then prints:\n"
    "  device: <SPEC>\n"
    "  sample-rate: <Hz>\n"
    "  frames: <frames per block>\n"
    "  blocks: <blocks rendered>\n"
    "  overruns: <device underruns and dropped clock ticks>\n"
    "  cpu-load-percent: <mean share of the block period spent rendering and delivering>\n"
    + std::string(kDeviceLossHelp) +
    "The device is printed with control characters escaped (see tavu-tool --help).\n",
    RunTone,
}};

}  // namespace
}  // namespace tavu::tool
