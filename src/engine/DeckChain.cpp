/*
 * Builds a deck's fixed chain of stages in the constructor by giving each stage its predecessor as
 * input, from the source through to the output stage, and sends each transport call to the stage
 * that holds that concern. Positions are set and read at the play gate, the length comes from the
 * converter, and start and stop go to the output stage. Configure notes the converter ratio and
 * the trigger position before configuring the output stage. When a known ratio changes, it
 * rescales the triggers and puts the rate stage back at the same place in the track.
 */
#include "engine/DeckChain.h"

#include <cmath>

namespace tavu {

// The order links each stage to the one before it; the filter's EqStage sits between the play gate
// and the output stage.
DeckChain::DeckChain() {
    converter_.SetInput(&source_);
    triggers_.SetInput(&converter_);
    rate_.SetInput(&triggers_);
    speed_.SetInput(&rate_);
    gate_.SetInput(&speed_);
    filter_.Stage().SetInput(&gate_);
    output_.SetInput(&filter_.Stage());
    output_.SetMeters(1);
    output_.SetClip(0);
}

double DeckChain::Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate) {
    // Ratio, known-rate flag and position must be read before output_.Configure, which configures
    // the whole chain and can change the ratio.
    const double before = converter_.Ratio();
    const bool known = converter_.OutputRate() > 0;
    // Device frames of the position, a pending request included.
    const std::int64_t position = triggers_.GetPosition();
    output_.Configure(frames, channels, sampleRate);
    const double after = converter_.Ratio();
    // With no device rate yet there are no old device frames to rescale; for example, a ratio
    // going from 1.0 to 1.5 gives factor 1.5 and moves position 1000 to 1500.
    if (!known || before == after) return 1.0;
    const double factor = after / before;
    triggers_.RescalePositions(factor);
    // The same place in the track, in the new device frames; the interpolation re-primes there.
    rate_.SetPosition(std::llround(double(position) * factor));
    return factor;
}

int DeckChain::Open(const char* path) {
    Stop();
    if (source_.Open(path, 1) != 1) return 0;
    // A refused rate closes the source again, so a failed Open leaves no track half-open.
    if (!converter_.SetInputRate(source_.GetSampleRate())) {
        source_.Close();
        return 0;
    }
    SetPosition(0);
    return 1;
}

void DeckChain::Close() {
    Stop();
    source_.Close();
}

void DeckChain::Prime() {
    for (int step = 0; step < 2; ++step) source_.RefillStep();
}

void DeckChain::Start() { output_.StartHook(); }

void DeckChain::Stop() { output_.StopHook(); }

void DeckChain::SetPosition(std::int64_t frame) { gate_.SetPosition(frame); }

std::int64_t DeckChain::GetPosition() const { return gate_.GetPosition(); }

std::int64_t DeckChain::GetLength() const { return converter_.GetLength(); }

double DeckChain::MsPerFrame() const {
    const int rate = converter_.OutputRate();
    // Guards the division while the output rate is still 0.
    return rate > 0 ? 1000.0 / rate : 0.0;
}

}  // namespace tavu
