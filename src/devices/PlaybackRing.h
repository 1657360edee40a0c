// PlaybackRing: the device side of a DirectSound-style playback driver: a ring of interleaved
// 16-bit frames that the device plays from, with the room it has and a running count of what it
// has played (its hardware pointer). It stands where a looped device buffer and its cursors stood.
//
// The driver holds its ring through this interface so that a device with a clock of its own speed
// (which this machine may not have) can be simulated; AlsaPlaybackRing is the one real device.
//
// Threads: Open and Close on the controlling thread while no clock runs; the rest on the clock
// thread, where they neither allocate nor sleep. Owned by its driver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/AlsaPcm.h"

namespace tavu {

class PlaybackRing {
public:
    // Returned by Space, Write and PlayedFrames when the device is gone.
    static constexpr long kLost = -1;

    virtual ~PlaybackRing() = default;
    // Whether the device `pcm` exists and can be had now (opened and closed again).
    virtual bool CanOpen(const std::string& pcm) = 0;
    // Opens the device `pcm` with a ring of `ringFrames` frames: 0, or the error number to report.
    virtual int Open(const std::string& pcm, std::uint32_t sampleRate, std::uint32_t channels,
                     std::uint32_t ringFrames) = 0;
    virtual void Close(bool drain) = 0;
    // Frames that may be written now; `underrun` is set when the ring had run dry.
    virtual long Space(bool& underrun) = 0;
    virtual long Write(const std::int16_t* samples, std::uint32_t frames, bool& underrun) = 0;
    // Frames played since Open.
    virtual std::int64_t PlayedFrames() = 0;
};

class AlsaPlaybackRing final : public PlaybackRing {
public:
    bool CanOpen(const std::string& pcm) override { return AlsaPcm::CanOpen(pcm); }
    int Open(const std::string& pcm, std::uint32_t sampleRate, std::uint32_t channels, std::uint32_t ringFrames) override {
        // One ring of two periods; a period is half the ring.
        return pcm_.Open(pcm, sampleRate, channels, ringFrames / 2, 2);
    }
    void Close(bool drain) override { pcm_.Close(drain); }
    long Space(bool& underrun) override { return pcm_.Space(underrun); }
    long Write(const std::int16_t* samples, std::uint32_t frames, bool& underrun) override {
        return pcm_.Write(samples, frames, underrun);
    }
    std::int64_t PlayedFrames() override { return pcm_.PlayedFrames(); }

private:
    AlsaPcm pcm_;
};

// Makes the ring a driver opens; the program's makes AlsaPlaybackRing.
using PlaybackRingFactory = std::function<std::unique_ptr<PlaybackRing>()>;

}  // namespace tavu
