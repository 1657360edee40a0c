/*
 * Keeps the state every driver family shares and runs the block cycle around it. Start stores the
 * format and the client, and the client's Prepare allocates a silent buffer for every group and
 * opens the device; for StartSelf, Prepare is Open. StartClock then begins the ticks. Each
 * ClockTick, guarded against overlap, flips the buffer index and calls the client's Tick, and the
 * family's Process calls RenderStep to pull every group's processor into its buffer and time it.
 * Stop halts the clock before the client's Stopped, so Close never meets a running tick. Assigning
 * groups rewrites the channel tables and in-use counts that PullGroups relies on to stop early.
 */
#include "devices/AudioDriver.h"

#include <chrono>
#include <new>

#include "core/RealtimeGuard.h"
#include "devices/DeviceErrors.h"

namespace tavu {

// The client a driver started with StartSelf uses: the driver drives itself.
class AudioDriver::SelfClient final : public DriverClient {
public:
    explicit SelfClient(AudioDriver& driver) : driver_(driver) {}
    // Prepare and Stopped map straight onto Open and Close, and Tick maps onto Process with no
    // slaves, so a self-started driver needs no outside client.
    int Prepare(DriverInfo& info) override { return driver_.Open(info); }
    void Stopped() override { driver_.Close(); }
    void Tick(DriverInfo& info, std::span<DriverClient* const>) override { driver_.Process(info, {}); }

private:
    AudioDriver& driver_;
};

AudioDriver::AudioDriver(ErrorSink* errorSink)
    : errorSink_(errorSink), selfClient_(std::make_unique<SelfClient>(*this)) {}

AudioDriver::~AudioDriver() = default;

void AudioDriver::ReportError(int code) const {
    if (errorSink_) errorSink_->ReportError(code);
}

// Gives each group that has channels a fresh interleaved buffer of blockFrames × channels doubles.
// For example, 256 frames for a stereo group gives 512 doubles. It stops at the first failed
// allocation with error 101, and the groups already allocated keep their buffers until Close frees
// them.
bool AudioDriver::AllocateGroups(std::array<ChannelGroup, kMaxChannels>& groups) {
    const std::uint32_t frames = GetBlockFrames();
    const std::uint32_t rate = GetSampleRate();
    for (auto& group : groups) {
        if (group.channels == 0) continue;
        // Widened to 64 bits before multiplying, so a large block size times the channel count
        // cannot wrap.
        const std::uint64_t samples = std::uint64_t{frames} * group.channels;
        group.buffer.reset(new (std::nothrow) double[samples]);
        if (!group.buffer) {
            ReportError(kErrorAllocation);
            return false;
        }
        FillSilence(group.buffer.get(), samples);
        // The processor is configured only after its buffer exists, with the same frames, channel
        // count and rate that the render path will use.
        if (group.processor) group.processor->Configure(frames, group.channels, rate);
    }
    return true;
}

// Stores the format first because AllocateGroups reads it back through GetBlockFrames and
// GetSampleRate. A second Open while the device is open reallocates the buffers but leaves the
// device as it is. Any failure returns 0 without undoing work; Close cleans up.
int AudioDriver::Open(DriverInfo& info) {
    TAVU_ASSERT_NOT_AUDIO_THREAD("open a driver");
    blockFrames_.store(info.GetBlockFrames(), std::memory_order_relaxed);
    sampleRate_.store(info.GetSampleRate(), std::memory_order_relaxed);
    overrun_.store(false, std::memory_order_relaxed);
    // Outputs are allocated first; if they fail, the inputs are not touched.
    if (!AllocateGroups(outputs_) || !AllocateGroups(inputs_)) return 0;
    if (!deviceOpen_) {
        if (!OpenDevice()) return 0;
        deviceOpen_ = true;
    }
    return 1;
}

// deviceOpen_ is cleared before CloseDevice, so CloseDevice runs once per successful OpenDevice
// however often Close is called. The format is zeroed, so GetBlockFrames reads 0 until the next
// Open.
void AudioDriver::Close() {
    TAVU_ASSERT_NOT_AUDIO_THREAD("close a driver");
    if (deviceOpen_) {
        deviceOpen_ = false;
        CloseDevice();
    }
    for (auto& group : outputs_) group.buffer.reset();
    for (auto& group : inputs_) group.buffer.reset();
    blockFrames_.store(0, std::memory_order_relaxed);
    sampleRate_.store(0, std::memory_order_relaxed);
}

// Refuses a null client, a zero format, or a second Start while a client is stored. For example,
// 256 frames at 48000 Hz gives a block period of 256 / 48000 × 1000 ≈ 5.33 ms, which is the base
// of GetCpuLoad.
int AudioDriver::Start(std::uint32_t blockFrames, std::uint32_t sampleRate, DriverClient* client) {
    if (client == nullptr || blockFrames == 0 || sampleRate == 0) return 0;
    if (IsStarted()) return 0;
    blockFrames_.store(blockFrames, std::memory_order_relaxed);
    sampleRate_.store(sampleRate, std::memory_order_relaxed);
    blockMilliseconds_.store(static_cast<float>(blockFrames) / static_cast<float>(sampleRate) * 1000.0f,
                             std::memory_order_relaxed);
    // The client is published before Prepare, so IsStarted is true from here on even when Prepare
    // or StartClock fails; only Stop clears it.
    client_.store(client, std::memory_order_release);
    if (client->Prepare(*this) == 0) return 0;
    return StartClock();
}

int AudioDriver::StartSelf(std::uint32_t blockFrames, std::uint32_t sampleRate) {
    return Start(blockFrames, sampleRate, selfClient_.get());
}

// The clock is stopped first, so no tick can reach the client between the exchange and Stopped.
// The exchange also makes a second Stop skip Stopped.
int AudioDriver::Stop() {
    StopClock();
    if (DriverClient* client = client_.exchange(nullptr, std::memory_order_acq_rel)) client->Stopped();
    blockFrames_.store(0, std::memory_order_relaxed);
    sampleRate_.store(0, std::memory_order_relaxed);
    return 1;
}

bool AudioDriver::ChannelsFree(const std::array<ChannelGroup, kMaxChannels>& groups, int first, int count) {
    // A channel is taken when any group covers it, not only when a group starts on it: a stereo
    // group on 1-2 owns channel 2 as well.
    for (int start = 1; start <= kMaxChannels; ++start) {
        const int size = static_cast<int>(groups[start - 1].channels);
        if (size == 0) continue;
        // Two ranges overlap when each starts before the other ends. For example, a stereo group
        // at 1 (start 1, size 2) against a request for channel 2 alone gives 1 < 3 and 2 < 3, so
        // channel 2 is taken.
        if (start < first + count && first < start + size) return false;
    }
    return true;
}

// Sums channel counts rather than groups, so a stereo group adds 2.
void AudioDriver::Recount(const std::array<ChannelGroup, kMaxChannels>& groups, int& inUse) {
    inUse = 0;
    for (const auto& group : groups) inUse += static_cast<int>(group.channels);
}

int AudioDriver::AssignOutput(int first, int count, ChannelProcessor* processor) {
    // Checked against the device's own channel count. For example, with 8 channels, first 7 and
    // count 3, 3 > 8 − 7 + 1 = 2, so the request is refused with 104. The refusals after this one
    // report nothing.
    if (first < 1 || count < 1 || first > OutputChannelCount() || count > OutputChannelCount() - first + 1) {
        ReportError(kErrorChannelRange);
        return 0;
    }
    if (processor == nullptr) return 0;
    // Every group of two or more channels must start on an odd channel: 1, 3, 5 and so on.
    if (count >= 2 && first % 2 == 0) return 0;
    if (!ChannelsFree(outputs_, first, count)) return 0;
    auto& group = outputs_[first - 1];
    group.processor = processor;
    group.channels = static_cast<std::uint32_t>(count);
    // The old buffer no longer fits the new channel count. The group stays without a buffer until
    // the next Open, and PullGroups skips it meanwhile.
    group.buffer.reset();
    Recount(outputs_, outputChannelsInUse_);
    return 1;
}

void AudioDriver::RemoveOutput(int first) {
    if (first < 1 || first > kMaxChannels) return;
    // Resets the processor, count and buffer together. A channel that no group starts on is
    // already empty, so removing it changes nothing.
    outputs_[first - 1] = ChannelGroup{};
    Recount(outputs_, outputChannelsInUse_);
}

AudioDriver::ChannelGroup* AudioDriver::AssignInput(int first, int count) {
    if (first < 1 || count < 1 || first > InputChannelCount() || count > InputChannelCount() - first + 1) {
        ReportError(kErrorChannelRange);
        return nullptr;
    }
    if (!ChannelsFree(inputs_, first, count)) return nullptr;
    // Compares against the number of input channels already assigned, not the highest one. For
    // example, a single channel at 3 gives 1 in use, after which a group at 1 is refused even
    // though channel 1 is free.
    if (inputChannelsInUse_ >= first) return nullptr;
    // For example, a stereo group at 2 or 4 is refused (2 % 2 = 0) while one at 3 passes; a group
    // of three is refused at 3 or 6.
    if (count >= 2 && first % count == 0) return nullptr;
    auto& group = inputs_[first - 1];
    group.processor = nullptr;
    group.channels = static_cast<std::uint32_t>(count);
    group.buffer.reset();
    Recount(inputs_, inputChannelsInUse_);
    return &group;
}

void AudioDriver::RemoveInput(int first) {
    if (first < 1 || first > kMaxChannels) return;
    inputs_[first - 1] = ChannelGroup{};
    Recount(inputs_, inputChannelsInUse_);
}

int AudioDriver::EnumerateOutputs(const ChannelCallback& callback) {
    return EnumerateChannels(OutputChannelCount(), callback);
}

int AudioDriver::EnumerateInputs(const ChannelCallback& callback) {
    return EnumerateChannels(InputChannelCount(), callback);
}

// For example, a 5.33 ms period with a device time of 0.6 ms and a render time of 1.0 ms gives 30
// %. Returns 0 before any Start has stored a period.
float AudioDriver::GetCpuLoad() const {
    const float period = blockMilliseconds_.load(std::memory_order_relaxed);
    if (period <= 0.0f) return 0.0f;
    return (GetDeviceTime() + GetRenderTime()) / period * 100.0f;
}

// The acquire load pairs with the release increment in ClockTick, so the sum read already contains
// every block counted. Returns 0 before any block is measured.
double AudioDriver::GetMeanCpuLoad() const {
    const std::uint64_t blocks = measuredBlocks_.load(std::memory_order_acquire);
    return blocks == 0 ? 0.0 : loadSum_.load(std::memory_order_relaxed) / static_cast<double>(blocks);
}

void AudioDriver::MarkOverrun() {
    overrun_.store(true, std::memory_order_relaxed);
    overrunCount_.fetch_add(1, std::memory_order_relaxed);
}

void AudioDriver::PullGroups(std::array<ChannelGroup, kMaxChannels>& groups, int inUse, std::uint32_t frames) {
    int visited = 0;
    for (auto& group : groups) {
        // Stops once the visited channels reach the in-use total, so the scan ends at the last
        // group instead of walking all 32 slots. Groups without a processor or buffer still count
        // toward visited.
        if (visited >= inUse) break;
        if (group.channels == 0) continue;
        visited += static_cast<int>(group.channels);
        if (group.processor && group.buffer) group.processor->ReadDouble(group.buffer.get(), frames, group.channels);
    }
}

// Runs on the clock thread inside the family's Process. Each call bumps renderedBlocks_, which
// ClockTick uses to tell whether its Tick rendered.
void AudioDriver::RenderStep() {
    const auto started = std::chrono::steady_clock::now();
    const std::uint32_t frames = GetBlockFrames();
    PullGroups(outputs_, outputChannelsInUse_, frames);
    PullGroups(inputs_, inputChannelsInUse_, frames);
    const std::chrono::duration<float, std::milli> spent = std::chrono::steady_clock::now() - started;
    renderTime_.store(spent.count(), std::memory_order_relaxed);
    // A plain load then store is enough to keep the maximum, because only this thread writes it.
    if (spent.count() > worstRenderTime_.load(std::memory_order_relaxed))
        worstRenderTime_.store(spent.count(), std::memory_order_relaxed);
    renderedBlocks_.fetch_add(1, std::memory_order_release);
}

void AudioDriver::ClockTick() {
    // If the previous tick is still running, this tick is dropped and counted as an overrun
    // instead of running alongside it.
    if (tickRunning_.exchange(true, std::memory_order_acquire)) {
        MarkOverrun();
        return;
    }
    // Alternates between 0 and 1 once per tick, whether or not the client renders.
    bufferIndex_.store(bufferIndex_.load(std::memory_order_relaxed) ^ 1, std::memory_order_relaxed);
    const std::uint64_t before = renderedBlocks_.load(std::memory_order_relaxed);
    if (DriverClient* client = client_.load(std::memory_order_acquire)) client->Tick(*this, {});
    // The load is added to the mean only when the client's Tick actually rendered, so ticks that
    // delivered nothing do not pull the mean down.
    if (renderedBlocks_.load(std::memory_order_relaxed) != before) {
        // Only the clock thread writes the sum, so a load and a store are enough.
        loadSum_.store(loadSum_.load(std::memory_order_relaxed) + GetCpuLoad(), std::memory_order_relaxed);
        measuredBlocks_.fetch_add(1, std::memory_order_release);
    }
    tickRunning_.store(false, std::memory_order_release);
}

}  // namespace tavu
