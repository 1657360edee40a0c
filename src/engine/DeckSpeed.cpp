// Deck: everything that changes how fast the audio moves: the pitch fader and its fine steps, pitch
// commands, bend, search speeds, the jog in both modes, vinyl mode and reverse.
#include <algorithm>
#include <cmath>

#include "engine/Deck.h"

namespace tavu {

namespace {

// Bend of controls 26 ... 33, x 10^8.
constexpr std::int64_t kBend[8] = {5000000, 2500000, 1000000, 500000, -5000000, -2500000, -1000000, -500000};

// Search speeds x 10^8 for k = 0 ... 7: forward and backward while playing and while paused.
constexpr std::int64_t kForwardPlaying[8] = {100000000, 200000000, 300000000, 400000000,
                                             500000000, 600000000, 700000000, 800000000};
constexpr std::int64_t kForwardPaused[8] = {0, 1000000, 6000000, 16000000, 30000000, 50000000, 70000000, 100000000};
constexpr std::int64_t kBackwardPlaying[8] = {0,          -100000000, -200000000, -300000000,
                                              -400000000, -500000000, -600000000, -700000000};
constexpr std::int64_t kBackwardPaused[8] = {0,         -1000000,  -6000000,  -16000000,
                                             -30000000, -50000000, -70000000, -100000000};

constexpr std::int64_t kFineStep[4] = {10000, -10000, 100000, -100000};

// The partner's tempo pulls the fader when it comes within this many BPM.
constexpr double kSnapBpm = 0.3;
// A pitch walking back toward normal lands on it from within this distance.
constexpr std::int64_t kNormalSnap = 10000;
constexpr int kVinylJogMs = 7;
// Jog values up to this count as forward detents; the rest are negative signed bytes.
constexpr int kJogForwardLimit = 40;

}  // namespace

void Deck::PitchFader(int control, Word value) {
    // The lower half sends 1 ... 128 as a signed byte, so the bottom of the fader arrives as -128:
    // read the byte unsigned. The upper half sends 0 ... 127.
    const int limit = control == deck::kPitchLowerHalf ? 128 : 127;
    const int v = std::min(static_cast<int>(value & 0xFF), limit);
    const double span = double(v) / (127.0 * pitchDivisor_);
    const double ratio = control == deck::kPitchUpperHalf ? 1.0 + span : 1.0 - span;
    pitch_ = static_cast<std::int64_t>(ratio * double(kUnity));
    if (partnerBpm_ > 0.0f && trackBpm_ > 0.0f) {
        const double bpm = double(pitch_ + bend_) * 1e-8 * trackBpm_;
        if (std::fabs(bpm - partnerBpm_) < kSnapBpm)
            pitch_ = static_cast<std::int64_t>(double(partnerBpm_) / double(trackBpm_) * double(kUnity));
    }
    ApplyPitchToRateStage();
    BroadcastRate();
}

void Deck::FinePitch(int control) {
    if (BeatSyncOn()) return;
    quantize_ = 1;
    Broadcast(deck::kQuantizeEvent, 1, 0);
    pitch_ += kFineStep[control - deck::kFinePitchFirst];
    if (!PausedWithGateRunning()) {
        chain_.Rate().SetRate(pitch_ + bend_);
        // The stage's own view of the rate, so that any limit it applies shows in pitch too.
        pitch_ = chain_.Rate().GetRate() - bend_;
    }
    BroadcastRate();
}

void Deck::PitchTowardNormal(Word steps) {
    if (PausedWithGateRunning()) return;
    const std::int64_t step = static_cast<std::int64_t>(steps) * 10000;
    if (pitch_ < kUnity) pitch_ += step;
    else if (pitch_ > kUnity) pitch_ -= step;
    else return;
    if (std::llabs(pitch_ - kUnity) <= kNormalSnap) {
        pitch_ = kUnity;
        Broadcast(deck::kPitchSnapped, 0, 0);
    }
    chain_.Rate().SetRate(pitch_ + bend_);
    BroadcastRate();
}

void Deck::SetPitchRatio(float ratio) {
    // A ratio that is not a number, or beyond what the rate stage can play, changes nothing.
    if (!std::isfinite(ratio) || std::fabs(double(ratio)) * kUnity > double(RateStage::kMaxRate)) return;
    pitch_ = static_cast<std::int64_t>(double(ratio) * double(kUnity));
    ApplyPitchToRateStage();
    Broadcast(deck::kRate, FloatToWord(ratio), 0);
}

void Deck::Bend(int control) {
    bend_ = kBend[control - deck::kBendFirst];
    // Backwards, a push forward must still speed the audio up.
    if (chain_.Rate().GetRate() < 0) bend_ = -bend_;
    ApplyPitchToRateStage();
    BroadcastRate();
}

void Deck::EndBend() {
    bend_ = 0;
    ApplyPitchToRateStage();
    BroadcastRate();
}

void Deck::Search(int control) {
    const bool forward = control < deck::kSearchBackwardFirst;
    const int k = control - (forward ? deck::kSearchForwardFirst : deck::kSearchBackwardFirst);
    const bool paused = paused_ != 0;
    const std::int64_t speed = forward ? (paused ? kForwardPaused[k] : kForwardPlaying[k])
                                       : (paused ? kBackwardPaused[k] : kBackwardPlaying[k]);
    chain_.Speed().SetSpeed(speed);
    // Paused and silent: start the audio at normal rate so the slow speeds are heard.
    if (paused && !GateRuns()) {
        chain_.Rate().SetRate(kUnity);
        chain_.Start();
    }
}

void Deck::JogDetent(Word value) {
    const bool forward = static_cast<int>(value & 0xFF) <= kJogForwardLimit;
    if (vinyl_ != 0) {
        VinylJog(forward ? kVinylJogMs : -kVinylJogMs);
        return;
    }
    ScratchPause();
    JogStep(forward);
}

void Deck::ScratchPause() {
    if (paused_ != 0 || GateRuns()) return;
    paused_ = 1;
    chain_.Rate().SetRate(kUnity);
    chain_.Speed().SetSpeed(0);
    chain_.Start();
    Broadcast(deck::kStarted, 0, 0);
    Broadcast(deck::kPaused, 0, 0);
}

void Deck::JogStep(bool forward) {
    if (paused_ != 0 && !GateRuns()) {
        chain_.Rate().SetRate(kUnity);
        chain_.Speed().SetSpeed(0);
        chain_.Start();
    }
    chain_.Speed().JogStep(forward, NowMs());
}

void Deck::VinylJog(Word ms) {
    if (ms < -1000 || ms > 1000) return;  // a detent is a few ms; anything else is not a jog
    if (PausedWithGateRunning() && chain_.Speed().GetSpeed() == 0) {
        if (msPerFrame_ == 0.0) return;
        chain_.SetPosition(Position() + static_cast<std::int64_t>(double(ms) / msPerFrame_));
    } else if (paused_ == 0 && GateRuns()) {
        chain_.Rate().Nudge(double(ms));
    }
}

void Deck::VinylOn() {
    if (paused_ != 0 && chain_.Speed().GetSpeed() == 0) return;
    vinyl_ = 1;
    chain_.Rate().EnterScratch();
    if (!GateRuns() || paused_ != 0) {
        // Stopped or paused: the jog now moves the cue in 7 ms steps.
        if (!GateRuns()) chain_.Start();
        paused_ = 0;
        cueEdit_ = 1;
    }
    Broadcast(deck::kVinylOnEvent, 0, 0);
}

void Deck::VinylOff() {
    if (Position() == 0 || (paused_ != 0 && chain_.Speed().GetSpeed() == 0)) return;
    chain_.Rate().LeaveScratch(&Deck::OnScratchEnd, this);
    vinyl_ = 0;
    Broadcast(deck::kVinylOffEvent, 0, 0);
}

void Deck::OnScratchEnd(void* context) {
    // Audio thread: only post.
    static_cast<Deck*>(context)->Post(deck::kScratchEnded, 0, 0);
}

void Deck::ScratchEnded() {
    if (cueEdit_ != 0) {
        // Store the edited cue as a press of CUE would; the release keeps CUE from staying held.
        Post(deck::kPress, deck::kCue, 127);
        Post(deck::kRelease, deck::kCue, 0);
    } else if (vinyl_ == 0) {
        chain_.Rate().SetRate(pitch_ + bend_);
    }
}

void Deck::Reverse() {
    if (BeatSyncOn() || paused_ != 0 || !GateRuns()) return;
    pitch_ = -pitch_;
    chain_.Rate().SetRate(pitch_ + bend_);
    BroadcastRate();
}

}  // namespace tavu
