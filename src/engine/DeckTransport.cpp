// Deck: PLAY, CUE, back to start, seeks, and the cue caches (selection, playing from them, storing).
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Deck.h"

namespace tavu {

namespace {
// A seek while the deck stands still in its scratch state primes the ring around the target in
// steps of this many frames before the grain there is read.
constexpr std::int64_t kScratchPrimeFrames = 2000;
constexpr int kScratchPrimeAttempts = 50;
}  // namespace

bool Deck::CueStored(int index) const { return chain_.Source().IsEmpty(index) == 0; }

std::int64_t Deck::CuePosition(int index) const { return chain_.Source().CachePosition(index, chain_.Ratio()); }

void Deck::Play() {
    if (BeatSyncOn()) {
        // In sync the deck plays at its pitch, without bend, and a start from stop can be moved
        // onto the grid.
        if (alignStart_ != 0 && !GateRuns()) chain_.SetPosition(SnapToGrid(Position()).position);
        const bool changed = bend_ != 0 || chain_.Rate().GetRate() != pitch_;
        bend_ = 0;
        if (!PausedWithGateRunning()) chain_.Rate().SetRate(pitch_);
        if (changed) BroadcastRate();
    }
    // A deck whose rate stage stands at 0 (left there by the vinyl scratch) is taken up again as if
    // it were paused, so that this press resumes playback.
    if (chain_.Rate().GetRate() == 0 && paused_ == 0 && pitch_ != 0) {
        chain_.Rate().SetRate(pitch_);
        chain_.Start();
        paused_ = 1;
    }
    if (!GateRuns()) {
        chain_.Rate().SetRate(pitch_);
        chain_.Start();
        Broadcast(deck::kStarted, 0, 0);
        paused_ = 0;
    } else if (paused_ == 0) {
        chain_.Stop();
        paused_ = 1;
        Broadcast(deck::kPaused, 0, 0);
    } else {
        chain_.Rate().SetRate(pitch_);
        chain_.Speed().SetSpeed(kUnity);
        paused_ = 0;
        Broadcast(deck::kStarted, 0, 0);
    }
    BroadcastPosition();
}

void Deck::PlayReleased() {
    // Playing from the cue while CUE is held returns to the cue when PLAY is let go.
    if (HasTrack() && cueHeld_ != 0 && GateRuns()) Cue();
}

void Deck::Cue() {
    chain_.Speed().SetSpeed(kUnity);
    LeaveLoopIfOutside();
    const bool gateRuns = GateRuns();
    if ((paused_ != 0 || cueEdit_ != 0) && gateRuns) {
        // Paused on the audio (scratching, or editing with the jog): this is the new cue.
        chain_.Stop();
        DropCueLoop(cueIndex_);
        chain_.Source().FillFromDecoder(cueIndex_, Position(), chain_.Ratio());
        const std::int64_t cue = CuePosition(cueIndex_);
        chain_.SetPosition(cue);
        Broadcast(deck::kAtCue, ToMs(cue), 0);
        if (cueEdit_ != 0) Broadcast(deck::kCueEdited, ToMs(cue), 0);
    } else if (!gateRuns && paused_ == 0) {
        // Stopped: a press at the cue goes on to the start point, elsewhere to the cue.
        if (Position() == CuePosition(cueIndex_)) {
            const std::int64_t start = StartPosition();
            chain_.SetPosition(start);
            Broadcast(deck::kAtStart, ToMs(start), 0);
        } else if (CueStored(cueIndex_) || cueToZero_ != 0) {
            const std::int64_t cue = CuePosition(cueIndex_);
            chain_.SetPosition(cue);
            if (CueStored(cueIndex_)) Broadcast(deck::kAtCue, ToMs(cue), 0);
            else Broadcast(deck::kAtStart, 0, 0);
        } else {
            chain_.SetPosition(startPoint_);
            Broadcast(deck::kAtStart, ToMs(startPoint_), 0);
        }
    } else {
        // Playing, or paused with the gate stopped: stop at the cue.
        chain_.Stop();
        const bool stored = CueStored(cueIndex_);
        const std::int64_t target = stored ? CuePosition(cueIndex_) : StartPosition();
        chain_.SetPosition(target);
        Broadcast(stored ? deck::kAtCue : deck::kAtStart, ToMs(target), 0);
    }
    PrimeIfStopped();
    StartPendingSync();
    paused_ = 0;
    cueEdit_ = 0;
    BroadcastPosition();
}

void Deck::BackToStart() {
    if (vinyl_ != 0) {
        cueEdit_ = 0;  // the edit ends here; the rate stage returns to pitch when the scratch ends
        chain_.Rate().LeaveScratch(&Deck::OnScratchEnd, this);
        vinyl_ = 0;
        Broadcast(deck::kVinylOffEvent, 0, 0);
    }
    chain_.Speed().SetSpeed(kUnity);
    chain_.Stop();
    const std::int64_t start = StartPosition();
    chain_.SetPosition(start);
    PrimeIfStopped();
    Broadcast(deck::kAtStart, ToMs(start), 0);
    paused_ = 0;
    BroadcastPosition();
}

void Deck::Seek(std::int64_t frame) {
    if (PausedWithGateRunning() && chain_.Speed().GetSpeed() == 0) {
        // Standing still, the speed stage repeats the grain it read at the target. Land a little
        // early first and let the ring fill around the target; the move to the target itself then
        // reads that grain from decoded audio instead of repeating silence.
        chain_.SetPosition(frame - kScratchPrimeFrames / 2);
        CueCacheSource& source = chain_.Source();
        const double ratio = chain_.Ratio();
        const auto sourceFrame = static_cast<std::int64_t>(double(frame) / (ratio > 0 ? ratio : 1.0));
        for (int attempt = 0; attempt < kScratchPrimeAttempts; ++attempt) {
            if (source.HasRange(sourceFrame, kScratchPrimeFrames) != 0) break;
            source.RefillStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    chain_.SetPosition(frame);
    PrimeIfStopped();
    StartPendingSync();
    BroadcastPosition();
}

void Deck::SelectCueIndex(int index) {
    if (index < 0 || index >= cacheCount_ || index == cueIndex_) return;
    cueIndex_ = index;
    MakeCueLoopCurrent(index);
    Broadcast(deck::kCueIndexChanged, cueIndex_, 0);
}

void Deck::PlayFromCache(Word word) {
    if (word < 0 || word >= cacheCount_ || msPerFrame_ == 0.0) return;
    const int index = static_cast<int>(word);
    lastCacheIndex_ = index;
    const bool stored = CueStored(index);
    const std::int64_t target = stored ? CuePosition(index) : 0;
    if (!GateRuns() || chain_.Rate().GetRate() == 0 || chain_.Speed().GetSpeed() == 0) {
        // The cache serves the first frames at once; without one the ring starts over there.
        if (!stored) chain_.Source().ResetRing();
        chain_.Stop();
        chain_.SetPosition(target);
        chain_.Prime();
        chain_.Rate().SetRate(pitch_ + bend_);
        chain_.Speed().SetSpeed(kUnity);
        paused_ = 0;
        chain_.Start();
    } else {
        chain_.SetPosition(target);
    }
    Broadcast(deck::kStarted, 0, 0);
}

void Deck::GoToCache(Word word) {
    if (word < 0 || word >= cacheCount_) return;
    const int index = static_cast<int>(word);
    lastCacheIndex_ = index;
    const bool stored = CueStored(index);
    const std::int64_t target = CuePosition(index);
    if (!GateRuns() && paused_ == 0) {
        chain_.SetPosition(target);
    } else {
        chain_.Stop();
        chain_.SetPosition(target);
        paused_ = 0;
    }
    PrimeIfStopped();
    Broadcast(stored ? deck::kAtCue : deck::kAtStart, ToMs(target), 0);
    cueEdit_ = 0;
    BroadcastPosition();
}

void Deck::ClearCue() {
    if (!CueStored(cueIndex_)) return;
    chain_.Source().Release(cueIndex_);
    if (!GateRuns() && paused_ == 0) BackToStart();
}

// ---- cue cache notices ---------------------------------------------------------------------------

void Deck::CacheNotify(void* arg, int index, std::int64_t position, int released) {
    // Runs on the thread that filled or released the cache (the deck's own); the deck reports it
    // once the current request is done.
    auto* self = static_cast<Deck*>(arg);
    self->Post(released != 0 ? deck::kCacheReleased : deck::kCacheFilled, index, static_cast<Word>(position));
    self->Post(deck::kCacheChanged, index, 0);
}

void Deck::OnCacheEvent(Word command, Word index, Word sourceFrame) {
    if (index < 0 || index >= cacheCount_) return;
    const auto ms = ToMs(static_cast<std::int64_t>(double(sourceFrame) * chain_.Ratio()));
    if (command == deck::kCacheFilled) Broadcast(deck::kCacheFilledEvent, index, ms);
    else if (command == deck::kCacheReleased) Broadcast(deck::kCacheReleasedEvent, index, ms);
    else Broadcast(deck::kCacheChangedEvent, index, 0);
}

}  // namespace tavu
