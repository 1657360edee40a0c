// DriverInfo: the face a running driver shows its client: the block format and where the device is.
//
// Threads: read on the thread that starts the driver (during Prepare) and on its clock thread.
#pragma once

#include <cstdint>

namespace tavu {

class DriverInfo {
public:
    virtual ~DriverInfo() = default;
    virtual std::uint32_t GetSampleRate() const = 0;
    virtual std::uint32_t GetBlockFrames() const = 0;
    // The device's play or capture position in frames; 0 for families that do not track it.
    virtual std::int64_t GetDevicePosition() const = 0;
    // Which half of the device's double buffer the current tick fills (0 or 1).
    virtual int GetBufferIndex() const = 0;
};

}  // namespace tavu
