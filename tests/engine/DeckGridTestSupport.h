// Tracks with hand-made cue lists and beat grids for the deck's grid, end mark and sync tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "DeckTestSupport.h"
#include "analysis/BeatFile.h"
#include "analysis/BeatGridReader.h"
#include "library/CueList.h"

namespace tavu::test {

// A grid in source frames: an entry every half beat from `firstFrame`, every eighth one (from
// entry 0) a bar start, stored negated.
inline std::vector<std::int64_t> HalfBeatEntries(double bpm, int rate, std::int64_t firstFrame, int count) {
    const auto step = static_cast<std::int64_t>(std::trunc(rate * 60.0 / (bpm * 2.0)));
    std::vector<std::int64_t> entries;
    for (int i = 0; i < count; ++i) {
        const std::int64_t at = firstFrame + step * i;
        entries.push_back(i % 8 == 0 ? -at : at);
    }
    return entries;
}

inline std::vector<std::int64_t> GridItems(const std::vector<std::int64_t>& entries, double bpm, int rate,
                                           int listSize) {
    const std::string bytes = BeatFileBytes(entries, {0, rate, float(bpm), listSize, 0});
    std::vector<std::int64_t> items;
    BeatGridItemsFromBytes(bytes, &items, nullptr);
    return items;
}

// Cue points at these source frames (cue 1 is the start, cue 2 the end).
inline void SetCues(library::TrackRecord& record, const std::vector<std::int64_t>& positions) {
    auto list = Ref<library::CueList>::Adopt(new library::CueList);
    for (std::int64_t p : positions) list->Points().push_back({1, p, 0});
    record.SetCueList(list.get());
}

// Copies the grid a deck hands out with event 1052 during the broadcast, as listeners must.
class GridCopy : public Listener {
public:
    explicit GridCopy(std::size_t count) : count_(count) {}
    void OnNotify(int, Word code, Word value, Word) override {
        std::lock_guard lock(mutex_);
        if (code == deck::kGrid) {
            grid_.clear();
            const auto* entries = WordToPointer<const std::int32_t>(value);
            if (entries != nullptr) grid_.assign(entries, entries + count_);
        } else if (code == deck::kGridOffset) {
            offset_ = static_cast<std::int32_t>(value);
        }
    }
    std::vector<std::int32_t> Grid() {
        std::lock_guard lock(mutex_);
        return grid_;
    }
    std::int32_t Offset() {
        std::lock_guard lock(mutex_);
        return offset_;
    }

private:
    std::mutex mutex_;
    std::size_t count_;
    std::vector<std::int32_t> grid_;
    std::int32_t offset_ = -1;
};

// The extra word of the last event with this code, or -1.
inline Word LastExtra(const std::vector<Event>& events, Word code) {
    Word extra = -1;
    for (const Event& e : events)
        if (e.code == code) extra = e.extra;
    return extra;
}

inline std::vector<Word> GridCodes(const std::vector<Event>& events) {
    std::vector<Word> codes;
    for (const Event& e : events)
        if (IsGridEvent(e.code) || e.code == deck::kEndOfTrack) codes.push_back(e.code);
    return codes;
}

}  // namespace tavu::test
