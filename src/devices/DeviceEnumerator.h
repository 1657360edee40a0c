// EnumerateDevices: every device the program can open, as (DeviceSpec, display name) pairs.
//
// No Sound comes first, always; then the families named in the type mask (0 means all), in the
// fixed order ASIO (16), DirectSound Normal (2), 3D Mode (8), MultiChannel (4), Record (32), MME (1).
// Families that are not built in are passed over. A callback result of 0 ends the current family;
// for No Sound and ASIO it ends the whole enumeration, which then returns 0; the MME listing goes
// on regardless.
//
// Threads: the controlling thread (device listing may take a while).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "devices/DriverFamily.h"

namespace tavu {

using DeviceCallback = std::function<int(const std::string& spec, const std::string& displayName)>;

int EnumerateDevices(const DeviceCallback& callback, int typeMask);
int EnumerateDevices(const DriverFamilyRegistry& families, const DeviceCallback& callback, int typeMask);

// Builds the driver named by `spec` and selects its device. Reports 103 for a family that is not
// built in (or no family at all), 101 when the driver cannot be made; a driver whose SelectDevice
// fails is destroyed again. Null on any failure. An empty spec, or one without a family, names No
// Sound.
std::unique_ptr<AudioDriver> OpenDriver(const DriverFamilyRegistry& families, const std::string& spec,
                                        WindowHandle window, ErrorSink* sink);

}  // namespace tavu
