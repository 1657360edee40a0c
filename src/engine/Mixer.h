// Mixer: the mixing desk (sender id 3). Channel strips 1 and 2 take the decks' output stages; the
// master output feeds Output 1 and the monitor (cue) output feeds Output 2.
//
// This is its message face and its place in the render chain: a request is handled at once on the
// posting thread, the tick is answered at once with event 2, and both outputs deliver silence.
// Strips, buses and levels arrive with the mixer work.
//
// Threads: Post on the Engine's (GUI) thread; SetChannelInput only while the driver is stopped;
// the outputs on the audio thread. Owned by the Engine.
#pragma once

#include <array>
#include <cstdint>

#include "core/ChannelProcessor.h"
#include "core/Notifier.h"

namespace tavu {

class Mixer : public Notifier {
public:
    static constexpr int kStripCount = 2;

    explicit Mixer(int senderId);

    // Sets the input of channel strip 1 or 2; returns 0 for any other strip.
    int SetChannelInput(int strip, ChannelProcessor* input);
    ChannelProcessor* GetChannelInput(int strip) const;

    ChannelProcessor& GetMasterOutput() { return master_; }
    ChannelProcessor& GetMonitorOutput() { return monitor_; }

protected:
    void Handle(Word kind, Word code, Word value) override;

private:
    class SilentOutput final : public ChannelProcessor {
    public:
        void Configure(std::uint32_t, std::uint32_t, std::uint32_t) override {}
        int ReadDouble(double* buffer, std::uint32_t frames, std::uint32_t channels) override {
            FillSilence(buffer, std::uint64_t{frames} * channels);
            return 0;
        }
    };

    std::array<ChannelProcessor*, kStripCount> inputs_{};
    SilentOutput master_;
    SilentOutput monitor_;
};

}  // namespace tavu
