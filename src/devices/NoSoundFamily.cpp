/*
 * Names one device, "No Sound", as both its name and its id, and creates a NoSoundDriver reporting
 * to the given error sink.
 */
#include <new>

#include "devices/DriverFamily.h"
#include "devices/NoSoundDriver.h"

namespace tavu {

DriverFamily NoSoundFamily() {
    DriverFamily family;
    family.type = kDeviceNoSound;
    family.onRefusal = DriverFamily::OnRefusal::kEndEnumeration;
    family.listDevices = [](const DeviceVisitor& visit) { visit(NoSoundDriver::kName, NoSoundDriver::kName); };
    family.create = [](ErrorSink* sink) -> std::unique_ptr<AudioDriver> {
        // With std::nothrow a failed allocation yields null rather than throwing, so create then
        // returns an empty pointer.
        return std::unique_ptr<AudioDriver>(new (std::nothrow) NoSoundDriver(sink));
    };
    return family;
}

}  // namespace tavu
