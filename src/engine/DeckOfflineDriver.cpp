/*
 * Stands in for a clocked device when decks are rendered offline: OpenDevice sizes a silent
 * interleaved 16-bit buffer, and each Pump runs a clock tick whose Process renders a period and
 * dithers each attached output group into that buffer, filling unattached channels with silence.
 */
#include "engine/DeckOfflineDriver.h"

#include <new>

#include "core/RealtimeGuard.h"
#include "devices/NoSoundDriver.h"

namespace tavu {

int DeckOfflineDriver::OpenDevice() {
    pcm_.assign(std::size_t{GetBlockFrames()} * kChannels, kSilence16);
    return 1;
}

void DeckOfflineDriver::Process(DriverInfo&, std::span<DriverClient* const>) {
    RenderStep();
    const std::size_t frames = GetBlockFrames();
    // If the block size grew after OpenDevice, the buffer is too small, and this period is left
    // unconverted.
    if (pcm_.size() < frames * kChannels) return;
    for (int channel = 1; channel <= kChannels;) {
        const ChannelGroup& group = OutputGroup(channel);
        if (group.channels == 0 || !group.buffer) {
            for (std::size_t f = 0; f < frames; ++f) pcm_[f * kChannels + (channel - 1)] = kSilence16;
            ++channel;
            continue;
        }
        // Channels beyond kChannels are dropped; a stereo group at channel 3 fills interleaved
        // slots 2 and 3.
        for (std::uint32_t c = 0; c < group.channels && channel + int(c) <= kChannels; ++c)
            dither_.ConvertChannel(channel - 1 + int(c), group.buffer.get() + c, group.channels,
                                   pcm_.data() + (channel - 1 + c), kChannels, frames);
        channel += int(group.channels);
    }
    SetDeviceTime(0.0f);
}

bool DeckOfflineDriver::Pump() {
    if (!IsStarted()) return false;
    ScopedAudioThread audioThread;
    ClockTick();
    return true;
}

DriverFamily DeckOfflineFamily() {
    DriverFamily family;
    family.type = kDeviceNoSound;
    family.onRefusal = DriverFamily::OnRefusal::kEndEnumeration;
    family.listDevices = [](const DeviceVisitor& visit) { visit(NoSoundDriver::kName, NoSoundDriver::kName); };
    family.create = [](ErrorSink* sink) -> std::unique_ptr<AudioDriver> {
        // With nothrow, an allocation failure makes create return null.
        return std::unique_ptr<AudioDriver>(new (std::nothrow) DeckOfflineDriver(sink));
    };
    return family;
}

const DriverFamilyRegistry& DeckOfflineRegistry() {
    // Built once, on first call; C++ makes that initialization thread-safe.
    static const DriverFamilyRegistry registry = [] {
        DriverFamilyRegistry families;
        families.Register(DeckOfflineFamily());
        return families;
    }();
    return registry;
}

}  // namespace tavu
