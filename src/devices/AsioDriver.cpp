/*
 * Runs one loaded ASIO-style driver as an audio device. SelectDevice loads and inits it through
 * the process-wide AsioHost, and OpenDevice sets the rate, sizes the channels the groups use,
 * creates the double buffers and starts it. Each buffer switch records which half is current and
 * either ticks the client on the driver's thread or wakes the worker to do so. Process then reads
 * captured halves into the input groups, renders, converts the output groups into the driver's
 * sample types and signals OutputReady. The running_ flag, set only between StartClock and
 * StopClock, gates every tick, and lost_ blocks processing once the driver asks for a reset.
 */
#include "devices/AsioDriver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "core/RealtimeGuard.h"
#include "devices/DeviceErrors.h"

namespace tavu {

namespace {

void BufferSwitchThunk(void* context, long index, bool directProcess) {
    static_cast<AsioDriver*>(context)->OnBufferSwitch(index, directProcess);
}

// Rate-change notices are ignored: the rate is fixed by OpenDevice.
void SampleRateDidChangeThunk(void*, double) {}

long MessageThunk(void* context, long selector, long value) {
    return static_cast<AsioDriver*>(context)->OnMessage(selector, value);
}

// Rounds an odd count up to the next even one: 3 gives 4, 4 stays 4.
long RoundUpToPair(long count) { return count + (count & 1); }

// Full scale to 32-bit integers: 0 never reaches the device (the system's silence is never an
// exact zero), and the negative end stays symmetric with the positive one.
std::int32_t ToInt32(double x) {
    if (!(x == x)) x = 0.0;
    x = std::clamp(x, -1.0, 1.0);
    const auto value = static_cast<std::int32_t>(x * 2147483647.0);
    return value == 0 ? 1 : value;
}

float ToFloat32(double x) {
    if (!(x == x)) return 0.0f;
    return static_cast<float>(std::clamp(x, -1.0, 1.0));
}

}  // namespace

AsioDriver::AsioDriver(ErrorSink* errorSink, AsioDriverCatalog catalog)
    : AudioDriver(errorSink), catalog_(std::move(catalog)) {}

// Stops and closes first so that no switch runs while the driver is released from the host.
AsioDriver::~AsioDriver() {
    Stop();
    Close();
    ResetDevice();
}

bool AsioDriver::Check(AsioError result) const {
    if (AsioHost::Succeeded(result)) return true;
    // Error codes outside the range ErrorNumber maps yield 0 and fail without a report.
    if (const int code = AsioHost::ErrorNumber(result)) ReportError(code);
    return false;
}

int AsioDriver::SelectDevice(const char* id, WindowHandle window) {
    // Releases any driver this object holds before loading, so a reselect never keeps two.
    ResetDevice();
    if (id == nullptr || !AsioHost::Instance().Load(catalog_, id, this)) {
        ReportError(kErrorDeviceOpen);
        return 0;
    }
    if (!Driver()->Init(window)) {
        AsioHost::Instance().Release(this);
        // Reported as the not-present error (1000).
        Check(kAsioNotPresent);
        return 0;
    }
    return 1;
}

void AsioDriver::ResetDevice() { AsioHost::Instance().Release(this); }

int AsioDriver::OutputChannelCount() const {
    long inputs = 0, outputs = 0;
    AsioDriverInterface* driver = Driver();
    if (driver == nullptr || driver->GetChannels(inputs, outputs) != kAsioOk) return 0;
    return static_cast<int>(std::clamp<long>(outputs, 0, kMaxChannels));
}

int AsioDriver::InputChannelCount() const {
    long inputs = 0, outputs = 0;
    AsioDriverInterface* driver = Driver();
    if (driver == nullptr || driver->GetChannels(inputs, outputs) != kAsioOk) return 0;
    return static_cast<int>(std::clamp<long>(inputs, 0, kMaxChannels));
}

BufferSizes AsioDriver::GetBufferSizes() const {
    AsioDriverInterface* driver = Driver();
    long minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    if (driver == nullptr) {
        Check(kAsioNotPresent);
        return {};
    }
    if (!Check(driver->GetBufferSize(minimum, maximum, preferred, granularity))) return {};
    // -1 means powers of two; the settings page steps by a count of frames, so it gets 2.
    if (granularity == -1) granularity = 2;
    auto frames = [](long value) { return static_cast<std::uint32_t>(std::max<long>(value, 0)); };
    return {frames(minimum), frames(maximum), frames(preferred), frames(granularity)};
}

int AsioDriver::ShowControlPanel() {
    AsioDriverInterface* driver = Driver();
    if (driver == nullptr) return 0;
    return Check(driver->ControlPanel()) ? 1 : 0;
}

long AsioDriver::ChannelsInUse(int highest, long driverCount) {
    // With highest 3 and a driver of 8 channels: min(4, 8) = 4. When no group uses a channel the
    // result is 0.
    return std::min(RoundUpToPair(highest), RoundUpToPair(std::max<long>(driverCount, 0)));
}

int AsioDriver::OpenDevice() {
    AsioDriverInterface* driver = Driver();
    if (driver == nullptr) {
        Check(kAsioNotPresent);
        return 0;
    }
    if (!Check(driver->SetSampleRate(static_cast<double>(GetSampleRate())))) return 0;
    long driverInputs = 0, driverOutputs = 0;
    if (!Check(driver->GetChannels(driverInputs, driverOutputs))) return 0;

    int highestOutput = 0, highestInput = 0;
    // A group starting at channel `first` with n channels ends at first - 1 + n. For example, a
    // pair at 3 reaches channel 4, so four channels are needed.
    for (int first = 1; first <= kMaxChannels; ++first) {
        if (const auto channels = OutputGroup(first).channels) highestOutput = std::max<int>(highestOutput, first - 1 + channels);
        if (const auto channels = InputGroup(first).channels) highestInput = std::max<int>(highestInput, first - 1 + channels);
    }
    outputsInUse_ = ChannelsInUse(highestOutput, driverOutputs);
    inputsInUse_ = ChannelsInUse(highestInput, driverInputs);

    // Asked once, without a report: a driver that does without the notice is not in error.
    outputReady_ = driver->OutputReady() == kAsioOk;

    const auto total = static_cast<std::size_t>(outputsInUse_ + inputsInUse_);
    try {
        buffers_.assign(total, AsioBufferInfo{});
        channels_.assign(total, AsioChannelInfo{});
    } catch (const std::bad_alloc&) {
        // A failed allocation is reported as the not-present error (1000), and the open ends with
        // nothing allocated.
        Check(kAsioNotPresent);
        buffers_.clear();
        channels_.clear();
        return 0;
    }
    for (std::size_t i = 0; i < total; ++i) {
        // Slots below outputsInUse_ are outputs, numbered from 0. The rest are inputs numbered
        // from 0 again, so with 4 outputs slot 5 is input 1.
        const bool input = i >= static_cast<std::size_t>(outputsInUse_);
        buffers_[i].isInput = input;
        buffers_[i].channel = input ? static_cast<long>(i) - outputsInUse_ : static_cast<long>(i);
    }
    AsioCallbacks callbacks;
    callbacks.context = this;
    callbacks.bufferSwitch = &BufferSwitchThunk;
    callbacks.sampleRateDidChange = &SampleRateDidChangeThunk;
    callbacks.message = &MessageThunk;
    if (!Check(driver->CreateBuffers(buffers_.data(), static_cast<long>(total), static_cast<long>(GetBlockFrames()),
                                     callbacks))) {
        buffers_.clear();
        channels_.clear();
        return 0;
    }
    // Set before the channel queries so that CloseDevice disposes the buffers if one of them
    // fails.
    buffersCreated_ = true;
    for (std::size_t i = 0; i < total; ++i) {
        channels_[i].channel = buffers_[i].channel;
        channels_[i].isInput = buffers_[i].isInput;
        if (!Check(driver->GetChannelInfo(channels_[i]))) {
            CloseDevice();
            return 0;
        }
    }
    // Cleared before Start so that a reset request from this open is reported again.
    lost_.store(false, std::memory_order_release);
    if (!Check(driver->Start())) {
        CloseDevice();
        return 0;
    }
    return 1;
}

void AsioDriver::CloseDevice() {
    // Cleared first so that a switch arriving during the driver's stop returns without ticking.
    running_.store(false, std::memory_order_release);
    if (AsioDriverInterface* driver = Driver()) {
        driver->Stop();
        // DisposeBuffers only follows a successful CreateBuffers.
        if (buffersCreated_) driver->DisposeBuffers();
    }
    buffersCreated_ = false;
    buffers_.clear();
    channels_.clear();
    outputsInUse_ = inputsInUse_ = 0;
    outputReady_ = false;
}

int AsioDriver::StartClock() {
    // The worker is started before running_ is set, so a wake before that point returns at once in
    // RunWorkerTick.
    if (!worker_.Start([this] { RunWorkerTick(); }, WorkerThread::kInfinite, 4)) {
        ReportError(kErrorTimerEvent);
        return 0;
    }
    running_.store(true, std::memory_order_release);
    return 1;
}

void AsioDriver::StopClock() {
    running_.store(false, std::memory_order_release);
    // The driver's stop returns once its real-time thread has left the buffer switch.
    if (AsioDriverInterface* driver = Driver()) driver->Stop();
    // The worker stops last, after the driver can no longer signal it.
    worker_.Stop();
}

void AsioDriver::RunWorkerTick() {
    if (!running_.load(std::memory_order_acquire)) return;
    ScopedAudioThread audioThread;
    ClockTick();
}

void AsioDriver::OnBufferSwitch(long index, bool directProcess) {
    // Stored before the running check so that GetBufferIndex follows every switch, even while
    // stopped. `& 1` keeps it at 0 or 1.
    switchIndex_.store(static_cast<int>(index & 1), std::memory_order_relaxed);
    if (!running_.load(std::memory_order_acquire)) return;
    if (!directProcess) {
        // The worker then runs RunWorkerTick, which checks running_ again on its own thread.
        worker_.Signal();
        return;
    }
    ScopedAudioThread audioThread;
    ClockTick();
}

long AsioDriver::OnMessage(long selector, long value) {
    switch (selector) {
        case kAsioSelectorSupported:
            // Answers yes for the engine version, reset and overload selectors and for every
            // selector from resync through MMC command.
            return (value == kAsioEngineVersion || value == kAsioResetRequest || value == kAsioOverload ||
                    (value >= kAsioResyncRequest && value <= kAsioMmcCommand))
                       ? 1
                       : 0;
        case kAsioEngineVersion:
            return 2;
        case kAsioResetRequest:
            // Once per loss: the Engine needs one report to begin its recovery.
            if (!lost_.exchange(true, std::memory_order_acq_rel)) ReportError(kErrorDeviceLost);
            return 1;
        case kAsioOverload:
            // An overload is counted as an overrun, not as a device error.
            MarkOverrun();
            return 1;
        case kAsioResyncRequest:
        case kAsioLatenciesChanged:
        case kAsioSupportsTimeInfo:
            return 1;
        default:
            return 0;
    }
}

void AsioDriver::ReadInputs(int index) {
    const std::uint32_t frames = GetBlockFrames();
    for (int first = 1; first <= kMaxChannels; ++first) {
        const ChannelGroup& group = InputGroup(first);
        double* target = InputBuffer(first);
        // Input groups are interleaved: frame i of channel c sits at i * group.channels + c.
        if (group.channels == 0 || target == nullptr) continue;
        for (std::uint32_t c = 0; c < group.channels; ++c) {
            const long channel = first - 1 + static_cast<long>(c);
            // Channels past those with buffers end the group; the rest of its samples stay as they
            // were.
            if (channel >= inputsInUse_) break;
            const auto slot = static_cast<std::size_t>(outputsInUse_ + channel);
            const void* source = buffers_[slot].buffers[index];
            if (source == nullptr) continue;
            switch (channels_[slot].type) {
                case kAsioInt16Lsb: {
                    const auto* samples = static_cast<const std::int16_t*>(source);
                    // 16-bit samples are scaled by 1/32767, so 32767 reads as 1.0.
                    for (std::uint32_t i = 0; i < frames; ++i) target[std::size_t{i} * group.channels + c] = samples[i] / 32767.0;
                    break;
                }
                case kAsioFloat32Lsb: {
                    const auto* samples = static_cast<const float*>(source);
                    for (std::uint32_t i = 0; i < frames; ++i) target[std::size_t{i} * group.channels + c] = samples[i];
                    break;
                }
                // Other sample types leave the group's samples for that channel untouched.
                default:
                    break;
            }
        }
    }
}

void AsioDriver::WriteOutputs(int index) {
    const std::uint32_t frames = GetBlockFrames();
    for (int first = 1; first <= kMaxChannels; ++first) {
        const ChannelGroup& group = OutputGroup(first);
        if (group.channels == 0 || !group.buffer) continue;
        const double* source = group.buffer.get();
        for (std::uint32_t c = 0; c < group.channels; ++c) {
            const long channel = first - 1 + static_cast<long>(c);
            if (channel >= outputsInUse_) break;
            void* target = buffers_[static_cast<std::size_t>(channel)].buffers[index];
            if (target == nullptr) continue;
            switch (channels_[static_cast<std::size_t>(channel)].type) {
                case kAsioInt16Msb:
                case kAsioInt16Lsb:
                    // Both 16-bit types go through the dither converter, reading every
                    // group.channels-th double and writing consecutive samples.
                    converter_.ConvertChannel(static_cast<int>(channel), source + c, group.channels,
                                              static_cast<std::int16_t*>(target), 1, frames);
                    break;
                case kAsioInt32Lsb: {
                    auto* samples = static_cast<std::int32_t*>(target);
                    for (std::uint32_t i = 0; i < frames; ++i) samples[i] = ToInt32(source[std::size_t{i} * group.channels + c]);
                    break;
                }
                case kAsioFloat32Lsb: {
                    auto* samples = static_cast<float*>(target);
                    for (std::uint32_t i = 0; i < frames; ++i) samples[i] = ToFloat32(source[std::size_t{i} * group.channels + c]);
                    break;
                }
                default:
                    break;
            }
        }
    }
}

void AsioDriver::Process(DriverInfo&, std::span<DriverClient* const>) {
    // Without buffers or after a reset request, the block is skipped and the half keeps what it
    // held.
    if (!buffersCreated_ || lost_.load(std::memory_order_acquire)) return;
    const auto started = std::chrono::steady_clock::now();
    const int index = switchIndex_.load(std::memory_order_relaxed);
    // Captured samples go to the input groups first, so that their processors read this block.
    ReadInputs(index);
    RenderStep();
    WriteOutputs(index);
    if (outputReady_) {
        if (AsioDriverInterface* driver = Driver()) driver->OutputReady();
    }
    // Device time is the block's time outside rendering, floored at 0. For example, 3.0 ms spent
    // with 2.5 ms of rendering gives 0.5 ms.
    const std::chrono::duration<float, std::milli> spent = std::chrono::steady_clock::now() - started;
    SetDeviceTime(std::max(0.0f, spent.count() - GetRenderTime()));
}

DriverFamily AsioFamily(AsioDriverCatalog catalog) {
    DriverFamily family;
    family.type = kDeviceAsio;
    // A refused device ends the listing for this family.
    family.onRefusal = DriverFamily::OnRefusal::kEndEnumeration;
    family.listDevices = [catalog](const DeviceVisitor& visit) {
        for (const AsioListedDriver& driver : AsioHost::List(catalog)) {
            // The listing stops as soon as the visitor returns false.
            if (!visit(driver.id, driver.displayName)) return;
        }
    };
    family.create = [catalog](ErrorSink* sink) -> std::unique_ptr<AudioDriver> {
        // With nothrow, a failed allocation yields a null driver instead of throwing.
        return std::unique_ptr<AudioDriver>(new (std::nothrow) AsioDriver(sink, catalog));
    };
    return family;
}

}  // namespace tavu
