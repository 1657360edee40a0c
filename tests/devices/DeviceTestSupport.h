// Fixtures shared by the device tests: an error sink that records codes, a stage that records how
// it is pulled, and a driver without a clock whose ticks the test runs by hand.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "core/ChannelProcessor.h"
#include "core/RealtimeGuard.h"
#include "devices/AudioDriver.h"

namespace tavu::test {

class RecordingSink : public ErrorSink {
public:
    void ReportError(int code) override {
        std::lock_guard lock(mutex_);
        codes_.push_back(code);
    }
    std::vector<int> Codes() {
        std::lock_guard lock(mutex_);
        return codes_;
    }

private:
    std::mutex mutex_;
    std::vector<int> codes_;
};

// Records its configuration and every pull; writes its tag into a shared order log so a test can
// see in which order the driver pulled its stages. Allocates nothing when pulled.
class RecordingStage : public ChannelProcessor {
public:
    explicit RecordingStage(int tag = 0, std::array<std::atomic<int>, 64>* order = nullptr,
                            std::atomic<int>* orderCount = nullptr)
        : tag_(tag), order_(order), orderCount_(orderCount) {}

    void Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) override {
        configuredFrames = frames;
        configuredChannels = channels;
        configuredRate = sampleRate;
    }
    int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
        if (IsAudioThread()) pulledOnAudioThread.store(true);
        for (std::uint64_t i = 0; i < std::uint64_t{frames} * channels; ++i) buffer[i] = 0.25;
        if (order_ && orderCount_) {
            const int slot = orderCount_->fetch_add(1);
            if (slot < 64) (*order_)[slot].store(tag_);
        }
        reads.fetch_add(1);
        return 0;
    }

    std::atomic<int> reads{0};
    std::atomic<bool> pulledOnAudioThread{false};
    std::uint32_t configuredFrames = 0, configuredChannels = 0, configuredRate = 0;

private:
    int tag_;
    std::array<std::atomic<int>, 64>* order_;
    std::atomic<int>* orderCount_;
};

// A driver whose clock is the test: Tick() runs one clock tick on the calling thread, marked as
// the audio thread. Its device part counts opens and closes and can be told to fail.
class ManualDriver : public AudioDriver {
public:
    ManualDriver(ErrorSink* sink, int outputs, int inputs = 0) : AudioDriver(sink), outputs_(outputs), inputs_(inputs) {}
    ~ManualDriver() override { Stop(); }

    void Process(DriverInfo&, std::span<DriverClient* const>) override { RenderStep(); }
    int SelectDevice(const char*, WindowHandle) override { return 1; }
    void ResetDevice() override {}
    BufferSizes GetBufferSizes() const override { return {64, 4096, 2048, 128}; }
    int OutputChannelCount() const override { return outputs_; }
    int InputChannelCount() const override { return inputs_; }

    void Tick() {
        ScopedAudioThread audioThread;
        ClockTick();
    }

    bool failOpen = false;
    int deviceOpens = 0;
    int deviceCloses = 0;

protected:
    int OpenDevice() override {
        if (failOpen) return 0;
        ++deviceOpens;
        return 1;
    }
    void CloseDevice() override { ++deviceCloses; }
    int StartClock() override { return 1; }
    void StopClock() override {}

private:
    int outputs_;
    int inputs_;
};

}  // namespace tavu::test
