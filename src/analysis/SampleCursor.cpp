/*
 * Gives indexed access to a SampleFile through two cached pages. Get and Set bound the index and
 * then ask SlotFor for the page. SlotFor finds a page or evicts the least recently used one,
 * writing it back first if it changed. Flush writes every changed page. Any read or write failure
 * sets failed_.
 */
#include "analysis/SampleCursor.h"

#include <algorithm>

namespace tavu {

SampleCursor::SampleCursor(SampleFile& file, std::int16_t outside) : file_(file), outside_(outside) {}

SampleCursor::Slot& SampleCursor::SlotFor(std::int64_t page) {
    // The fast path does not advance clock_. The last slot already holds the newest lastUse, so
    // eviction order stays correct.
    if (last_ != nullptr && last_->page == page) return *last_;  // most reads stay on one page
    ++clock_;
    for (Slot& slot : slots_) {
        if (slot.page == page) {
            slot.lastUse = clock_;
            last_ = &slot;
            return slot;
        }
    }
    // The slot with the older lastUse is replaced, and on a tie slot 0 is replaced. Its changes
    // are written back before it is reused.
    Slot& slot = slots_[0].lastUse <= slots_[1].lastUse ? slots_[0] : slots_[1];
    WriteBack(slot);
    if (slot.samples.empty()) slot.samples.resize(SampleFile::kPageSamples);
    const std::int64_t first = page * SampleFile::kPageSamples;
    // The last page may be partial. With 1,200,000 samples, page 2 starts at 1,000,000 and uses
    // 200,000 samples.
    slot.used = std::min(SampleFile::kPageSamples, file_.Count() - first);
    slot.page = page;
    slot.lastUse = clock_;
    last_ = &slot;
    if (!file_.Read(first, slot.samples.data(), std::size_t(slot.used))) {
        failed_ = true;
        // A page that cannot be read reads as `outside` and is still cached.
        std::fill(slot.samples.begin(), slot.samples.end(), outside_);
    }
    return slot;
}

void SampleCursor::WriteBack(Slot& slot) {
    if (slot.page < 0 || !slot.dirty) return;
    if (!file_.Write(slot.page * SampleFile::kPageSamples, slot.samples.data(), std::size_t(slot.used)))
        failed_ = true;
    // dirty is cleared after the attempt, and a failure stays recorded only in failed_.
    slot.dirty = false;
}

std::int16_t SampleCursor::Get(std::int64_t index) {
    if (index < 0 || index >= file_.Count()) return outside_;
    Slot& slot = SlotFor(index / SampleFile::kPageSamples);
    return slot.samples[std::size_t(index % SampleFile::kPageSamples)];
}

void SampleCursor::Set(std::int64_t index, std::int16_t value) {
    if (index < 0 || index >= file_.Count()) return;
    Slot& slot = SlotFor(index / SampleFile::kPageSamples);
    slot.samples[std::size_t(index % SampleFile::kPageSamples)] = value;
    slot.dirty = true;
}

bool SampleCursor::Flush() {
    for (Slot& slot : slots_) WriteBack(slot);
    return !failed_;
}

}  // namespace tavu
