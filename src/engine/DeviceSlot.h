// DeviceSlot: holds the Engine's one active AudioDriver, and forwards the Engine's requests to it.
// Asked of an empty slot, every operation reports error 102 and returns 0.
//
// Threads: the Engine's thread only. Owned by the Engine; owns the driver.
#pragma once

#include <memory>
#include <string>

#include "devices/AudioDriver.h"
#include "devices/DriverFamily.h"
#include "devices/ErrorSink.h"
#include "engine/DriverList.h"

namespace tavu {

class DeviceSlot {
public:
    DeviceSlot(DriverList& driverList, ErrorSink& errorSink, const DriverFamilyRegistry& families);
    ~DeviceSlot();
    DeviceSlot(const DeviceSlot&) = delete;
    DeviceSlot& operator=(const DeviceSlot&) = delete;

    // Builds the driver its DeviceSpec text names (an empty or unparsable text names No Sound), selects its
    // device and lists it in the driver list; 0 when any step fails (the failure is reported).
    // A driver already held is destroyed first.
    int Create(const std::string& spec, WindowHandle window);
    // Resets, unlists and deletes the driver (stopping it first if it still runs).
    void Destroy();

    bool HasDriver() const { return driver_ != nullptr; }
    AudioDriver* GetDriver() const { return driver_.get(); }

    int Start(std::uint32_t blockFrames, std::uint32_t sampleRate);
    int Stop();
    int AssignOutput(int first, int count, ChannelProcessor* processor);
    int RemoveOutput(int first);
    // Calls back for every output group the device offers; 0 without a driver.
    int EnumerateOutputs(const ChannelCallback& callback);
    // The driver's frame limits; 0 without a driver.
    int GetBufferSizes(BufferSizes& sizes);
    int IsSampleRateSupported(std::uint32_t sampleRate);
    int ShowControlPanel();
    // The block size the running driver uses; 0 without a driver.
    std::uint32_t GetBlockFrames();

private:
    AudioDriver* Require();

    DriverList& driverList_;
    ErrorSink& errorSink_;
    const DriverFamilyRegistry& families_;
    std::unique_ptr<AudioDriver> driver_;
};

}  // namespace tavu
