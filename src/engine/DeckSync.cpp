// Deck: beat sync (on at once while stopped, at the next bar start while playing), the sync offset,
// manual tempo, aligned starts and tempo matching to the other deck.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/Deck.h"

namespace tavu {

namespace {
constexpr int kSyncTrigger = 2;
constexpr int kSyncOffsetStep = 5;
constexpr int kSyncOffsetLimit = 100;
constexpr int kGridShiftSteps[] = {1, -1, 12, -12, 30, -30};  // controls 72 ... 77
// The rate stage's limit, as a pitch.
constexpr double kMaxMatchRatio = 64.0;
}  // namespace

void Deck::HandleSyncPress(int control) {
    using namespace deck;
    switch (control) {
        case kSyncToggle: Post(kSetSync, BeatSyncOn() ? 0 : 1, 0); break;
        case kManualTempoToggle: Post(kSetManualTempo, manualTempo_ != 0 ? 0 : 1, 0); break;
        case kAlignStartToggle: Post(kSetAlignStart, alignStart_ != 0 ? 0 : 1, 0); break;
        case kSyncOffsetUp: Post(kSetSyncOffset, syncOffset_ + kSyncOffsetStep, 0); break;
        case kSyncOffsetDown: Post(kSetSyncOffset, syncOffset_ - kSyncOffsetStep, 0); break;
        default:
            if (control >= kGridShiftFirst && control <= kGridShiftLast)
                Post(kShiftGrid, kGridShiftSteps[control - kGridShiftFirst], 0);
            break;
    }
}

void Deck::SetSync(Word flag, Word extra) {
    // Without a track, a grid step or a tempo there is nothing to be in sync with.
    if (!HasTrack() || gridStep_ == 0) {
        Broadcast(deck::kSyncEvent, 0, extra);
        return;
    }
    const float bpm = CurrentBpm();
    TriggerSet& triggers = chain_.Triggers();
    if (flag == 0) {
        triggers.ClearTrigger(kSyncTrigger);
        sync_ = 0;
        Broadcast(deck::kSyncEvent, 0, FloatToWord(bpm));
        Post(deck::kSetPitchRatio, FloatToWord(float(double(pitch_) * 1e-8)), 0);
        Broadcast(deck::kPitchFollowsFader, 0, 0);
        return;
    }
    if (paused_ == 0 && GateRuns()) {
        // Playing: sync starts with the next bar, when trigger 2 fires.
        Broadcast(deck::kSyncPending, 0, 0);
        const std::int64_t i = SnapToGrid(Position()).position / gridStep_;
        std::int64_t target = 0;  // the list's terminating entry: fires at once
        for (std::int64_t j = std::max<std::int64_t>(0, i + 1); j < gridCount_; ++j) {
            if (gridList_[j] < 0) {
                target = std::abs(std::int64_t(gridList_[j]));
                break;
            }
        }
        TriggerSet::Trigger trigger;
        trigger.position = target + gridOffset_;
        trigger.mode = TriggerSet::kBoth;
        trigger.oneShot = true;
        trigger.rearm = false;
        trigger.cacheIndex = 0;
        triggers.SetTrigger(kSyncTrigger, trigger);
        return;
    }
    sync_ = 1;
    Broadcast(deck::kSyncEvent, 1, FloatToWord(bpm));
}

void Deck::StartPendingSync() {
    TriggerSet& triggers = chain_.Triggers();
    if (!triggers.IsArmed(kSyncTrigger)) return;
    triggers.ClearTrigger(kSyncTrigger);
    sync_ = 1;
    Broadcast(deck::kSyncEvent, 1, FloatToWord(CurrentBpm()));
}

void Deck::OnSyncStarted() {
    // The trigger callback already set the flag; the event comes from this thread. A start that an
    // unload or a switch-off overtook has nothing to report.
    if (sync_.load() == 0) return;
    Broadcast(deck::kSyncEvent, 1, FloatToWord(CurrentBpm()));
}

void Deck::SetSyncOffset(Word value) {
    syncOffset_ = static_cast<int>(std::clamp<Word>(value, -kSyncOffsetLimit, kSyncOffsetLimit));
    const double quarter = std::floor(double(DeviceRate()) / 40.0);
    syncOffsetFrames_ = static_cast<std::int64_t>(std::trunc(quarter * syncOffset_ * -0.01));
    Broadcast(deck::kSyncOffsetEvent, syncOffset_, 0);
}

void Deck::SetManualTempo(Word flag) {
    manualTempo_ = flag != 0 ? 1 : 0;
    if (manualTempo_ != 0) {
        Post(deck::kSetPitchRatio, FloatToWord(float(double(pitch_) * 1e-8)), 0);
        Broadcast(deck::kPitchFollowsFader, 0, 0);
    }
    Broadcast(deck::kManualTempoEvent, manualTempo_, 0);
}

void Deck::SetAlignStart(Word flag) {
    alignStart_ = flag != 0 ? 1 : 0;
    Broadcast(deck::kAlignStartEvent, alignStart_, 0);
}

void Deck::MatchTempo(float bpm) {
    // A deck without a tempo cannot be matched (the pitch would be infinite).
    if (!std::isfinite(bpm) || bpm <= 0.0f || trackBpm_ <= 0.0f) return;
    const double ratio = double(bpm) / double(trackBpm_);
    if (ratio > kMaxMatchRatio) return;
    pitch_ = static_cast<std::int64_t>(std::trunc(ratio * double(kUnity)));
    ApplyPitchToRateStage();
    Broadcast(deck::kRate, FloatToWord(float(double(pitch_) * 1e-8)), 0);
}

}  // namespace tavu
