// DirectSound3dDriver: the driver of family 8, "3D Mode": up to four mono streams placed around
// the listener by OpenAL Soft, clocked by a timer thread of its own at twice the block rate.
//
// Placement (DirectSound's coordinates, +z in front; OpenAL's front is -z, so z is negated when the
// sources are placed): front left (-6, 0, 1) and front right (6, 0, 1); the back pair at
// (-6, 0, -50) and (6, 0, -50) when channels 3-4 are one stereo group, at (-6, 0, -1) and
// (6, 0, -1) when they are single channels. Every source has reference (minimum) distance 1 and
// maximum distance 2; the listener stays at the origin. Front left always exists; the others only
// when their channel is assigned.
//
// Each source streams 16-bit mono buffers of one block, two queued (more when OpenAL's mixer takes
// more than a block from a source at a time: its update size, 1024 frames unless configured, would
// otherwise drain a source between two refills and stop it); a tick refills every buffer the
// sources have played. A pair group on 1-2 feeds front left and right, on 3-4 the back
// sources; a single-channel group feeds its own source (it is never accepted and left silent).
// The sources start together (alSourcePlayv) and, after an underrun, restart together.
//
// Devices: one per ALSA sound card that plays (AlsaCardList: "DX <card name> [3D Mode]", id the
// card's ALSA id), never the default device and never one whose name says "emulated". The card's
// OpenAL device is the one whose name carries "CARD=<id>" (as OpenAL's ALSA output names the
// cards it finds); when OpenAL lists none (its output is configured elsewhere, as with its null or
// file writer, or the card is one of the ALSA configuration), OpenAL's default device plays. No id
// opens the default device.
//
// Errors: 103 device, 111 context or listener, 109 buffers, 112 sources, 113 placement, 114 the
// sources would not start together, 121 the device went away (once).
//
// Threads: as AudioDriver; Process runs on the timer thread and allocates nothing. Owned by the
// Engine's DeviceSlot (or its caller).
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "devices/DitherConverter.h"
#include "devices/DriverFamily.h"
#include "devices/TimerClockedDriver.h"

namespace tavu {

class DirectSound3dDriver : public TimerClockedDriver {
public:
    static constexpr int kSources = 4;       // front left, front right, back left, back right
    static constexpr int kQueuedBlocks = 2;     // streaming depth per source, at the least
    static constexpr int kMaxQueuedBlocks = 8;  // when OpenAL mixes in larger steps (QueueDepth)

    explicit DirectSound3dDriver(ErrorSink* errorSink);
    ~DirectSound3dDriver() override;

    void Process(DriverInfo& info, std::span<DriverClient* const> slaves) override;
    int SelectDevice(const char* id, WindowHandle window) override;
    void ResetDevice() override;
    BufferSizes GetBufferSizes() const override { return {128, 8192, 2048, 64}; }
    int OutputChannelCount() const override { return kSources; }
    int InputChannelCount() const override { return 0; }

    // The name among `openAlDevices` that belongs to the ALSA card `cardId`: the first carrying
    // "CARD=<id>" with the id whole. Empty when none does.
    static std::string FindCardDevice(const std::vector<std::string>& openAlDevices, const std::string& cardId);

    // Where source `index` was placed (OpenAL coordinates), and whether it exists; for tests.
    bool HasSource(int index) const { return sources_[static_cast<std::size_t>(index)] != 0; }
    std::array<float, 3> SourcePosition(int index) const;
    const std::string& GetOpenAlDevice() const { return openAlDevice_; }
    bool IsDeviceLost() const { return lost_.load(std::memory_order_acquire); }
    // Blocks queued per source while open.
    int GetQueuedBlocks() const { return queuedBlocks_; }

    // Blocks to queue per source when OpenAL's mixer takes `updateFrames` from each source at a
    // time: two, or as many as cover one update and a block more, so that a source never runs dry
    // between two refills. At most kMaxQueuedBlocks.
    static int QueueDepth(std::uint32_t blockFrames, std::uint32_t updateFrames);

protected:
    int OpenDevice() override;
    void CloseDevice() override;

private:
    int Fail(int code);
    bool RenderInto(const std::array<ALuint, kSources>& buffers);
    void ConvertSource(int source, std::uint32_t frames);

    std::string openAlDevice_;  // empty: OpenAL's default device
    bool selected_ = false;
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    std::array<ALuint, kSources> sources_{};
    std::array<std::array<ALuint, kMaxQueuedBlocks>, kSources> buffers_{};
    int queuedBlocks_ = kQueuedBlocks;
    std::unique_ptr<std::int16_t[]> samples_;  // one block, mono
    DitherConverter converter_;
    std::atomic<bool> lost_{false};
};

// The family's descriptor (DriverFamilies.cpp).
DriverFamily DirectSound3dFamily();

}  // namespace tavu
