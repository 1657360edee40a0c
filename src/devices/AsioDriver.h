// AsioDriver: the driver of family 16, "ASIO": hosts one ASIO-style driver (AsioInterface.h),
// loaded by name through the process-wide AsioHost. The loaded driver's buffer switch is the
// clock: with directProcess the client's Tick runs inside it, otherwise on a worker thread it wakes.
//
// The device id is the driver's name; the program's drivers are the running JACK servers, named
// "JACK <server>" and shown as "ASIO JACK <server>". The driver decides the block size (its
// preferred size) and the rate: a rate it refuses fails Open with the driver's error (1002 for
// JACK), never a silent change of speed.
//
// Conversion per channel by the driver's sample type: 16-bit through the DitherConverter, 32-bit
// integers clamped and scaled, 32-bit floats clamped (no dither); inputs of 16-bit and float types
// are read back as doubles. A driver that asks to be reset (its device or server went away)
// reports 121 once, which starts the Engine's device recovery.
//
// Threads: as AudioDriver. The buffer switch runs on the loaded driver's real-time thread, marked
// as the audio thread; it takes no lock and allocates nothing. Owned by the Engine's DeviceSlot.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/WorkerThread.h"
#include "devices/AsioHost.h"
#include "devices/AudioDriver.h"
#include "devices/DitherConverter.h"
#include "devices/DriverFamily.h"

namespace tavu {

class AsioDriver : public AudioDriver {
public:
    AsioDriver(ErrorSink* errorSink, AsioDriverCatalog catalog);
    ~AsioDriver() override;

    void Process(DriverInfo& info, std::span<DriverClient* const> slaves) override;
    // Loads the driver named `id` (103 when there is none or it cannot be made) and inits it
    // (1000 when that fails; the driver is released again).
    int SelectDevice(const char* id, WindowHandle window) override;
    void ResetDevice() override;
    int ShowControlPanel() override;
    BufferSizes GetBufferSizes() const override;
    int OutputChannelCount() const override;
    int InputChannelCount() const override;
    int GetBufferIndex() const override { return switchIndex_.load(std::memory_order_relaxed); }

    // Channels of the driver's double buffers in use while open (rounded up to pairs).
    long OutputsInUse() const { return outputsInUse_; }
    long InputsInUse() const { return inputsInUse_; }
    bool UsesOutputReady() const { return outputReady_; }
    bool IsDeviceLost() const { return lost_.load(std::memory_order_acquire); }

    // Callbacks of the loaded driver; public so that the driver's C-style callbacks reach them.
    void OnBufferSwitch(long index, bool directProcess);
    long OnMessage(long selector, long value);

protected:
    int OpenDevice() override;
    void CloseDevice() override;
    int StartClock() override;
    void StopClock() override;

private:
    AsioDriverInterface* Driver() const { return AsioHost::Instance().DriverOf(this); }
    bool Check(AsioError result) const;
    // The highest channel any group of `groups` uses, rounded up to a pair and capped at the
    // driver's count rounded up likewise.
    static long ChannelsInUse(int highest, long driverCount);
    void WriteOutputs(int index);
    void ReadInputs(int index);
    void RunWorkerTick();

    AsioDriverCatalog catalog_;
    std::vector<AsioBufferInfo> buffers_;        // outputs first, then inputs
    std::vector<AsioChannelInfo> channels_;      // the same order
    long outputsInUse_ = 0;
    long inputsInUse_ = 0;
    bool outputReady_ = false;
    bool buffersCreated_ = false;
    DitherConverter converter_;
    WorkerThread worker_;
    std::atomic<bool> running_{false};   // ticks reach the client only between StartClock and StopClock
    std::atomic<int> switchIndex_{0};
    std::atomic<bool> lost_{false};
};

// The family's descriptor (DriverFamilies.cpp): the running JACK servers as drivers.
DriverFamily AsioFamily();
// The same family over another catalog (tests install drivers of their own).
DriverFamily AsioFamily(AsioDriverCatalog catalog);

}  // namespace tavu
