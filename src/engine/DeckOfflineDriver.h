// DeckOfflineDriver: a driver with no clock of its own, whose periods the caller runs one at a time.
// It stands in for the No Sound family when decks are to be rendered offline (tavu-tool render,
// the deck tests, the deck benchmark): the Engine builds, configures and attaches it exactly as it
// would a real device, and each Pump renders one period the way a clock tick would, then converts
// it to dithered 16-bit samples as a 16-bit device would receive them.
//
// Channels 1-2 carry Output 1 and channels 3-4 Output 2, as on a four-channel card.
//
// Threads: the Engine's thread builds and starts it; Pump runs on whichever thread renders (marked
// as the audio thread for the period) and never together with Start or Stop. Owned by the Engine's
// device slot.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/AudioDriver.h"
#include "devices/DitherConverter.h"
#include "devices/DriverFamily.h"

namespace tavu {

class DeckOfflineDriver final : public AudioDriver {
public:
    static constexpr int kChannels = 4;

    explicit DeckOfflineDriver(ErrorSink* errorSink) : AudioDriver(errorSink) {}
    ~DeckOfflineDriver() override { Stop(); }

    void Process(DriverInfo& info, std::span<DriverClient* const> slaves) override;
    int SelectDevice(const char*, WindowHandle) override { return 1; }
    void ResetDevice() override {}
    BufferSizes GetBufferSizes() const override { return {64, 8192, 2048, 1}; }
    int OutputChannelCount() const override { return kChannels; }
    int InputChannelCount() const override { return 0; }

    // Renders one period as a clock tick would; false when the driver is not started.
    bool Pump();
    // The last period as 16-bit samples, kChannels interleaved (silence on unattached channels).
    const std::int16_t* Pcm() const { return pcm_.data(); }
    // The last period of the group starting at `first` as doubles (null when none starts there).
    const double* Block(int first) const { return OutputGroup(first).buffer.get(); }

protected:
    int OpenDevice() override;
    int StartClock() override { return 1; }
    void StopClock() override {}

private:
    DitherConverter dither_;
    std::vector<std::int16_t> pcm_;
};

// The family descriptor: registered as family 0 (No Sound) in place of the clocked one, with the
// same single device.
DriverFamily DeckOfflineFamily();

// A registry holding only the offline family, for an Engine that renders offline.
const DriverFamilyRegistry& DeckOfflineRegistry();

}  // namespace tavu
