// DirectSoundDriver: the playback drivers of families 2 (Normal: one stereo ring) and 4
// (MultiChannel: one ring of 2, 4 or 6 channels) on an ALSA sound card (AlsaCardList): the card's
// ALSA id is the device id, no id is the default device.
//
// The device's ring is two blocks long and stands where the looped device buffer stood: it is
// filled with silence at Open, and each tick writes what the device has played since (the ring's
// free room), rendering a new block whenever the previous one is all written. A MultiChannel ring
// has as many channels as the highest assigned pair needs: channels 1-2 front, 3-4 rear, 5-6
// centre and LFE.
//
// Clock: a driver that is started runs its own timer at twice the block rate and ticks its client.
// A driver that is only opened (a slave) is ticked from its master's Process: the master calls
// every client in its slave list once per block it renders, and the slave writes its own ring.
// Since the two devices' clocks differ a little, the slave compares its play position with the
// master's twice a second and plays its blocks slightly faster or slower (SlaveResampler) to stay
// in step.
//
// Threads: as AudioDriver. Process runs on the clock thread (the own timer's or the master's),
// takes no lock and allocates nothing. Owned by the Engine's DeviceSlot (or its caller).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/DitherConverter.h"
#include "devices/DriverFamily.h"
#include "devices/TimerClockedDriver.h"
#include "devices/PlaybackRing.h"
#include "devices/SlaveResampler.h"

namespace tavu {

class DirectSoundDriver : public TimerClockedDriver {
public:
    enum class Mode { kNormal, kMultiChannel };

    static constexpr std::uint32_t kRingBlocks = 2;

    // `makeRing` builds the device ring at each Open (the ALSA ring unless a test simulates one).
    DirectSoundDriver(ErrorSink* errorSink, Mode mode, PlaybackRingFactory makeRing = nullptr);
    ~DirectSoundDriver() override;

    void Process(DriverInfo& info, std::span<DriverClient* const> slaves) override;
    // Takes a card id, or null (or empty) for the default device. Fails with 103 when the card's
    // PCM cannot be opened now.
    int SelectDevice(const char* id, WindowHandle window) override;
    void ResetDevice() override;
    int Start(std::uint32_t blockFrames, std::uint32_t sampleRate, DriverClient* client) override;
    int Stop() override;
    BufferSizes GetBufferSizes() const override { return {128, 8192, 2048, 64}; }
    int OutputChannelCount() const override { return mode_ == Mode::kNormal ? 2 : 6; }
    int InputChannelCount() const override { return 0; }
    // Normal: the play position within the two-block ring; MultiChannel reports 0.
    std::int64_t GetDevicePosition() const override;

    Mode GetMode() const { return mode_; }
    const std::string& GetCardId() const { return cardId_; }
    bool IsSelected() const { return selected_; }
    // Channels of the ring while open.
    std::uint32_t GetDeviceChannels() const { return deviceChannels_; }
    std::uint64_t GetUnderrunCount() const { return underruns_.load(std::memory_order_relaxed); }
    bool IsDeviceLost() const { return lost_.load(std::memory_order_acquire); }
    // Slave state: the playback frequency in force (the sample rate while in step) and the offset
    // in frames from the master found at the last drift check.
    double GetPlaybackFrequency() const { return frequency_.load(std::memory_order_relaxed); }
    std::int64_t GetLastDriftOffset() const { return driftOffset_.load(std::memory_order_relaxed); }

    // The MultiChannel ring's channel count for the driver's output groups: enough pairs to hold
    // the highest channel used, at least one pair.
    static std::uint32_t MultiChannelCount(const AudioDriver& driver);
    // The offset of a slave playing at `slave` from its master playing at `master` (both positions
    // within a ring of two blocks): positive when the master is ahead.
    static std::int64_t DriftOffset(std::int64_t master, std::int64_t slave, std::uint32_t blockFrames);

protected:
    int OpenDevice() override;
    void CloseDevice() override;

private:
    void ProcessOwnBlocks(long writable, DriverInfo& info, std::span<DriverClient* const> slaves);
    void ProcessResampled(long writable);
    void CheckDrift(DriverInfo& master);
    // Runs the render step and interleaves every output group into the ring's channels.
    void RenderInto(double* interleaved);
    bool WriteToRing(const std::int16_t* samples, std::uint32_t frames);
    void NoteUnderrun(bool underrun);
    void LoseDevice();

    const Mode mode_;
    const PlaybackRingFactory makeRing_;
    std::string cardId_;
    bool selected_ = false;
    std::unique_ptr<PlaybackRing> ring_;
    std::uint32_t deviceChannels_ = 0;
    DitherConverter converter_;
    bool ownClock_ = false;     // set by Start, before Open runs; a slave never has it

    // One rendered block, interleaved in the ring's channels, as doubles and as 16-bit samples.
    std::unique_ptr<double[]> block_;
    std::unique_ptr<std::int16_t[]> block16_;
    std::uint32_t blockPos_ = 0;  // frames of the current block already written

    // The slave's resampling path: the rendered block as floats, what the converter made of it.
    SlaveResampler resampler_;
    std::unique_ptr<float[]> input_;
    std::uint32_t inputUsed_ = 0;
    std::unique_ptr<float[]> converted_;
    std::unique_ptr<double[]> convertedDouble_;
    std::unique_ptr<std::int16_t[]> converted16_;
    std::uint32_t convertedCapacity_ = 0;
    std::uint32_t convertedCount_ = 0;
    std::uint32_t convertedPos_ = 0;
    double sourceEmitted_ = 0.0;        // rendered frames the converter's output stands for, since Open
    std::uint64_t deviceWritten_ = 0;   // frames written to the ring, since Open
    std::uint64_t framesSinceCheck_ = 0;

    std::atomic<std::int64_t> devicePosition_{0};
    std::atomic<double> frequency_{0.0};
    std::atomic<std::int64_t> driftOffset_{0};
    std::atomic<bool> lost_{false};
    std::atomic<std::uint64_t> underruns_{0};
};

// The families' descriptors (DriverFamilies.cpp).
DriverFamily DirectSoundNormalFamily();
DriverFamily DirectSoundMultiChannelFamily();

}  // namespace tavu
