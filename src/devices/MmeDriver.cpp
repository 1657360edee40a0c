#include "devices/MmeDriver.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "devices/DeviceErrors.h"
#include "devices/MmeDeviceTable.h"

namespace tavu {

namespace {

// A device id made of decimal digits only is a device number; anything else is a PCM name.
bool IsDeviceNumber(const std::string& id) {
    return !id.empty() && id.size() <= 9 && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

MmeDriver::MmeDriver(ErrorSink* errorSink) : TimerClockedDriver(errorSink) {}

MmeDriver::~MmeDriver() { Stop(); }

int MmeDriver::SelectDevice(const char* id, WindowHandle) {
    deviceIndex_ = kNoDevice;
    pcmName_.clear();
    std::string name = kDefaultPcm;
    int index = kDefaultDevice;
    if (id != nullptr) {
        const std::string text = id;
        if (IsDeviceNumber(text)) {
            const int number = std::stoi(text);
            name = ResolveMmeDevice(number);
            index = number - 1;
        } else {
            name = text;
        }
    }
    // Opened once and closed again here, so that a device that is not there fails now, once,
    // rather than at each of the rates the Engine would try when starting it.
    if (name.empty() || !AlsaPcm::CanOpen(name)) {
        ReportError(kErrorDeviceOpen);
        return 0;
    }
    deviceIndex_ = index;
    pcmName_ = std::move(name);
    return 1;
}

void MmeDriver::ResetDevice() {
    deviceIndex_ = kNoDevice;
    pcmName_.clear();
}

int MmeDriver::OpenDevice() {
    if (pcmName_.empty()) {
        ReportError(kErrorDeviceOpen);
        return 0;
    }
    const std::uint32_t frames = GetBlockFrames();
    samples_.reset(new (std::nothrow) std::int16_t[std::size_t{frames} * 2]);
    if (!samples_) {
        ReportError(kErrorAllocation);
        return 0;
    }
    // A side that no group feeds keeps playing the system's 16-bit silence.
    FillSilence16(samples_.get(), std::uint64_t{frames} * 2);
    const int error = pcm_.Open(pcmName_, GetSampleRate(), 2, frames, kBlocks);
    if (error != 0) {
        samples_.reset();
        ReportError(error);
        return 0;
    }
    lost_.store(false, std::memory_order_release);
    return 1;
}

void MmeDriver::CloseDevice() {
    pcm_.Close(!lost_.load(std::memory_order_acquire));
    samples_.reset();
}

void MmeDriver::NoteUnderrun(bool underrun) {
    if (!underrun) return;
    underruns_.fetch_add(1, std::memory_order_relaxed);
    MarkOverrun();
}

void MmeDriver::LoseDevice() {
    // Once per loss: the Engine needs one report to start its recovery, and every further tick
    // would only repeat it.
    if (!lost_.exchange(true, std::memory_order_acq_rel)) ReportError(kErrorDeviceLost);
}

void MmeDriver::ConvertBlock(std::uint32_t frames) {
    std::int16_t* out = samples_.get();
    const ChannelGroup& first = OutputGroup(1);
    if (first.channels == 2 && first.buffer) {
        converter_.ConvertInterleaved(first.buffer.get(), out, frames, 2);
        return;
    }
    if (first.channels == 1 && first.buffer) converter_.ConvertChannel(0, first.buffer.get(), 1, out, 2, frames);
    const ChannelGroup& second = OutputGroup(2);
    if (second.channels == 1 && second.buffer) converter_.ConvertChannel(1, second.buffer.get(), 1, out + 1, 2, frames);
}

void MmeDriver::Process(DriverInfo&, std::span<DriverClient* const>) {
    if (!pcm_.IsOpen() || !samples_ || lost_.load(std::memory_order_acquire)) return;
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const std::uint32_t frames = GetBlockFrames();
    float renderMs = 0.0f;
    int blocks = 0;
    for (; blocks < kBlocks; ++blocks) {
        bool underrun = false;
        const long space = pcm_.Space(underrun);
        NoteUnderrun(underrun);
        if (space == AlsaPcm::kLost) {
            LoseDevice();
            break;
        }
        if (space < static_cast<long>(frames)) break;
        RenderStep();
        renderMs += GetRenderTime();
        ConvertBlock(frames);
        underrun = false;
        const long written = pcm_.Write(samples_.get(), frames, underrun);
        NoteUnderrun(underrun);
        if (written == AlsaPcm::kLost) {
            LoseDevice();
            break;
        }
    }
    // Device time per block, so that GetCpuLoad stays the share of one block period however many
    // blocks this tick wrote.
    const std::chrono::duration<float, std::milli> spent = Clock::now() - started;
    const float device = std::max(0.0f, spent.count() - renderMs);
    SetDeviceTime(blocks > 0 ? device / static_cast<float>(blocks) : device);
}

DriverFamily MmeFamily() {
    DriverFamily family;
    family.type = kDeviceMme;
    family.onRefusal = DriverFamily::OnRefusal::kIgnore;
    family.listDevices = [](const DeviceVisitor& visit) {
        for (const MmeDevice& device : ListMmeDevices()) visit(std::to_string(device.number), "MME " + device.pcm.description);
    };
    family.create = [](ErrorSink* sink) -> std::unique_ptr<AudioDriver> {
        return std::unique_ptr<AudioDriver>(new (std::nothrow) MmeDriver(sink));
    };
    return family;
}

}  // namespace tavu
