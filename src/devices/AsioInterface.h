// The interface an installed ASIO-style driver offers its host (AsioDriver, family 16): the calls,
// their result codes, the sample types, the buffer and channel descriptions and the callbacks the
// driver makes. The host logic is written against this interface only; JackAsioDriver is the one
// implementation this program installs, and tests install drivers of their own.
//
// Threads: every call comes from the host's controlling thread, except that the driver calls the
// callbacks from its own real-time thread (bufferSwitch) or from any thread (message).
// Ownership: the host owns the one loaded driver (AsioHost).
#pragma once

#include <cstdint>
#include <string>

namespace tavu {

// Results of the driver's calls. kAsioOk and kAsioSuccess succeed; kAsioNotPresent ..
// kAsioNoMemory are errors the host reports as 1000 .. 1006; any other value fails silently.
using AsioError = long;
inline constexpr AsioError kAsioOk = 0;
inline constexpr AsioError kAsioSuccess = 0x3f4847a0;
inline constexpr AsioError kAsioNotPresent = -1000;
inline constexpr AsioError kAsioHardwareMalfunction = -999;
inline constexpr AsioError kAsioInvalidParameter = -998;
inline constexpr AsioError kAsioInvalidMode = -997;
inline constexpr AsioError kAsioSamplePositionStuck = -996;
inline constexpr AsioError kAsioNoClock = -995;
inline constexpr AsioError kAsioNoMemory = -994;

// Sample types a channel may carry (the numbers are the interface's, stable).
enum AsioSampleType : long {
    kAsioInt16Msb = 0,
    kAsioInt16Lsb = 16,
    kAsioInt32Lsb = 18,
    kAsioFloat32Lsb = 19,
};

// Message selectors the driver sends through AsioCallbacks::message.
enum AsioMessage : long {
    kAsioSelectorSupported = 1,
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,  // the driver can no longer run as set up (its device went away)
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
    kAsioMmcCommand = 9,
    kAsioOverload = 14,  // a buffer switch came too late: the block it filled was not heard in full
};

// One channel in use: filled in by the host (isInput, channel), completed by createBuffers (the
// two halves of the channel's double buffer, each bufferSize samples of the channel's type).
struct AsioBufferInfo {
    bool isInput = false;
    long channel = 0;  // from 0
    void* buffers[2] = {nullptr, nullptr};
};

struct AsioChannelInfo {
    long channel = 0;
    bool isInput = false;
    bool isActive = false;
    long group = 0;
    AsioSampleType type = kAsioFloat32Lsb;
    std::string name;
};

// What the driver calls. `context` is handed back unchanged on every call.
struct AsioCallbacks {
    void* context = nullptr;
    // Half `index` of every buffer is the host's to fill (outputs) or read (inputs) now.
    // directProcess: the call may run the whole block at once (it is the driver's real-time thread).
    void (*bufferSwitch)(void* context, long index, bool directProcess) = nullptr;
    void (*sampleRateDidChange)(void* context, double rate) = nullptr;
    long (*message)(void* context, long selector, long value) = nullptr;
};

class AsioDriverInterface {
public:
    virtual ~AsioDriverInterface() = default;

    // Readies the driver for the window / system reference given; false on failure, with the
    // reason in GetErrorMessage.
    virtual bool Init(void* systemReference) = 0;
    virtual std::string GetDriverName() const = 0;
    virtual long GetDriverVersion() const = 0;
    virtual std::string GetErrorMessage() const = 0;
    virtual AsioError Start() = 0;
    virtual AsioError Stop() = 0;
    virtual AsioError GetChannels(long& inputs, long& outputs) = 0;
    // Sizes in frames; granularity -1 means powers of two between minimum and maximum.
    virtual AsioError GetBufferSize(long& minimum, long& maximum, long& preferred, long& granularity) = 0;
    virtual AsioError SetSampleRate(double rate) = 0;
    virtual AsioError GetSamplePosition(std::int64_t& samplePosition, std::int64_t& systemTimeNs) = 0;
    virtual AsioError GetChannelInfo(AsioChannelInfo& info) = 0;
    virtual AsioError CreateBuffers(AsioBufferInfo* infos, long count, long bufferSize,
                                    const AsioCallbacks& callbacks) = 0;
    virtual AsioError DisposeBuffers() = 0;
    virtual AsioError ControlPanel() = 0;
    // Tells the driver the output half is complete; kAsioNotPresent when the driver does not use it.
    virtual AsioError OutputReady() = 0;
};

}  // namespace tavu
