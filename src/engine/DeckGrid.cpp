// Deck: the loaded track's start and end points, its beat grid, snapping to the grid, grid shifts,
// and the marks near the end of the track that drive the autopilot.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "analysis/BeatGridReader.h"
#include "engine/Deck.h"
#include "library/CueList.h"
#include "library/TrackRecord.h"

namespace tavu {

namespace {
constexpr int kStartCue = 1;  // the automatic start cue's place in the cue list
constexpr int kEndCue = 2;    // the automatic end cue's place
constexpr int kEndSectionTrigger = 4;
constexpr int kEndPointTrigger = 5;
constexpr int kLastMarkTrigger = 6;
constexpr int kTrackEndTrigger = 7;
constexpr std::int64_t kSnapRange = 10000;  // frames
constexpr int kShiftUnitsPerBeat = 120;
constexpr int kGridEntriesPerBar = 8;

TriggerSet::Trigger EndMark(std::int64_t position) {
    TriggerSet::Trigger trigger;
    trigger.position = position;
    trigger.mode = TriggerSet::kForwardOnly;
    trigger.oneShot = true;
    trigger.rearm = true;
    trigger.cacheIndex = 0;
    return trigger;
}

std::int32_t ToDeviceEntry(std::int64_t stored, double factor) {
    const double scaled = std::trunc(double(stored) * factor);
    constexpr double kMax = double(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::clamp(scaled, -kMax, kMax));
}
}  // namespace

void Deck::SelfListener::OnNotify(int, Word code, Word value, Word) {
    switch (code) {
        case deck::kLength:
            if (value != 0) deck_.OnLengthKnown();
            break;
        case deck::kLoaded:
            deck_.OnTrackLoaded(WordToPointer<library::TrackRecord>(value));
            break;
        case deck::kUnloaded:
            deck_.OnLoopOwnEvent(code);  // auto loop off and the loop left before the triggers go
            deck_.OnTrackUnloaded();
            break;
        case deck::kEndOfTrack:
        case deck::kAtStart:
        case deck::kAtCue:
        case deck::kPaused:
            deck_.OnLoopOwnEvent(code);
            break;
        case deck::kRate:
            deck_.Broadcast(deck::kCurrentBpm, FloatToWord(WordToFloat(value) * deck_.trackBpm_), deck_.gridStep_);
            break;
        default:
            break;
    }
}

std::int64_t Deck::DeviceRate() const { return chain_.Converter().OutputRate(); }

float Deck::CurrentBpm() const { return static_cast<float>(std::fabs(double(pitch_) * 1e-8 * trackBpm_)); }

// ---- load, length, unload -----------------------------------------------------------------------

void Deck::OnTrackLoaded(library::TrackRecord* track) {
    startPoint_ = endPoint_ = alignedStart_ = 0;
    gridOffset_ = 0;
    gridShift_ = 0;
    gridCount_ = 0;
    hasGrid_ = false;
    if (track != nullptr) {
        ReadCuePoints(track);
        ReadGrid(track);
    }
    BroadcastGrid();
    if (track == nullptr) {
        Broadcast(deck::kCurrentBpm, FloatToWord(0.0f), 0);
        Broadcast(deck::kMsPerBeat, 0, 0);
    } else {
        if (trackBpm_ <= 0.0f) gridStep_ = 0;
        const float rate = static_cast<float>(double(chain_.Rate().GetRate()) * 1e-8);
        Broadcast(deck::kCurrentBpm, FloatToWord(rate * trackBpm_), gridStep_);
        Broadcast(deck::kMsPerBeat, trackBpm_ > 0.0f ? static_cast<Word>(std::trunc(60000.0 / trackBpm_)) : 0, 0);
        if (hasGrid_) FindAlignedStart();
    }
    chain_.SetPosition(StartPosition());
    PrimeIfStopped();
    if (track != nullptr) PlaceEndMarks();
}

void Deck::ReadCuePoints(library::TrackRecord* track) {
    library::CueList* cues = nullptr;
    track->GetCueList(&cues);
    const double ratio = chain_.Ratio();
    if (cues != nullptr) {
        const auto& points = cues->Points();
        if (points.size() >= 4) {
            startPoint_ = static_cast<std::int64_t>(std::trunc(double(points[kStartCue].position) * ratio));
            endPoint_ = static_cast<std::int64_t>(std::trunc(double(points[kEndCue].position) * ratio));
        }
        cues->Release();
    }
    if (startPoint_ < 0 || startPoint_ >= chain_.GetLength()) startPoint_ = 0;
    SanitiseEndPoint();
    alignedStart_ = startPoint_;
}

void Deck::SanitiseEndPoint() {
    // The end cue may lie past the length (or be missing, or before the start); the marks would
    // then never fire and the next track never start. Such an end falls back to length - 5 s.
    const std::int64_t length = chain_.GetLength();
    if (length <= 0) return;
    if (endPoint_ > 0 && endPoint_ > startPoint_ && endPoint_ < length) return;
    const std::int64_t tail = 5 * DeviceRate();
    endPoint_ = length > tail ? length - tail : length;
}

void Deck::ReadGrid(library::TrackRecord* track) {
    if (track->GetBeatGridCount() == 0) return;
    const BeatGridView grid = ReadBeatGrid(track->GetBeatGrid());
    // A damaged grid, or one without a step, counts as no grid.
    if (!grid.valid || grid.listSize <= 0 || grid.sampleRate <= 0 || grid.syncLength <= 0) return;
    const double factor = double(DeviceRate()) / double(grid.sampleRate);
    gridStep_ = static_cast<std::int32_t>(std::trunc(double(grid.syncLength) * factor));
    const std::size_t count = std::min<std::size_t>(std::size_t(grid.listSize), grid.entries.size());
    if (gridList_.size() < count + 1) gridList_.resize(count + 1);
    std::fill(gridList_.begin(), gridList_.end(), 0);
    for (std::size_t i = 0; i < count; ++i) gridList_[i] = ToDeviceEntry(grid.entries[i], factor);
    gridCount_ = static_cast<int>(count);
    loadedGrid_.assign(gridList_.begin(), gridList_.begin() + count);
    hasGrid_ = true;
}

void Deck::FindAlignedStart() {
    if (gridCount_ <= 4) return;
    int k = 0;
    while (k < gridCount_ && !(gridList_[k] < 0 && std::abs(std::int64_t(gridList_[k])) >= startPoint_)) ++k;
    if (k >= gridCount_) return;
    const std::int64_t near = DeviceRate() / 20;
    std::int64_t x = std::abs(std::int64_t(gridList_[k]));
    if (x - startPoint_ <= near || k == 0) {
        alignedStart_ = x;
        return;
    }
    // Back towards the start point, a half beat at a time, then onto a whole beat of the bar.
    int steps = 0;
    int j = k;
    while (j > 0 && std::abs(std::int64_t(gridList_[j])) - startPoint_ >= near) {
        --j;
        ++steps;
    }
    x = std::abs(std::int64_t(gridList_[j]));
    alignedStart_ = std::max<std::int64_t>(0, x - ((steps % 2) != 0 ? gridStep_.load() : 0));
}

void Deck::PlaceEndMarks() {
    if (endPoint_ <= 0) return;
    std::int64_t mark = endPoint_;
    if (quantize_ != 0 && hasGrid_ && gridCount_ - 1 > 1) {
        // The last bar start before the end, but only within one bar of it: a grid that stops
        // early must not move the transition minutes ahead.
        for (int i = gridCount_ - 1; i >= 2; --i) {
            const std::int64_t magnitude = std::abs(std::int64_t(gridList_[i]));
            if (gridList_[i] < 0 && magnitude < endPoint_) {
                if (magnitude > 0 && endPoint_ - magnitude <= std::int64_t(kGridEntriesPerBar) * gridStep_) mark = magnitude;
                break;
            }
        }
    }
    SetEndMarks(mark);
}

void Deck::SetEndMarks(std::int64_t p) {
    // The end section starts 15 s ahead; closer to the start than that it starts with playback, so
    // its event still comes before the end point's.
    const std::int64_t section = std::max<std::int64_t>(0, p - 15 * DeviceRate());
    TriggerSet& triggers = chain_.Triggers();
    triggers.SetTrigger(kEndSectionTrigger, EndMark(section));
    triggers.SetTrigger(kEndPointTrigger, EndMark(p));
    triggers.SetTrigger(kLastMarkTrigger, EndMark(p + 5 * DeviceRate()));
}

void Deck::OnLengthKnown() {
    const std::int64_t length = chain_.GetLength();
    if (!HasTrack() || length <= 0) return;
    if (endPoint_ >= length) {
        SanitiseEndPoint();
        PlaceEndMarks();
    }
    chain_.Triggers().SetTrigger(kTrackEndTrigger, EndMark(length));
}

void Deck::OnTrackUnloaded() {
    for (int i = 0; i < TriggerSet::kTriggers; ++i) chain_.Triggers().ClearTrigger(i);
    trackBpm_ = 0.0f;
    Broadcast(deck::kMsPerBeat, 0, 0);
    if (sync_.exchange(0) != 0) Broadcast(deck::kSyncEvent, 0, 0);
    std::fill(gridList_.begin(), gridList_.end(), 0);
    std::fill(loadedGrid_.begin(), loadedGrid_.end(), 0);
    hasGrid_ = false;
    gridOffset_ = 0;
    gridShift_ = 0;
    startPoint_ = endPoint_ = alignedStart_ = 0;
}

void Deck::BroadcastGrid() {
    Broadcast(deck::kGrid, hasGrid_ ? PointerToWord(gridList_.data()) : 0, static_cast<Word>(DeviceRate()));
    Broadcast(deck::kGridOffset, gridOffset_, static_cast<Word>(DeviceRate()));
}

// ---- snapping and shifting ----------------------------------------------------------------------

Deck::Snap Deck::SnapToGrid(std::int64_t position) const {
    if (gridStep_ <= 0) return {position, false};
    std::int64_t i = position / gridStep_;
    if (quantize_ == 0 || i < 0 || i >= std::int64_t(gridCount_) - 1) return {position, false};
    if (i == 0) i = 1;
    int candidate = -1;
    std::int64_t best = 0;
    for (std::int64_t j = i - 1; j <= i + 1; ++j) {
        const std::int64_t d = std::llabs(std::abs(std::int64_t(gridList_[j])) + gridOffset_ - position);
        if (d >= kSnapRange) continue;
        if (candidate < 0 || d < best) {
            candidate = static_cast<int>(j);
            best = d;
        }
    }
    if (candidate < 0) return {position, false};
    return {std::abs(std::int64_t(gridList_[candidate])) + gridOffset_, gridList_[candidate] < 0};
}

void Deck::ShiftGrid(Word k) {
    if (!HasTrack() || gridCount_ == 0 || !hasGrid_) return;
    // More than a beat at once is no control's step; it would need several bar moves.
    if (k <= -kShiftUnitsPerBeat || k >= kShiftUnitsPerBeat) return;
    int shift = 0;
    if (k == 0) {
        // A reset puts the bars back where the load left them, whatever earlier wraps moved.
        std::copy(loadedGrid_.begin(), loadedGrid_.end(), gridList_.begin());
    } else {
        shift = gridShift_ + static_cast<int>(k);
        if (shift >= kShiftUnitsPerBeat) MoveBarStarts(2);
        else if (shift < 0) MoveBarStarts(6);
    }
    gridShift_ = ((shift % kShiftUnitsPerBeat) + kShiftUnitsPerBeat) % kShiftUnitsPerBeat;
    gridOffset_ = (gridStep_ / 60) * gridShift_;
    Broadcast(deck::kGridOffset, gridOffset_, static_cast<Word>(DeviceRate()));
    Broadcast(deck::kGrid, PointerToWord(gridList_.data()), static_cast<Word>(DeviceRate()));
}

void Deck::MoveBarStarts(int entriesLater) {
    int j = 0;
    while (j < gridCount_ && gridList_[j] >= 0) ++j;
    // Without a bar start (a short or zeroed grid) there are no bars to move.
    if (j >= gridCount_) return;
    for (int i = 0; i < gridCount_; ++i) gridList_[i] = std::abs(gridList_[i]);
    for (int i = (j + entriesLater) % kGridEntriesPerBar; i < gridCount_; i += kGridEntriesPerBar) {
        gridList_[i] = -gridList_[i];
    }
}

}  // namespace tavu
