// Mixer: the mixing desk (sender id 3). Four channel strips (strip 1 fed by Deck A, strip 2 by
// Deck B, strips 3 and 4 silent and left out of the buses) are summed by the master bus into the
// Main output (Output 1) and, while their cue switch is on, by the cue bus into the Monitor output
// (Output 2). Both outputs have a level, a soft clipper and meters. There is no crossfader: each
// deck's share of the Main output is its channel fader.
//
// Messages (Post, handled at once on the posting thread): 0 tick; press 1-4 cue on, 5-8 strip off;
// release 1-4 cue off, 5-8 strip on; value 1-4 channel faders, 5 Main level, 6 Monitor level,
// 7-10 high, 11-14 mid, 15-18 low band knobs. Events: 999 Main level as
// (left << 16) | (right & 0xFFFF) in 0.1 dB, sent when it changed; 2 tick acknowledged.
//
// Threads: Post on the Engine's (GUI) thread; every control is a single store into a stage that
// the audio thread picks up at its next block, so no lock is needed. SetChannelInput only while
// the driver is stopped. The outputs are read on the audio thread. Owned by the Engine.
#pragma once

#include <array>
#include <cstdint>

#include "core/Notifier.h"
#include "engine/ChannelStrip.h"
#include "engine/GainStage.h"
#include "engine/MixBus.h"

namespace tavu {

class Mixer : public Notifier {
public:
    static constexpr int kStripCount = 4;
    static constexpr Word kEventMainLevel = 999;
    static constexpr Word kEventTickAcknowledged = 2;

    explicit Mixer(int senderId);

    // Strip 0-3; null for any other index.
    ChannelStrip* GetStrip(int index);
    // Sets the source of strip 1 or 2 (counted from 1, as the decks are); 0 for any other strip.
    int SetChannelInput(int strip, ChannelProcessor* input);

    // The stages the Engine attaches to Output 1 and Output 2.
    GainStage& GetMasterOutput() { return masterOut_; }
    GainStage& GetMonitorOutput() { return monitorOut_; }

protected:
    void Handle(Word kind, Word code, Word value) override;

private:
    void HandleControl(Word kind, int control, Word value);
    void Tick();

    std::array<ChannelStrip, kStripCount> strips_;
    MixBus cueBus_;
    MixBus masterBus_;
    GainStage masterOut_;
    GainStage monitorOut_;
    std::int32_t lastMeter_ = 0;
};

}  // namespace tavu
