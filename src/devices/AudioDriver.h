// AudioDriver: one open audio device of one family, and the clock of the whole audio system.
//
// The common part kept here: 32 output and 32 input channel groups, each an attached
// ChannelProcessor with its channel count and its sample buffer; the render step that pulls every
// output group once per block; the Start/Stop sequence around the family's clock; render timing,
// CPU load and overrun. Each family (No Sound, and the ALSA and JACK backed families) adds the
// device: its channels, buffer sizes, clock and delivery.
//
// Life: constructed with an ErrorSink -> SelectDevice -> Start (Prepare opens the buffers) -> ticks
// -> Stop (Stopped closes them) -> ResetDevice -> destroyed. Every failure is reported to the
// ErrorSink as a number (devices/DeviceErrors.h) and the operation returns 0.
//
// Threads: everything but the render path runs on the controlling thread (the Engine's, normally
// the GUI thread). Groups are assigned and removed only while the driver is stopped; the clock
// thread then has nothing to race with. ClockTick, Process and RenderStep run on the clock thread,
// marked with ScopedAudioThread, and allocate nothing. Owned by the Engine's DeviceSlot.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "core/ChannelProcessor.h"
#include "devices/DriverClient.h"
#include "devices/DriverInfo.h"
#include "devices/EnumerateChannels.h"
#include "devices/ErrorSink.h"

namespace tavu {

// The owner window a family may need (none of ours does); passed through unchanged.
using WindowHandle = void*;

struct BufferSizes {
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    std::uint32_t preferred = 0;
    std::uint32_t granularity = 0;
};

class AudioDriver : public DriverInfo {
public:
    static constexpr int kMaxChannels = 32;

    struct ChannelGroup {
        ChannelProcessor* processor = nullptr;
        std::uint32_t channels = 0;  // channels of the group starting here; 0 = no group starts here
        std::unique_ptr<double[]> buffer;  // blockFrames x channels interleaved, made by Open
    };

    explicit AudioDriver(ErrorSink* errorSink);
    ~AudioDriver() override;
    AudioDriver(const AudioDriver&) = delete;
    AudioDriver& operator=(const AudioDriver&) = delete;

    // Reads the block format from `info`, allocates every group buffer filled with silence,
    // configures each attached processor, then opens the device (OpenDevice).
    virtual int Open(DriverInfo& info);
    // Closes the device and frees the buffers. Safe to call any number of times, also after a
    // failed Open: the family's CloseDevice runs only for a device that OpenDevice opened.
    virtual void Close();
    // Renders one block and hands it to the device; called through the client's Tick.
    virtual void Process(DriverInfo& info, std::span<DriverClient* const> slaves) = 0;
    // Remembers or opens the device named by `id` (null for the family's default device).
    virtual int SelectDevice(const char* id, WindowHandle window) = 0;
    virtual void ResetDevice() = 0;

    // Stores the client and block format, runs the client's Prepare, then starts the clock.
    // After a failed Start the caller still calls Stop, which hands the client its Stopped.
    virtual int Start(std::uint32_t blockFrames, std::uint32_t sampleRate, DriverClient* client);
    // Start with the driver as its own client (its Open as Prepare, its Process as Tick).
    virtual int StartSelf(std::uint32_t blockFrames, std::uint32_t sampleRate);
    // Stops the clock (returning only when no tick runs), calls the client's Stopped and forgets it.
    virtual int Stop();

    // Attaches `processor` to channels first .. first+count-1 (counted from 1). Refused (0) when
    // the group lies outside the device (error 104), a group of two or more channels starts at an
    // even channel, or any of its channels already belongs to a group.
    virtual int AssignOutput(int first, int count, ChannelProcessor* processor);
    virtual void RemoveOutput(int first);
    // Reserves input channels; the caller stores its processor in the returned group. Null when
    // refused: outside the device (104), a channel taken, channels not claimed in rising order, or
    // a group of two or more channels starting at a multiple of its size.
    virtual ChannelGroup* AssignInput(int first, int count);
    virtual void RemoveInput(int first);
    virtual int EnumerateOutputs(const ChannelCallback& callback);
    virtual int EnumerateInputs(const ChannelCallback& callback);

    virtual int ShowControlPanel() { return 0; }
    virtual BufferSizes GetBufferSizes() const = 0;
    // Every family accepts every rate here; a rate the device cannot run fails in Open instead.
    virtual int IsSampleRateSupported(std::uint32_t sampleRate) const { return 1; }
    virtual int IsEmulated() const { return 0; }
    virtual int OutputChannelCount() const = 0;
    virtual int InputChannelCount() const = 0;

    float GetDeviceTime() const { return deviceTime_.load(std::memory_order_relaxed); }
    float GetRenderTime() const { return renderTime_.load(std::memory_order_relaxed); }
    // The slowest block since the driver was made, in milliseconds (what a long run must keep
    // below the block period).
    float GetWorstRenderTime() const { return worstRenderTime_.load(std::memory_order_relaxed); }
    // Share of the block period spent rendering and delivering the last block, in percent.
    float GetCpuLoad() const;
    int GetOverrun() const { return overrun_.load(std::memory_order_relaxed) ? 1 : 0; }
    void ClearOverrun() { overrun_.store(false, std::memory_order_relaxed); }

    // DriverInfo
    std::uint32_t GetSampleRate() const override { return sampleRate_.load(std::memory_order_relaxed); }
    std::uint32_t GetBlockFrames() const override { return blockFrames_.load(std::memory_order_relaxed); }
    std::int64_t GetDevicePosition() const override { return 0; }
    int GetBufferIndex() const override { return bufferIndex_.load(std::memory_order_relaxed); }

    // Totals since construction, for measurement: blocks rendered, ticks dropped because the
    // previous one still ran, and the mean CPU load of the rendered blocks.
    std::uint64_t GetRenderedBlocks() const { return renderedBlocks_.load(std::memory_order_acquire); }
    std::uint64_t GetOverrunCount() const { return overrunCount_.load(std::memory_order_relaxed); }
    double GetMeanCpuLoad() const;

    bool IsStarted() const { return client_.load(std::memory_order_acquire) != nullptr; }
    const ChannelGroup& OutputGroup(int first) const { return outputs_[first - 1]; }
    const ChannelGroup& InputGroup(int first) const { return inputs_[first - 1]; }
    int OutputChannelsInUse() const { return outputChannelsInUse_; }

protected:
    // Family part of Open, after the buffers exist. On failure it reports, undoes its own work and
    // returns 0.
    virtual int OpenDevice() { return 1; }
    // Family part of Close; runs once per successful OpenDevice.
    virtual void CloseDevice() {}
    // Starts the family's clock, which calls ClockTick once per block period.
    virtual int StartClock() = 0;
    // Stops the clock; returns only when no ClockTick runs any more. Safe when not running.
    virtual void StopClock() = 0;

    // One clock tick: drops the tick (setting overrun) when the previous one still runs, else flips
    // the buffer index and runs the client's Tick. Audio thread.
    void ClockTick();
    // Pulls every output group, then every input group, once; measures renderTime. Audio thread.
    void RenderStep();
    // A clock that noticed it missed a period records it here.
    void MarkOverrun();
    void SetDeviceTime(float milliseconds) { deviceTime_.store(milliseconds, std::memory_order_relaxed); }
    void ReportError(int code) const;
    double* OutputBuffer(int first) { return outputs_[first - 1].buffer.get(); }
    double* InputBuffer(int first) { return inputs_[first - 1].buffer.get(); }

private:
    class SelfClient;
    static void Recount(const std::array<ChannelGroup, kMaxChannels>& groups, int& inUse);
    static bool ChannelsFree(const std::array<ChannelGroup, kMaxChannels>& groups, int first, int count);
    bool AllocateGroups(std::array<ChannelGroup, kMaxChannels>& groups);
    static void PullGroups(std::array<ChannelGroup, kMaxChannels>& groups, int inUse, std::uint32_t frames);

    ErrorSink* const errorSink_;
    std::unique_ptr<SelfClient> selfClient_;
    std::array<ChannelGroup, kMaxChannels> outputs_;
    std::array<ChannelGroup, kMaxChannels> inputs_;
    int outputChannelsInUse_ = 0;
    int inputChannelsInUse_ = 0;
    bool deviceOpen_ = false;

    std::atomic<std::uint32_t> blockFrames_{0};
    std::atomic<std::uint32_t> sampleRate_{0};
    std::atomic<int> bufferIndex_{0};
    std::atomic<DriverClient*> client_{nullptr};
    std::atomic<float> blockMilliseconds_{0.0f};
    std::atomic<float> deviceTime_{0.0f};
    std::atomic<float> renderTime_{0.0f};
    std::atomic<float> worstRenderTime_{0.0f};  // written by the audio thread only
    std::atomic<bool> overrun_{false};
    std::atomic<bool> tickRunning_{false};

    std::atomic<std::uint64_t> renderedBlocks_{0};
    std::atomic<std::uint64_t> overrunCount_{0};
    std::atomic<std::uint64_t> measuredBlocks_{0};
    std::atomic<double> loadSum_{0.0};
};

}  // namespace tavu
