// SampleCursor: random access to one SampleFile, one sample at a time, for the stages that look
// back and ahead of where they are (the start search, the onset scan and its comb, the mark count,
// the beat list, the bar starts). Two pages are held, so a look across a page boundary, or a comb
// that spans two pages, does not reload a page per sample. Every index is bounded: a read outside
// [0, Count()) gives `outside` and a write there is dropped, so no stage ever reaches past the
// signal it analyses. Changed pages are written back when they leave or at Flush.
//
// Threads: the analysis thread only. Ownership: borrows the file; holds two pages of memory.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/SampleFile.h"

namespace tavu {

class SampleCursor {
public:
    explicit SampleCursor(SampleFile& file, std::int16_t outside = 0);

    std::int64_t Count() const { return file_.Count(); }
    std::int16_t Get(std::int64_t index);
    void Set(std::int64_t index, std::int16_t value);
    // Writes changed pages back; false when a write failed (also remembered in Failed()).
    bool Flush();
    bool Failed() const { return failed_; }

private:
    struct Slot {
        std::int64_t page = -1;
        std::int64_t used = 0;  // samples of the page inside the file
        bool dirty = false;
        std::uint64_t lastUse = 0;
        std::vector<std::int16_t> samples;
    };
    Slot& SlotFor(std::int64_t page);
    void WriteBack(Slot& slot);

    SampleFile& file_;
    const std::int16_t outside_;
    std::array<Slot, 2> slots_;
    Slot* last_ = nullptr;  // the slot of the previous access
    std::uint64_t clock_ = 0;
    bool failed_ = false;
};

}  // namespace tavu
