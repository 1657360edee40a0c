/*
 * Holds at most one audio driver and passes the Engine's device requests on to it. Create replaces
 * any driver already held, opens a new one from a spec text and lists it in the shared DriverList.
 * Destroy stops the driver, resets it and unlists it before deleting it, so the list never points
 * at a freed driver. Every forwarding call goes through Require, which reports kErrorNoDriver on
 * an empty slot and then makes the call return 0.
 */
#include "engine/DeviceSlot.h"

#include "devices/DeviceEnumerator.h"
#include "devices/DeviceErrors.h"

namespace tavu {

DeviceSlot::DeviceSlot(DriverList& driverList, ErrorSink& errorSink, const DriverFamilyRegistry& families)
    : driverList_(driverList), errorSink_(errorSink), families_(families) {}

DeviceSlot::~DeviceSlot() {
    // The check keeps destruction of an empty slot silent, since Destroy on an empty slot would
    // report a missing driver through Require.
    if (driver_) Destroy();
}

int DeviceSlot::Create(const std::string& spec, WindowHandle window) {
    if (driver_) Destroy();
    // OpenDriver reports its own failures to the sink. On a null result the slot stays empty,
    // nothing is listed and 0 is returned.
    driver_ = OpenDriver(families_, spec, window, &errorSink_);
    if (!driver_) return 0;
    driverList_.Add(driver_.get());
    return 1;
}

void DeviceSlot::Destroy() {
    AudioDriver* driver = Require();
    if (driver == nullptr) return;
    if (driver->IsStarted()) driver->Stop();
    driver->ResetDevice();
    // The driver is unlisted before the unique_ptr frees it, so DriverList never keeps a pointer
    // to the deleted object.
    driverList_.Remove(driver);
    driver_.reset();
}

AudioDriver* DeviceSlot::Require() {
    // Each forwarding method relies on this one report, so an empty slot yields one error per
    // call.
    if (!driver_) errorSink_.ReportError(kErrorNoDriver);
    return driver_.get();
}

int DeviceSlot::Start(std::uint32_t blockFrames, std::uint32_t sampleRate) {
    AudioDriver* driver = Require();
    return driver ? driver->Start(blockFrames, sampleRate, &driverList_) : 0;
}

int DeviceSlot::Stop() {
    AudioDriver* driver = Require();
    return driver ? driver->Stop() : 0;
}

int DeviceSlot::AssignOutput(int first, int count, ChannelProcessor* processor) {
    AudioDriver* driver = Require();
    return driver ? driver->AssignOutput(first, count, processor) : 0;
}

int DeviceSlot::RemoveOutput(int first) {
    AudioDriver* driver = Require();
    if (!driver) return 0;
    driver->RemoveOutput(first);
    return 1;
}

int DeviceSlot::EnumerateOutputs(const ChannelCallback& callback) {
    AudioDriver* driver = Require();
    return driver ? driver->EnumerateOutputs(callback) : 0;
}

int DeviceSlot::GetBufferSizes(BufferSizes& sizes) {
    AudioDriver* driver = Require();
    if (!driver) return 0;
    sizes = driver->GetBufferSizes();
    return 1;
}

int DeviceSlot::IsSampleRateSupported(std::uint32_t sampleRate) {
    AudioDriver* driver = Require();
    return driver ? driver->IsSampleRateSupported(sampleRate) : 0;
}

int DeviceSlot::ShowControlPanel() {
    AudioDriver* driver = Require();
    return driver ? driver->ShowControlPanel() : 0;
}

std::uint32_t DeviceSlot::GetBlockFrames() {
    AudioDriver* driver = Require();
    return driver ? driver->GetBlockFrames() : 0;
}

}  // namespace tavu
