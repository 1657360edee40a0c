// MixerViewLevels: the channel fader levels the mixer view sends for its crossfader and its two
// player knobs.
//
// Threads: any; no state.
#pragma once

namespace tavu::gui {

struct PlayerLevels {
    int a;
    int b;
};

// crossfader 0-200 (100 in the middle), knob fractions 0-1. With x = crossfader * 0.01 - 1, deck A
// keeps its full share left of the middle and fades out to the right (factor 1 - x), deck B the
// other way round (1 + x); each level is int(factor * knob * 100).
PlayerLevels CrossfadeLevels(double crossfader, double knobA, double knobB);

}  // namespace tavu::gui
