/*
 * Lists devices family by family through a registry, and builds a driver from a DeviceSpec. No
 * Sound is listed first whatever the mask, then each masked family in kFamilyOrder that has a
 * listing. ListFamily turns each callback refusal into that family's own rule. OpenDriver parses
 * the spec, finds the family, creates the driver and selects its device, returning null at any
 * failed step.
 */
#include "devices/DeviceEnumerator.h"

#include <array>

#include "devices/DeviceErrors.h"
#include "devices/DeviceSpec.h"

namespace tavu {

namespace {

// The listing order after No Sound. Kept apart from the families so that a family's arrival never
// changes where it, or anyone else, appears.
constexpr std::array<DeviceType, 6> kFamilyOrder = {kDeviceAsio,
                                                    kDeviceDirectSoundNormal,
                                                    kDeviceDirectSound3D,
                                                    kDeviceDirectSoundMultiChannel,
                                                    kDeviceDirectSoundRecord,
                                                    kDeviceMme};

// Lists one family; false when a refusal ends the whole enumeration.
bool ListFamily(const DriverFamily& family, const DeviceCallback& callback) {
    // Set from inside the visitor. There, true continues the family's listing and false ends it;
    // endAll tells the caller whether other families may follow.
    bool endAll = false;
    family.listDevices([&](const std::string& id, const std::string& displayName) {
        if (callback(MakeDeviceSpec(family.type, id), displayName) != 0) return true;
        // A callback result of 0 is a refusal; how much it ends depends on the family's onRefusal.
        switch (family.onRefusal) {
            case DriverFamily::OnRefusal::kEndEnumeration:
                endAll = true;
                return false;
            case DriverFamily::OnRefusal::kEndFamily:
                return false;
            case DriverFamily::OnRefusal::kIgnore:
                return true;
        }
        return false;
    });
    return !endAll;
}

}  // namespace

// The same listing, run over the built-in registry.
int EnumerateDevices(const DeviceCallback& callback, int typeMask) {
    return EnumerateDevices(DriverFamilyRegistry::BuiltIn(), callback, typeMask);
}

int EnumerateDevices(const DriverFamilyRegistry& families, const DeviceCallback& callback, int typeMask) {
    if (typeMask == 0) typeMask = kAllDeviceTypes;
    if (const DriverFamily* noSound = families.Find(kDeviceNoSound)) {
        if (!ListFamily(*noSound, callback)) return 0;
    }
    for (DeviceType type : kFamilyOrder) {
        // For example, a mask of 17 (1 | 16) lists only ASIO and then MME after No Sound.
        if ((typeMask & type) == 0) continue;
        const DriverFamily* family = families.Find(type);
        if (family == nullptr || !family->listDevices) continue;
        if (!ListFamily(*family, callback)) return 0;
    }
    return 1;
}

std::unique_ptr<AudioDriver> OpenDriver(const DriverFamilyRegistry& families, const std::string& spec,
                                        WindowHandle window, ErrorSink* sink) {
    const DeviceSpecParts parts = ParseDeviceSpec(spec);
    const DriverFamily* family = families.Find(parts.type);
    if (family == nullptr || !family->create) {
        if (sink) sink->ReportError(kErrorDeviceOpen);
        return nullptr;
    }
    std::unique_ptr<AudioDriver> driver = family->create(sink);
    if (!driver) {
        if (sink) sink->ReportError(kErrorAllocation);
        return nullptr;
    }
    // SelectDevice reports its own error, and returning null here destroys the driver. An empty id
    // passes null, which asks for the family's default device.
    if (driver->SelectDevice(parts.id.empty() ? nullptr : parts.id.c_str(), window) == 0) return nullptr;
    return driver;
}

}  // namespace tavu
