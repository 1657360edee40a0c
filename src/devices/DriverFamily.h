// DriverFamily: what the device layer needs to know about one family of drivers, so that the
// enumerator and the device slot work over every family without knowing any of them.
//
// A family lists its devices and builds its driver. Adding a family means writing its driver and
// one descriptor, and naming the descriptor in DriverFamilies.cpp; the enumeration order, the mask
// and the stop rules live in DeviceEnumerator.cpp and do not change.
//
// Threads: descriptors are constant data; listing and building run on the controlling thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/AudioDriver.h"
#include "devices/DeviceType.h"
#include "devices/ErrorSink.h"

namespace tavu {

// Receives (device id, display name); returns false to end the listing of the family.
using DeviceVisitor = std::function<bool(const std::string& id, const std::string& displayName)>;

struct DriverFamily {
    // What a callback's refusal (result 0) does to the enumeration.
    enum class OnRefusal {
        kEndEnumeration,  // ends this family and the whole enumeration, which returns 0
        kEndFamily,       // ends this family; the next family is listed
        kIgnore,          // the listing goes on
    };

    DeviceType type = kDeviceNoSound;
    OnRefusal onRefusal = OnRefusal::kEndFamily;
    std::function<void(const DeviceVisitor&)> listDevices;
    // Builds a driver reporting to `sink`; null when it cannot be made.
    std::function<std::unique_ptr<AudioDriver>(ErrorSink* sink)> create;
};

// The families a program can use. At most one family per type; registering a type again replaces
// the earlier descriptor.
class DriverFamilyRegistry {
public:
    // The families built into this program (DriverFamilies.cpp).
    static const DriverFamilyRegistry& BuiltIn();

    void Register(DriverFamily family);
    const DriverFamily* Find(long long type) const;

private:
    std::vector<DriverFamily> families_;
};

// Descriptors of the built-in families, one function per family's own file.
DriverFamily NoSoundFamily();

}  // namespace tavu
