// tavu-tool record --device SPEC --seconds N --out OUT.wav [--master SPEC] [--rate HZ] [--frames N]:
// captures N seconds through a Record device (family 32) into a 16-bit stereo WAV file. The Record
// family has no clock of its own, so a playback driver (No Sound unless --master names another)
// runs the clock and each of its ticks has the capture driver take what the card captured.
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "devices/DeviceEnumerator.h"
#include "devices/DeviceErrors.h"
#include "devices/DeviceSpec.h"
#include "devices/DriverFamily.h"
#include "tool/ToolCommand.h"
#include "tool/ToolDevice.h"

namespace tavu::tool {
namespace {

// Prefix for every Fail message of this command and its registered name.
constexpr const char* kName = "record";

// Hands captured blocks from the clock thread to the main thread: a ring of 16-bit stereo frames
// with one writer (the capture group's ReadDouble) and one reader. Frames that do not fit are
// counted as dropped rather than waited for.
class CaptureRing final : public ChannelProcessor {
public:
    // Two int16 samples per frame, so the capacity in frames is half the vector's size.
    explicit CaptureRing(std::size_t frames) : samples_(frames * 2) {}

    // Nothing to set up: the ring's size is fixed at construction.
    void Configure(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    // Head and tail are free-running frame counters, mapped to slots modulo the capacity. The ring
    // is full when head - tail reaches the capacity, and the rest of the block is then counted as
    // dropped. Each sample is scaled by 32768, rounded and clamped: 0.5 becomes 16384, 1.0 becomes
    // 32767 and -1.0 becomes -32768. min(c, channels - 1) feeds both sides from channel 0 when the
    // input has one channel.
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        const std::size_t capacity = samples_.size() / 2;
        // The writer's own head needs no ordering. The acquire on the tail pairs with Take's
        // release, so slots are reused only after the reader has copied them.
        std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        for (std::uint32_t i = 0; i < frames; ++i) {
            if (head - tail >= capacity) {
                dropped_.fetch_add(frames - i, std::memory_order_relaxed);
                break;
            }
            for (std::uint32_t c = 0; c < 2; ++c) {
                const double value = buffer[std::size_t{i} * channels + std::min(c, channels - 1)] * 32768.0;
                samples_[(head % capacity) * 2 + c] = static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
            }
            ++head;
        }
        // The release publishes the samples written above before the reader can see the new head.
        head_.store(head, std::memory_order_release);
        // Always reports 0; a full ring shows only in the dropped count.
        return 0;
    }
    // Moves up to `limit` waiting frames to `out`; returns how many.
    std::size_t Take(std::vector<std::int16_t>& out, std::size_t limit) {
        // The unsigned difference head - tail stays right even when the counters wrap. The count
        // is capped at `limit`, `out` is refilled interleaved left and right, and the release on
        // the tail hands the slots back to the writer.
        const std::size_t capacity = samples_.size() / 2;
        const std::size_t head = head_.load(std::memory_order_acquire);
        std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t count = std::min(head - tail, limit);
        out.clear();
        for (std::size_t i = 0; i < count; ++i, ++tail) {
            out.push_back(samples_[(tail % capacity) * 2]);
            out.push_back(samples_[(tail % capacity) * 2 + 1]);
        }
        tail_.store(tail, std::memory_order_release);
        return count;
    }
    // Frames refused because the ring was full, over the whole run.
    std::uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    std::vector<std::int16_t> samples_;
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

// Keeps whether the device went away and the first error number; safe on the clock thread.
class RecordErrors final : public ErrorSink {
public:
    // compare_exchange stores a code only while the first slot still holds 0, so later codes leave
    // the first one in place. A device-lost code sets the lost flag whenever it arrives.
    void ReportError(int code) override {
        int none = 0;
        first_.compare_exchange_strong(none, code, std::memory_order_acq_rel);
        if (code == kErrorDeviceLost) lost_.store(true, std::memory_order_release);
    }
    int First() const { return first_.load(std::memory_order_acquire); }
    bool Lost() const { return lost_.load(std::memory_order_acquire); }

private:
    std::atomic<int> first_{0};
    std::atomic<bool> lost_{false};
};

// The master's client: opens both drivers, and at each of the master's ticks has the master play
// its block and the capture driver take what was captured.
class RecordClient final : public DriverClient {
public:
    // Holds references only. In RunRecord both drivers are declared before the client, so they
    // outlive it.
    RecordClient(AudioDriver& master, AudioDriver& capture) : master_(master), capture_(capture) {}
    // & does not short-circuit, so both Opens always run. The result is nonzero only when the two
    // results share a set bit; for example, 1 and 0 give 0.
    int Prepare(DriverInfo& info) override { return master_.Open(info) & capture_.Open(info); }
    // Closes in the reverse order of opening: capture, then master.
    void Stopped() override {
        capture_.Close();
        master_.Close();
    }
    // On each master tick the master plays its block first, then the capture driver takes what was
    // captured, which reaches the ring through the group's processor.
    void Tick(DriverInfo& info, std::span<DriverClient* const>) override {
        master_.Process(info, {});
        capture_.Process(info, {});
    }

private:
    AudioDriver& master_;
    AudioDriver& capture_;
};

// Appends the first recorded error number, when there is one, to the reason.
std::string Reason(const std::string& text, const RecordErrors& errors) {
    return errors.First() != 0 ? text + " (error " + std::to_string(errors.First()) + ")" : text;
}

// Runs in this order: parse, check both specs, open both drivers, set up the ring and the WAV
// file, start the master, move frames from the ring to the file until done, then stop, close and
// report.
int RunRecord(const std::vector<std::string>& args) {
    std::string device, out;
    // The master defaults to No Sound.
    std::string masterText(kNoSoundDeviceSpec);
    std::optional<double> seconds;
    long long rate = 44100;
    std::optional<long long> frames;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--device" && hasValue) {
            device = args[++i];
        } else if (args[i] == "--master" && hasValue) {
            masterText = args[++i];
        } else if (args[i] == "--out" && hasValue) {
            out = args[++i];
        } else if (args[i] == "--seconds" && hasValue) {
            seconds = ParseNumber(args[++i]);
            // !(x > 0) also rejects NaN. The cap is one day.
            if (!seconds || !(*seconds > 0) || *seconds > 86400) return Fail(kName, "--seconds needs a number above 0", 2);
        } else if (args[i] == "--rate" && hasValue) {
            const auto value = ParseInteger(args[++i]);
            if (!value || *value < 8000 || *value > 192000) return Fail(kName, "--rate needs 8000 to 192000 Hz", 2);
            rate = *value;
        } else if (args[i] == "--frames" && hasValue) {
            frames = ParseInteger(args[++i]);
            // The upper bound is 1 << 20 = 1048576 frames.
            if (!frames || *frames <= 0 || *frames > (1 << 20)) return Fail(kName, "--frames needs a positive count", 2);
        } else {
            return Fail(kName, "unknown argument '" + EscapeLineText(args[i]) + "'", 2);
        }
    }
    if (device.empty()) return Fail(kName, "--device SPEC is required (see tavu-tool devices)", 2);
    if (!seconds) return Fail(kName, "--seconds N is required", 2);
    if (out.empty()) return Fail(kName, "--out OUT.wav is required", 2);
    const std::optional<std::string> spec = CanonicalDeviceSpec(device);
    // The device must belong to the Record family, and the master, below, must not.
    if (!spec || ParseDeviceSpec(*spec).type != kDeviceDirectSoundRecord)
        return Fail(kName, "'" + EscapeLineText(device) + "' is no Record device (family 32; see tavu-tool devices)");
    const std::optional<std::string> masterSpec = CanonicalDeviceSpec(masterText);
    if (!masterSpec || ParseDeviceSpec(*masterSpec).type == kDeviceDirectSoundRecord)
        return Fail(kName, "'" + EscapeLineText(masterText) + "' is no playback device");

    RecordErrors errors;
    // Both drivers report into the same sink, so First is the first error from either one.
    std::unique_ptr<AudioDriver> capture = OpenDriver(DriverFamilyRegistry::BuiltIn(), *spec, nullptr, &errors);
    if (!capture) return Fail(kName, Reason("cannot open device '" + EscapeLineText(device) + "'", errors));
    std::unique_ptr<AudioDriver> master = OpenDriver(DriverFamilyRegistry::BuiltIn(), *masterSpec, nullptr, &errors);
    if (!master) return Fail(kName, Reason("cannot open master '" + EscapeLineText(masterText) + "'", errors));

    // Target length in frames; for example, 2.5 s at 44100 Hz gives 110250.
    const auto wanted = static_cast<std::uint64_t>(std::llround(*seconds * static_cast<double>(rate)));
    // Room for two seconds of capture between two looks of the main thread.
    CaptureRing ring(static_cast<std::size_t>(2 * rate) + (1 << 20));
    // Channels 1-2 of the capture driver are assigned, and the ring becomes their processor.
    AudioDriver::ChannelGroup* group = capture->AssignInput(1, 2);
    if (group == nullptr) return Fail(kName, Reason("the device has no channels 1-2", errors));
    group->processor = &ring;

    // A zeroed SF_INFO, set to a 16-bit stereo WAV at the run's rate, matching the ring's frames.
    SF_INFO format{};
    format.samplerate = static_cast<int>(rate);
    format.channels = 2;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(out.c_str(), SFM_WRITE, &format);
    // sf_strerror(nullptr) gives libsndfile's error for the failed sf_open.
    if (file == nullptr) return Fail(kName, "cannot write '" + EscapeLineText(out) + "': " + EscapeLineText(sf_strerror(nullptr)));

    // The block size is --frames, or else the master's preferred size, clamped into the master's
    // range. For example, 100 with a minimum of 128 becomes 128.
    const BufferSizes sizes = master->GetBufferSizes();
    const auto blockFrames = std::clamp(static_cast<std::uint32_t>(frames.value_or(sizes.preferred)), sizes.minimum, sizes.maximum);
    RecordClient client(*master, *capture);
    // A nonzero Start result is taken as started. If it failed, the loop is skipped and the
    // failure is reported after cleanup.
    bool started = master->Start(blockFrames, static_cast<std::uint32_t>(rate), &client) != 0;

    // Capture until N seconds are in or the device fails, with a generous bound for a device that
    // captures slower than its rate.
    std::uint64_t written = 0;
    bool writeFailed = false;
    std::vector<std::int16_t> chunk;
    using Clock = std::chrono::steady_clock;
    // The deadline is twice the length plus 5 s; for example, 10 s gives 25 s.
    const auto giveUp = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds * 2 + 5));
    // The loop ends on the first of: enough frames, device lost, write failure or deadline.
    while (started && written < wanted && !errors.Lost() && !writeFailed && Clock::now() < giveUp) {
        // Each 10 ms sleep is far shorter than the ring's room, so drops need a long stall.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The limit of wanted - written keeps the file from getting more than asked. Frames beyond
        // it stay in the ring.
        const std::size_t taken = ring.Take(chunk, static_cast<std::size_t>(wanted - written));
        // sf_writef_short counts frames, not samples, so `taken` is compared directly.
        if (taken > 0 && sf_writef_short(file, chunk.data(), static_cast<sf_count_t>(taken)) != static_cast<sf_count_t>(taken))
            writeFailed = true;
        written += taken;
    }
    // The master is stopped before the overrun count is read and both devices are reset.
    master->Stop();
    const std::uint64_t overruns = capture->GetOverrunCount();
    const std::uint32_t usedFrames = blockFrames;
    capture->ResetDevice();
    master->ResetDevice();
    // sf_close returns 0 on success. The file is closed on every path after it was opened.
    const bool closed = sf_close(file) == 0;

    // Checked only after cleanup, so the devices are reset and the file closed first.
    if (!started) return Fail(kName, Reason("the devices did not start", errors));
    if (writeFailed || !closed) return Fail(kName, "cannot write '" + EscapeLineText(out) + "'");
    std::cout << "device: " << EscapeLineText(device) << "\n";
    std::cout << "master: " << EscapeLineText(masterText) << "\n";
    std::cout << "sample-rate: " << rate << "\n";
    std::cout << "frames: " << usedFrames << "\n";
    std::cout << "captured-frames: " << written << "\n";
    std::cout << "overruns: " << overruns << "\n";
    std::cout << "dropped-frames: " << ring.Dropped() << "\n";
    std::cout << "out: " << EscapeLineText(out) << "\n";
    // The report is printed before these failures, so partial results stay visible.
    if (errors.Lost()) return Fail(kName, "the device went away during the recording (error 121)");
    // Reached when the deadline ends the loop early; the message shows both counts.
    if (written < wanted) return Fail(kName, "the device delivered " + std::to_string(written) + " of " + std::to_string(wanted) + " frames");
    return 0;
}

// Registers "record" with its summary, its help text and RunRecord as its handler.
const ToolCommandRegistration kRegistration{{
    kName,
    "capture from a Record device into a WAV file",
    "usage: tavu-tool record --device SPEC --seconds N --out OUT.wav [--master SPEC] [--rate HZ]\n"
    "                        [--frames N]\n"
    "Captures N seconds of 16-bit stereo from the Record device SPEC (family 32 as listed by\n"
    "tavu-tool devices, e.g. '[dev]:32;[id]:;' for the default device) into OUT.wav. A Record\n"
    "device has no clock: the playback device --master (default No Sound, '[dev]:0;[id]:No Sound;')\n"
    "runs at the rate (default 44100 Hz) and block size (default the master's preferred size) given,\n"
    "and at each of its ticks the capture driver takes what the card captured. Then prints:\n"
    "  device: <SPEC>\n"
    "  master: <SPEC of the master>\n"
    "  sample-rate: <Hz>\n"
    "  frames: <frames per block>\n"
    "  captured-frames: <frames written to the file>\n"
    "  overruns: <times the card's capture ring overflowed>\n"
    "  dropped-frames: <captured frames the tool could not take in time>\n"
    "  out: <OUT.wav>\n"
    "Exits 1 when the device fails or goes away, or delivers less than N seconds.\n"
    "Devices and paths are printed with control characters escaped (see tavu-tool --help).\n",
    RunRecord,
}};

}  // namespace
}  // namespace tavu::tool
