// Deck: the loop wrap. The trigger callback (audio thread) decides the jump, counts bars for a
// pending exit and makes a pending cut; what follows (events, cache captures, the grid snap of a
// cut) runs on the command thread when the callback's posts arrive.
#include <algorithm>

#include "engine/Deck.h"

namespace tavu {

namespace {
constexpr int kLoopInTrigger = 0;
constexpr int kLoopOutTrigger = 1;
constexpr std::int64_t kHalfBeatsPerBar = 8;
}  // namespace

int Deck::WrapLoop(bool backwards) {
    // Audio thread: atomics and posts only; no lock, no allocation, no cache fill.
    TriggerSet& triggers = chain_.Triggers();
    const std::int64_t in = triggers.GetTrigger(kLoopInTrigger).position;
    const std::int64_t out = triggers.GetTrigger(kLoopOutTrigger).position;
    const std::int64_t length = out - in;
    const std::int64_t step = gridStep_.load();
    const std::int64_t start = backwards ? out : in;

    // Bars are counted from the first wrap, which counts as a whole bar.
    std::int64_t count = kHalfBeatsPerBar * step;
    if (wrapStarted_.exchange(1) == 0) wrapCount_.store(count);
    else count = wrapCount_.fetch_add(length) + length;
    // Without a grid there is no bar to wait for: a pending exit happens at this wrap.
    const bool barComplete = step <= 0 || (count + 250) / step >= kHalfBeatsPerBar;

    if (exitPending_.load() == 0 || !barComplete) {
        triggers.SetPosition(start);  // the trigger set crossfades into it at the loop end
        Post(deck::kLoopWrapped, 0, 0);
    } else {
        triggers.ClearTrigger(kLoopInTrigger);
        triggers.ClearTrigger(kLoopOutTrigger);
        exitPending_.store(0);
        halvePending_.store(0);
        // A loop under a beat would end almost as it is left: it plays once more.
        if (length < 2 * step + 400) triggers.SetPosition(start);
        Post(deck::kLoopExited, 0, 0);
    }
    if (count >= kHalfBeatsPerBar * step) wrapCount_.store(0);

    if (autoLoopArmed_.exchange(0) != 0) {
        Post(deck::kAutoLoopState, 0, 0);
        Post(deck::kLoopStarted, length, 0);
    }
    if (halvePending_.exchange(0) != 0) {
        // The cut waited for this wrap. Its grid snap (a few frames at most) follows on the
        // command thread, long before playback reaches the new end.
        const std::int64_t half = length / 2;
        if (backwards) triggers.MoveTrigger(kLoopInTrigger, out - half);
        else triggers.MoveTrigger(kLoopOutTrigger, in + half);
        Post(deck::kLoopHalved, 0, 0);
    }
    return 1;
}

void Deck::OnLoopWrapped() {
    // A point whose audio no valid cache holds (its capture found the ring without it, or the
    // cache was given up since) is captured again, for the next wrap.
    if (!LoopArmed()) return;
    const std::int64_t block = std::max<std::int64_t>(1, BlockFrames());
    CueCacheSource& source = chain_.Source();
    const std::int64_t in = LoopIn(), out = LoopOut();
    if (out != 0 && source.FindCache(out, block, chain_.Ratio()) < 0) Capture(LoopOutCache(), out);
    if (in != 0 && source.FindCache(in, block, chain_.Ratio()) < 0) Capture(LoopInCache(), in);
    PrepareLoopJump();  // a seek since may have taken the jump buffer
}

void Deck::OnLoopHalved() {
    std::int64_t in = LoopIn(), out = LoopOut();
    const std::int64_t half = out - in;
    const std::int64_t step = gridStep_.load();
    if (in == 0 || out == 0 || half <= 0) return;
    // Near a whole beat the new end goes onto the grid.
    const bool snap = step != 0 && half > 3 * step && 2 * step - (half % (2 * step)) < 200;
    if (!ReadingBackwards()) {
        if (snap) {
            out = SnapToGrid(in + half).position;
            chain_.Triggers().MoveTrigger(kLoopOutTrigger, out);
        }
        Capture(LoopOutCache(), out);
    } else {
        if (snap) {
            in = SnapToGrid(out - half).position;
            chain_.Triggers().MoveTrigger(kLoopInTrigger, in);
        }
        Capture(LoopInCache(), in);
    }
    PrepareLoopJump();
    Broadcast(deck::kLoopCutEvent, cueIndex_, ToMs(out - in));
    ReportCues();
}

}  // namespace tavu
