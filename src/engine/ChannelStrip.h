// ChannelStrip: one strip of the mixing desk: a three-band equaliser (low shelf, peaking mid, high
// shelf), then a split into the master path (the channel fader) and the cue path (the cue switch).
//
//   source -> low -> mid -> high -> split -+-> masterPath (fader, unmuted at start) -> master bus
//                                          +-> cuePath    (tap, muted at start)     -> cue bus
//
// Threads: SetSource while the driver is stopped; the knob and fader setters from the Mixer's
// (GUI) thread as single stores; the paths are read on the audio thread. Owned by the Mixer.
#pragma once

#include <cstdint>

#include "engine/EqStage.h"
#include "engine/GainStage.h"
#include "engine/Splitter.h"

namespace tavu {

class ChannelStrip {
public:
    // Knob travel: value 64 is flat; each step is 1.875 tenths of a dB.
    static constexpr double kKnobScale = 1.875;

    ChannelStrip();
    ChannelStrip(const ChannelStrip&) = delete;
    ChannelStrip& operator=(const ChannelStrip&) = delete;

    // The stage the strip reads (a deck's output stage); null means silence.
    void SetSource(ChannelProcessor* source) { low_.SetInput(source); }
    ChannelProcessor* GetSource() const { return low_.GetInput(); }

    GainStage& MasterPath() { return masterPath_; }
    GainStage& CuePath() { return cuePath_; }
    EqStage& Low() { return low_; }
    EqStage& Mid() { return mid_; }
    EqStage& High() { return high_; }

private:
    EqStage low_{EqShape::kLowShelf};
    EqStage mid_{EqShape::kPeaking};
    EqStage high_{EqShape::kHighShelf};
    Splitter split_;
    GainStage masterPath_;
    GainStage cuePath_;
};

// Channel fader and output level law, in 0.1 dB: the value's low byte as a signed number v gives
// 5 v - 500 (100 is unity, 127 is +13.5 dB), and 0 gives -90 dB, which is silence.
std::int32_t FaderGain(std::int32_t value);
// Equaliser knob law, in 0.1 dB: (value - 64) as a signed byte times 1.875, towards zero
// (64 flat, 127 +11.8 dB, 0 -12.0 dB).
std::int32_t KnobGain(std::int32_t value);

}  // namespace tavu
