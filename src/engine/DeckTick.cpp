// Deck: the tick (filter glides, meters, position, length scan, play counting), the output level
// and the filter effect's controls, and the trigger callback.
#include <algorithm>
#include <cmath>

#include "engine/ChannelStrip.h"
#include "engine/Deck.h"
#include "library/TrackRecord.h"

namespace tavu {

namespace {

// A meter value as reported: 0 ... 127 (levels above full scale stay at the top instead of
// spilling into the other channel's half of the packed word).
std::int32_t MeterValue(double level) {
    if (!(level > 0.0)) return 0;
    return static_cast<std::int32_t>(std::min(level * 127.0, 127.0));
}

std::int32_t PackMeters(double left, double right) {
    return (MeterValue(left) << 16) | MeterValue(right);
}

// The gain range a dB command may set, in 0.1 dB: silence up to the fader's top.
constexpr std::int32_t kMinGain = -900;
constexpr std::int32_t kMaxGain = 240;
constexpr std::uint32_t kMaxResponseEntries = 4096;

}  // namespace

void Deck::Tick() {
    BroadcastFilterChanges(chain_.Filter().Tick());
    ReportLoopProgress();
    UpdateMeters();
    if (msPerFrame_ != 0.0 && GateRuns()) {
        const std::int32_t ms = ToMs(Position());
        if (ms != positionMs_) {
            positionMs_ = ms;
            Broadcast(deck::kPosition, ms, 0);
        }
    }
    if (scanningLength_ != 0)
        Broadcast(deck::kLengthSoFar, static_cast<Word>(SourceMs(chain_.Source().GetAvailableLength())), 0);
    CountPlay(NowMs());
    Broadcast(deck::kTickAcknowledged, 0, 0);
}

void Deck::UpdateMeters() {
    GainStage& output = chain_.Output();
    const bool mono = chain_.Source().GetChannels() == 1;
    double left = 0.0, right = 0.0;
    output.GetPeakHold(&left, &right, 1);
    if (mono) right = left;
    const std::int32_t peak = PackMeters(left, right);
    if (peak != peakPacked_) {
        peakPacked_ = peak;
        Broadcast(deck::kPeakLevel, peak, 0);
    }
    output.GetLevels(&left, &right);
    if (mono) right = left;
    const std::int32_t level = PackMeters(left, right);
    if (level != levelPacked_) {
        levelPacked_ = level;
        Broadcast(deck::kLevel, level, 0);
    }
}

void Deck::CountPlay(std::int64_t now) {
    // Only time at normal speed counts: not paused (which covers the jog's scratching), not
    // searching, not standing in the vinyl scratch state, not at pitch 0.
    if (playCounted_ == 0 && HasTrack() && GateRuns() && chain_.Speed().GetSpeed() == kUnity && pitch_ != 0 &&
        paused_ == 0 && !chain_.Rate().InScratch()) {
        playTimeLeft_ -= now - lastTickTime_;
        if (playTimeLeft_ < 0) {
            playCounted_ = 1;
            Broadcast(deck::kPlayCounted, PointerToWord(track_), 0);
        }
    }
    lastTickTime_ = now;
}

// ---- output level -------------------------------------------------------------------------------

void Deck::SetVolume(Word value) { chain_.Output().SetGain(FaderGain(static_cast<std::int32_t>(value & 0xFF))); }

void Deck::StepVolume(bool up) {
    // The gain as a fader value (the inverse of FaderGain's 5 v - 500), one step along.
    const std::int32_t gain = chain_.Output().GetGain();
    const auto value = static_cast<std::int32_t>(std::lround((gain + 500) / 5.0));
    const std::int32_t next = std::clamp(value + (up ? 1 : -1), 0, 127);
    const std::int32_t newGain = FaderGain(next);
    chain_.Output().SetGain(newGain);
    Broadcast(deck::kOutputGain, newGain, 0);
}

void Deck::SetOutputDb(float db) {
    if (!std::isfinite(db)) return;
    const auto tenths = static_cast<std::int32_t>(std::clamp(double(db) * 10.0, double(kMinGain), double(kMaxGain)));
    chain_.Output().SetGain(tenths);
}

// ---- filter effect -------------------------------------------------------------------------------

void Deck::HandleFilterCommand(Word command, Word code) {
    using namespace deck;
    DeckFilterEffect& filter = chain_.Filter();
    switch (command) {
        // Controls (press).
        case kFilterFrequencyDown:
        case kFilterFrequencyUp:
            filter.StepFrequency(command == kFilterFrequencyUp);
            Broadcast(kFilterFrequencyEvent, filter.GetFrequency(), 0);
            break;
        case kFilterSweepDown:
        case kFilterSweepUp:
            filter.StepSweep(command == kFilterSweepUp);
            Broadcast(kFilterSweepEvent, FloatToWord(filter.GetSweep()), 0);
            break;
        case kFilterMixUp:
        case kFilterMixDown:
            filter.StepMix(command == kFilterMixUp);
            Broadcast(kFilterMixEvent, FloatToWord(filter.GetMix()), 0);
            break;
        case kFilterInvertSweep:
            filter.InvertSweep();
            break;
        // Commands.
        case kFilterFrequency:
            filter.SetFrequency(static_cast<std::int32_t>(
                std::clamp<Word>(code, DeckFilterEffect::kMinFrequency, DeckFilterEffect::kMaxFrequency)));
            Broadcast(kFilterFrequencyEvent, filter.GetFrequency(), 0);
            break;
        case kFilterSweep: {
            const float sweep = WordToFloat(code);
            if (!std::isfinite(sweep)) break;
            filter.SetSweep(sweep);
            Broadcast(kFilterSweepEvent, FloatToWord(filter.GetSweep()), 0);
            break;
        }
        case kFilterPreset:
            if (code >= 0 && code <= 2) filter.GlideToPreset(static_cast<int>(code));
            break;
        case kFilterMix: {
            const float mix = WordToFloat(code);
            if (!std::isfinite(mix)) break;
            filter.SetMix(mix);
            Broadcast(kFilterMixEvent, FloatToWord(filter.GetMix()), 0);
            break;
        }
        case kResponseCount:
            responseCount_ = code > 0 && code <= Word(kMaxResponseEntries) ? std::uint32_t(code) : 0;
            break;
        case kResponseBuffer:
            responseBuffer_ = WordToPointer<std::uint32_t>(code);
            break;
        case kResponseFill:
            if (responseCount_ != 0 && responseBuffer_ != nullptr) {
                filter.FillResponse(responseBuffer_, responseCount_, 1);
                Broadcast(kResponseFilled, 0, 0);
            }
            break;
        default:
            break;
    }
}

void Deck::BroadcastFilterChanges(unsigned changes) {
    if (changes == DeckFilterEffect::kNone) return;
    if (changes & DeckFilterEffect::kSweepChanged)
        Broadcast(deck::kFilterSweepEvent, FloatToWord(chain_.Filter().GetSweep()), 0);
    if (changes & DeckFilterEffect::kFrequencyChanged)
        Broadcast(deck::kFilterFrequencyEvent, chain_.Filter().GetFrequency(), 0);
    // A drawn response curve follows every glide step.
    if (responseCount_ != 0 && responseBuffer_ != nullptr) Post(deck::kResponseFill, 0, 0);
}

// ---- trigger callback ----------------------------------------------------------------------------

int Deck::OnTrigger(void* context, int index) {
    // Audio thread: atomics and posts only. The loop ends (0 reading backwards, 1 forwards) wrap
    // the loop; the sync start (2) turns sync on and the marks near the end of the track (4 ... 7)
    // become events on the deck's thread.
    auto* self = static_cast<Deck*>(context);
    switch (index) {
        case 0:
        case 1:
            return self->WrapLoop(index == 0);
        case 2:
            self->sync_.store(1);
            self->Post(deck::kSyncStarted, 1, 0);
            break;
        case 4: self->Post(deck::kEndSectionReached, 0, 0); break;
        case 5: self->Post(deck::kEndPointReached, 0, 0); break;
        case 6: self->Post(deck::kLastMarkReached, 0, 0); break;
        case 7: self->Post(deck::kTrackEnded, 0, 0); break;
        default: break;
    }
    return 0;
}

}  // namespace tavu
