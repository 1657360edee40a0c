// The numbers every driver reports to its ErrorSink. They travel unchanged to the Engine, which
// broadcasts them as event 1 (except kErrorDeviceLost, which starts device recovery instead).
#pragma once

namespace tavu {

inline constexpr int kErrorAllocation = 101;       // a buffer or the driver object could not be made
inline constexpr int kErrorNoDriver = 102;         // an operation was asked of an empty device slot
inline constexpr int kErrorDeviceOpen = 103;       // device cannot be opened, bad id or unknown family
inline constexpr int kErrorChannelRange = 104;     // a channel group lies outside the device's channels
inline constexpr int kErrorCapabilities = 105;     // the device capabilities could not be read
inline constexpr int kErrorCooperativeLevel = 106;
inline constexpr int kErrorBufferPrepare = 109;    // a device buffer could not be prepared
inline constexpr int kErrorFormat = 110;           // the device does not support the output format
inline constexpr int kErrorSpatialSetup = 111;      // the 3D output or its listener could not be set up
inline constexpr int kErrorSpatialBuffer = 112;     // a 3D source could not be made
inline constexpr int kErrorSpatialPosition = 113;   // a 3D source could not be placed
inline constexpr int kErrorSpatialListener = 114;   // the 3D sources could not be started together
inline constexpr int kErrorTimerCaps = 115;        // the clock's period could not be obtained
inline constexpr int kErrorTimerEvent = 116;       // the clock could not be created
inline constexpr int kErrorBufferLock = 117;
inline constexpr int kErrorPosition = 118;
inline constexpr int kErrorSampleRate = 120;       // none of the configured rate, 44100 and 48000 works
inline constexpr int kErrorDeviceLost = 121;       // the device cursor could not be read: device gone

}  // namespace tavu
