// DirectSoundCaptureDriver: the driver of family 32, "Record": two input channels of 16-bit audio
// captured from an ALSA sound card (AlsaCardList: the card's ALSA id, or no id for the default
// device). It has no clock of its own: a master's tick calls its Process (a client that the master
// ticks), which takes what the card has captured, at most one block, into the input groups.
//
// Captured samples are scaled to doubles (/ 32768): a pair on channels 1-2 gets both channels
// interleaved, single groups on 1 and 2 the left and the right. Each group's buffer fills up to a
// block; a full block is handed to the group's processor (ReadDouble finds the captured samples in
// its buffer) and the group starts its next block.
//
// The capture ring is two chunks long; a chunk is 8 blocks for blocks of up to 256 frames, 4 up to
// 512, 2 up to 2047 and 1 from 2048 frames, so that the ring holds at least about 40 ms however
// small the block.
//
// Threads: as AudioDriver; Process on the master's clock thread, without lock or allocation.
// Owned by whoever built it (the tool's record command).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/AlsaPcm.h"
#include "devices/AudioDriver.h"
#include "devices/DriverFamily.h"

namespace tavu {

class DirectSoundCaptureDriver : public AudioDriver {
public:
    explicit DirectSoundCaptureDriver(ErrorSink* errorSink);
    ~DirectSoundCaptureDriver() override;

    void Process(DriverInfo& info, std::span<DriverClient* const> slaves) override;
    // Takes a card id, or null (or empty) for the default device; fails with 103 when the card
    // cannot capture now.
    int SelectDevice(const char* id, WindowHandle window) override;
    void ResetDevice() override;
    // The caller's sizes are left as they are: all 0.
    BufferSizes GetBufferSizes() const override { return {}; }
    int OutputChannelCount() const override { return 0; }
    int InputChannelCount() const override { return 2; }
    // The capture position within a ring of two blocks.
    std::int64_t GetDevicePosition() const override { return position_.load(std::memory_order_relaxed); }

    // Blocks per chunk of the capture ring for a block of `blockFrames`.
    static std::uint32_t ChunkBlocks(std::uint32_t blockFrames);
    bool IsCapturing() const { return pcm_.IsOpen(); }
    std::uint64_t GetCapturedFrames() const { return captured_.load(std::memory_order_relaxed); }
    bool IsDeviceLost() const { return lost_.load(std::memory_order_acquire); }

protected:
    int OpenDevice() override;
    void CloseDevice() override;
    // No clock: the master ticks it.
    int StartClock() override { return 1; }
    void StopClock() override {}

private:
    void Deliver(const std::int16_t* samples, std::uint32_t frames);
    void LoseDevice();

    std::string cardId_;
    bool selected_ = false;
    AlsaPcm pcm_;
    std::unique_ptr<std::int16_t[]> samples_;  // one block of captured stereo frames
    std::uint32_t blockPos_ = 0;               // frames of the current block already filled
    std::atomic<std::int64_t> position_{0};
    std::atomic<std::uint64_t> captured_{0};
    std::atomic<bool> lost_{false};
};

DriverFamily DirectSoundRecordFamily();

}  // namespace tavu
