// MmeDriver: the driver of family 1, "MME": stereo 16-bit output to an ALSA playback PCM, clocked
// by a periodic timer thread of its own (MmeTimer) at twice the block rate.
//
// Devices are the PCMs ALSA lists, numbered from 1 (MmeDeviceTable), shown as "MME <description>".
// The id may also be an ALSA PCM name itself ("plughw:CARD=PCH", or "file:FILE=<path>,FORMAT=raw"
// to capture what is played into a file); no id means ALSA's "default" PCM, where the wave mapper
// stood.
//
// Each tick looks at the room in the PCM's ring of four blocks and, for every free block (up to
// four), renders one block, converts it (DitherConverter) and writes it. An underrun is counted
// as an overrun (GetOverrun) and the PCM restarted; it is never fatal. When the device goes away
// the driver reports 121 once and writes nothing more; the Engine then falls back and retries.
//
// Threads: as AudioDriver. Process runs on the timer thread (or, after StartSelf, on whichever
// thread calls it, which must be marked as the audio thread); it takes no lock and allocates
// nothing. Stop returns only when no tick runs. Owned by the Engine's DeviceSlot (or its caller).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/AlsaPcm.h"
#include "devices/DitherConverter.h"
#include "devices/DriverFamily.h"
#include "devices/TimerClockedDriver.h"

namespace tavu {

class MmeDriver : public TimerClockedDriver {
public:
    static constexpr int kBlocks = 4;                    // the device's ring, in blocks
    static constexpr const char* kDefaultPcm = "default";  // the device without an id
    static constexpr int kNoDevice = -2;
    static constexpr int kDefaultDevice = -1;

    explicit MmeDriver(ErrorSink* errorSink);
    ~MmeDriver() override;

    void Process(DriverInfo& info, std::span<DriverClient* const> slaves) override;
    // Takes a device number (from 1), an ALSA PCM name, or null for the default PCM. Fails with 103
    // when the number names no listed device or the PCM cannot be opened now.
    int SelectDevice(const char* id, WindowHandle window) override;
    void ResetDevice() override;
    BufferSizes GetBufferSizes() const override { return {128, 8092, 2048, 64}; }
    int OutputChannelCount() const override { return 2; }
    int InputChannelCount() const override { return 0; }

    // Device number - 1, kDefaultDevice for the default PCM or a PCM named directly, kNoDevice
    // when nothing is selected.
    int GetDeviceIndex() const { return deviceIndex_; }
    const std::string& GetPcmName() const { return pcmName_; }
    // Frames of the device's ring while open (kBlocks blocks unless the device insisted otherwise).
    std::uint64_t GetRingFrames() const { return pcm_.RingFrames(); }
    // Underruns since construction (each also set the overrun flag).
    std::uint64_t GetUnderrunCount() const { return underruns_.load(std::memory_order_relaxed); }
    bool IsDeviceLost() const { return lost_.load(std::memory_order_acquire); }

protected:
    int OpenDevice() override;
    void CloseDevice() override;

private:
    void ConvertBlock(std::uint32_t frames);
    void NoteUnderrun(bool underrun);
    void LoseDevice();

    int deviceIndex_ = kNoDevice;
    std::string pcmName_;
    AlsaPcm pcm_;
    std::unique_ptr<std::int16_t[]> samples_;  // one block, interleaved stereo
    DitherConverter converter_;
    std::atomic<bool> lost_{false};
    std::atomic<std::uint64_t> underruns_{0};
};

// The family's descriptor (DriverFamilies.cpp).
DriverFamily MmeFamily();

}  // namespace tavu
