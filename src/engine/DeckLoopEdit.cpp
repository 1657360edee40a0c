// Deck: changing a loop while it plays (cut, expand, move), moving a stored cue in quarter grid
// steps, storing a cue while playing, and the loop that goes with the selected cue. Command thread.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/Deck.h"

namespace tavu {

namespace {
constexpr int kLoopInTrigger = 0;
constexpr int kLoopOutTrigger = 1;
// A loop this short (frames) cannot be cut any more.
constexpr std::int64_t kShortestCut = 500;
// A doubled loop must stay under 33 beats (in hundredths of a beat), so 32 beats is the longest.
constexpr std::int64_t kExpandLimitHundredths = 3300;
// Moves far beyond any track are refused before their products could overflow.
constexpr Word kMaxMoveSteps = Word{1} << 24;
}  // namespace

void Deck::CutLoop() {
    if (!LoopActive()) return;
    std::int64_t in = LoopIn(), out = LoopOut();
    const std::int64_t length = out - in;
    if (length <= kShortestCut) return;
    const std::int64_t half = length >> 1;
    const std::int64_t position = Position();
    // Past the new end the cut waits for the next wrap, so playback never jumps for it.
    if (!ReadingBackwards()) {
        if (position > in + half) {
            halvePending_.store(1);
            return;
        }
        out = in + half;
        chain_.Triggers().MoveTrigger(kLoopOutTrigger, out);
        Capture(LoopOutCache(), out);
    } else {
        if (position < in + half) {
            halvePending_.store(1);
            return;
        }
        in = out - half;
        chain_.Triggers().MoveTrigger(kLoopInTrigger, in);
        Capture(LoopInCache(), in);
    }
    PrepareLoopJump();
    Broadcast(deck::kLoopCutEvent, cueIndex_, ToMs(half));
    ReportCues();
}

void Deck::ExpandLoop() {
    if (!LoopActive() || trackBpm_ == 0.0f) return;
    std::int64_t in = LoopIn(), out = LoopOut();
    const std::int64_t length = out - in;
    const auto hundredth = static_cast<std::int64_t>(std::trunc(BeatFrames(1.0)));
    if (2 * length >= hundredth * kExpandLimitHundredths) return;
    if (!ReadingBackwards()) {
        if (in + 2 * length > chain_.GetLength()) return;  // past the end the loop would never wrap
        out = in + 2 * length;
        chain_.Triggers().MoveTrigger(kLoopOutTrigger, out);
        Capture(LoopOutCache(), out);
    } else {
        if (out - 2 * length <= 0) return;
        in = out - 2 * length;
        chain_.Triggers().MoveTrigger(kLoopInTrigger, in);
        Capture(LoopInCache(), in);
    }
    PrepareLoopJump();
    Broadcast(deck::kLoopExpandedEvent, cueIndex_, ToMs(2 * length));
    ReportCues();
}

void Deck::MoveLoop(Word n) {
    const int outCache = StoredLoopCache(cueIndex_);
    const std::int64_t step = gridStep_.load();
    if (step == 0 || outCache < 0 || LoopIn() == 0 || LoopOut() == 0 || !LoopArmed()) return;
    if (n == 0 || n > kMaxMoveSteps || n < -kMaxMoveSteps) return;
    const std::int64_t shift = step * n;
    const std::int64_t in = LoopIn() + shift, out = LoopOut() + shift;
    // The moved loop must lie within the track (0 itself would read as "not set").
    if (in <= 0 || out > chain_.GetLength()) return;
    Capture(cueIndex_, in);
    Capture(outCache, out);
    // The play position stays; the moved loop takes effect at its next wrap.
    SetLoopIn(in, cueIndex_, true);
    SetLoopOut(out, outCache, true);
    PrepareLoopJump();
    Broadcast(deck::kLoopMoved, cueIndex_, n);
    ReportCues();
}

void Deck::MoveCue(Word word, Word steps) {
    const std::int64_t step = gridStep_.load();
    if (step == 0 || word < 0 || word >= cacheCount_ || steps > kMaxMoveSteps || steps < -kMaxMoveSteps) return;
    const int index = static_cast<int>(word);
    const std::int64_t cue = CuePosition(index);
    if (cue == 0) return;  // an empty cache has no cue to move
    const std::int64_t q = step / 4;
    std::int64_t p = cue + q * steps;
    const std::int64_t snapped = SnapToGrid(p).position;
    if (std::llabs(snapped - p) <= q) {
        p = snapped;
    } else {
        const std::int64_t earlier = SnapToGrid(p - q).position;
        if (std::llabs(earlier - p) <= q) p = earlier;
    }
    // A cue at 0 would read as no cue, and one outside the track plays silence.
    if (p <= 0 || p >= chain_.GetLength()) return;
    if (!PausedWithGateRunning()) {
        chain_.Source().FillFromDecoder(index, p, chain_.Ratio());
        if (!GateRuns() || paused_ != 0) {
            chain_.SetPosition(p);
            PrimeIfStopped();
            Broadcast(deck::kAtCue, ToMs(p), 0);
            BroadcastPosition();
        }
    } else {
        // Scratching: only the ring may serve, and only when it holds the new place.
        CueCacheSource& source = chain_.Source();
        const double ratio = chain_.Ratio() > 0 ? chain_.Ratio() : 1.0;
        const std::int64_t half = source.CacheLength() / 2;
        const auto sourceFrame = static_cast<std::int64_t>(std::llround(double(p) / ratio));
        if (source.HasRange(sourceFrame - half, half) == 0) return;
        source.FillFromRing(index, p, 0, chain_.Ratio());
    }
    Broadcast(deck::kCueMoved, index, steps);
}

void Deck::DropCueLoop(int index) {
    const int outCache = StoredLoopCache(index);
    if (outCache < 0) return;
    const bool current = LoopInCache() == index && (LoopIn() != 0 || LoopOut() != 0);
    if (!current && CuePosition(outCache) == 0) return;
    if (LoopArmed()) Broadcast(deck::kLoopLeft, cueIndex_, 0);
    chain_.Source().Release(outCache);
    ClearLoopTriggers();
    ReportCues();
}

void Deck::StoreCueWhilePlaying() {
    DropCueLoop(cueIndex_);
    if (PausedWithGateRunning()) {
        Cue();  // scratching: the cue goes where the audio stands
        return;
    }
    if (!GateRuns() || paused_ != 0) return;
    Capture(cueIndex_, LoopPointHere());
}

void Deck::MakeCueLoopCurrent(int index) {
    if (msPerFrame_ == 0.0) return;
    const int outCache = StoredLoopCache(index);
    if (outCache >= 0 && CueStored(index) && CueStored(outCache)) {
        // The stored loop becomes the loop, disarmed: reloop or auto loop arms it.
        ForgetPendingLoopWork();
        SetLoopIn(CuePosition(index), index, false);
        SetLoopOut(CuePosition(outCache), outCache, false);
    } else {
        ClearLoopTriggers();
    }
    ReportCues();
}

}  // namespace tavu
