// DeckChain: everything between a deck's track file and its output, wired once:
//   cue-cache source -> sample-rate converter -> trigger set -> rate stage -> speed stage
//   -> play gate -> filter effect (EqStage) -> output stage (GainStage).
// The deck's transport only sets parameters here; the mixer strip (or the device) reads Output().
// Positions at this level are in device frames; the cue caches keep source frames and take Ratio().
//
// Threads: Configure while the driver is stopped (the driver calls it on Output()); Output() is read
// on the audio thread; everything else on the deck's command thread. Open, Close and SetInputRate
// run while the play gate is stopped. Ownership: one per Deck, which owns it; it owns every stage.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/CueCacheSource.h"
#include "engine/DeckFilterEffect.h"
#include "engine/GainStage.h"
#include "engine/PlayGate.h"
#include "dsp/RateStage.h"
#include "dsp/SampleRateConverter.h"
#include "engine/SpeedStage.h"
#include "engine/TriggerSet.h"

namespace tavu {

class DeckChain {
public:
    DeckChain();
    DeckChain(const DeckChain&) = delete;
    DeckChain& operator=(const DeckChain&) = delete;

    // What the driver or mixer strip reads. Its Configure configures the whole chain; call
    // Configure below instead when the deck must also rescale what it stores.
    GainStage& Output() { return output_; }

    // Configures every stage. After a change of device rate the converter's ratio follows and the
    // trigger positions are rescaled; returns the factor (new ratio / old ratio, 1 when unchanged)
    // by which the deck must rescale its own stored device-frame positions. Cue caches are kept.
    double Configure(std::uint32_t frames, std::uint32_t channels, std::uint32_t sampleRate);

    // Opens a track (1) or refuses it (0: no file, or no sample rate); the converter takes its rate
    // and the position goes to 0.
    int Open(const char* path);
    void Close();
    // Decodes around the current position on the calling thread (not the audio thread), so that
    // the first blocks after a load or a seek while stopped are not silent.
    void Prime();

    // Start and stop (play gate fades). Stop waits up to 3000 ms for the fade-out.
    void Start();
    void Stop();
    bool IsPlaying() const { return gate_.IsPlaying(); }

    // Device frames; crossfaded while playing.
    void SetPosition(std::int64_t frame);
    std::int64_t GetPosition() const;
    std::int64_t GetLength() const;
    // Device frames per source frame (cue caches); 1 before a track and device are known.
    double Ratio() const { return converter_.Ratio(); }
    // Milliseconds per device frame; 0 while the device rate is unknown (never infinite).
    double MsPerFrame() const;

    RateStage& Rate() { return rate_; }
    SpeedStage& Speed() { return speed_; }
    TriggerSet& Triggers() { return triggers_; }
    CueCacheSource& Source() { return source_; }
    SampleRateConverter& Converter() { return converter_; }
    PlayGate& Gate() { return gate_; }
    DeckFilterEffect& Filter() { return filter_; }
    // Read-only views, for queries from const code (states and positions are atomics).
    const RateStage& Rate() const { return rate_; }
    const SpeedStage& Speed() const { return speed_; }
    const CueCacheSource& Source() const { return source_; }
    const SampleRateConverter& Converter() const { return converter_; }
    const PlayGate& Gate() const { return gate_; }
    const TriggerSet& Triggers() const { return triggers_; }

private:
    CueCacheSource source_;
    SampleRateConverter converter_;
    TriggerSet triggers_;
    RateStage rate_;
    SpeedStage speed_;
    PlayGate gate_;
    DeckFilterEffect filter_;
    GainStage output_;
};

}  // namespace tavu
