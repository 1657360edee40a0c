/*
 * Chains the strip's stages low, mid, high and splitter, feeds the splitter's first output to the
 * master path and its second to the cue path, and implements the fader and knob laws.
 */
#include "engine/ChannelStrip.h"

#include <cmath>

namespace tavu {

ChannelStrip::ChannelStrip() {
    mid_.SetInput(&low_);
    high_.SetInput(&mid_);
    split_.SetInput(&high_);
    masterPath_.SetInput(split_.GetOutput(0));
    cuePath_.SetInput(split_.GetOutput(1));
    cuePath_.SetMuteNow(1);  // the Monitor is silent until a cue press
}

std::int32_t FaderGain(std::int32_t value) {
    // Only the low byte counts: 0x164 gives v = 100, unity, and 200 reads as -56, giving -780.
    const auto v = static_cast<std::int8_t>(value & 0xFF);
    if (v == 0) return -900;
    return 5 * v - 500;
}

std::int32_t KnobGain(std::int32_t value) {
    const auto v = static_cast<std::int8_t>((value - 64) & 0xFF);
    return static_cast<std::int32_t>(std::trunc(v * ChannelStrip::kKnobScale));
}

}  // namespace tavu
