#include "engine/FilterRunner.h"

#include <algorithm>
#include <iterator>

#include "core/ChannelProcessor.h"

namespace tavu {

void FilterRunner::Reset() { std::fill(std::begin(h_), std::end(h_), History{}); }

// Filters `Lanes` adjacent channels starting at `block` in one pass. Each channel's output
// depends on its previous output, a chain of a multiply and a subtraction per frame; running two
// channels side by side keeps the processor busy with one chain while the other waits.
template <std::uint32_t Lanes, bool WetOnly>
void FilterRunner::RunLanes(const BiquadCoefficients& c, History* history, double* block,
                            std::uint32_t frames, std::uint32_t channels, double mix) {
    const double dryShare = 1.0 - mix;
    double x1[Lanes], x2[Lanes], y1[Lanes], y2[Lanes];
    for (std::uint32_t l = 0; l < Lanes; ++l) {
        x1[l] = history[l].x1;
        x2[l] = history[l].x2;
        y1[l] = history[l].y1;
        y2[l] = history[l].y2;
    }
    double* frame = block;
    for (std::uint32_t i = 0; i < frames; ++i, frame += channels) {
        for (std::uint32_t l = 0; l < Lanes; ++l) {
            const double x = frame[l];
            // Everything but the newest output first, so that only one multiply and one
            // subtraction wait for the previous frame.
            const double known = c.b0 * x + c.b1 * x1[l] + c.b2 * x2[l] - c.a2 * y2[l];
            const double y = known - c.a1 * y1[l];
            x2[l] = x1[l];
            x1[l] = x;
            y2[l] = y1[l];
            y1[l] = y;
            frame[l] = WetOnly ? y : mix * y + dryShare * x + kSilence;
        }
    }
    for (std::uint32_t l = 0; l < Lanes; ++l) history[l] = {x1[l], x2[l], y1[l], y2[l]};
}

void FilterRunner::Run(double* block, std::uint32_t frames, std::uint32_t channels, double mix) {
    const std::uint32_t filtered = std::min(channels, kMaxChannels);
    const BiquadCoefficients c = c_;
    const bool wetOnly = mix == 1.0;
    std::uint32_t ch = 0;
    for (; ch + 2 <= filtered; ch += 2) {
        if (wetOnly) RunLanes<2, true>(c, h_ + ch, block + ch, frames, channels, mix);
        else RunLanes<2, false>(c, h_ + ch, block + ch, frames, channels, mix);
    }
    if (ch < filtered) {
        if (wetOnly) RunLanes<1, true>(c, h_ + ch, block + ch, frames, channels, mix);
        else RunLanes<1, false>(c, h_ + ch, block + ch, frames, channels, mix);
    }
}

void FilterRunner::PassThrough(const double* block, std::uint32_t frames, std::uint32_t channels) {
    if (frames == 0) return;
    const std::uint32_t filtered = std::min(channels, kMaxChannels);
    const double* last = block + std::size_t{frames - 1} * channels;
    const double* beforeLast = frames >= 2 ? last - channels : nullptr;
    for (std::uint32_t ch = 0; ch < filtered; ++ch) {
        History& h = h_[ch];
        // With a single frame the one before it is the last one of the previous block, whatever
        // the section made of it.
        const double x2 = beforeLast != nullptr ? beforeLast[ch] : h.x1;
        const double y2 = beforeLast != nullptr ? beforeLast[ch] : h.y1;
        h = {last[ch], x2, last[ch], y2};
    }
}

}  // namespace tavu
