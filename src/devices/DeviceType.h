// The driver family codes. They are part of every DeviceSpec text, so their values never change.
#pragma once

namespace tavu {

enum DeviceType : int {
    kDeviceNoSound = 0,
    kDeviceMme = 1,
    kDeviceDirectSoundNormal = 2,
    kDeviceDirectSoundMultiChannel = 4,
    kDeviceDirectSound3D = 8,
    kDeviceAsio = 16,
    kDeviceDirectSoundRecord = 32,
};

inline constexpr int kAllDeviceTypes = 63;

// True for the family codes above; any other number names no family.
constexpr bool IsKnownDeviceType(long long type) {
    return type == kDeviceNoSound || type == kDeviceMme || type == kDeviceDirectSoundNormal ||
           type == kDeviceDirectSoundMultiChannel || type == kDeviceDirectSound3D || type == kDeviceAsio ||
           type == kDeviceDirectSoundRecord;
}

}  // namespace tavu
