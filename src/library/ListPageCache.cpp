/*
 * Serves rows of a list of any length from three fixed buffers: F for the first rows, L for the
 * last and a movable window W between them. Reload counts the list and fills all three pages. Row
 * and Prefetch then go through MoveWindow and Fill to refill only W as the reader moves. Each page
 * stores its start and how many rows its read returned, so a short read yields null rather than
 * stale rows.
 */
#include "library/ListPageCache.h"

#include <algorithm>

namespace tavu::library {

std::int64_t TrackListPageReader::CountRows() { return list_ != nullptr ? list_->CountTracks(0) : 0; }

// With no list nothing is read; otherwise the count is whatever ReadPage reports through read.
int TrackListPageReader::ReadRows(ListRow* rows, std::int64_t offset, int limit) {
    if (list_ == nullptr) return 0;
    int read = 0;
    list_->ReadPage(rows, offset, limit, &read);
    return read;
}

struct ListPageCache::Page {
    std::int64_t start = 0;
    int rows = 0;
    int capacity = 0;
    std::unique_ptr<ListRow[]> row;
};

ListPageCache::ListPageCache(ListPageReader& reader, int windowRows)
    : reader_(reader), windowRows_(std::max(windowRows, static_cast<int>(kPageRows))), pages_(new Page[3]) {
    for (int i = 0; i < 3; ++i) {
        pages_[i].capacity = i == kWindow ? windowRows_ : kPageRows;
        pages_[i].row.reset(new ListRow[static_cast<std::size_t>(pages_[i].capacity)]);
    }
}

ListPageCache::~ListPageCache() = default;

// Both the request and the reader's answer are clamped to the page's capacity, so a reader
// reporting too many rows cannot make FromPage index past the buffer.
void ListPageCache::Fill(PageIndex index, std::int64_t start, std::int64_t rows) {
    Page& page = pages_[index];
    page.start = start;
    page.rows = 0;
    const int limit = static_cast<int>(std::clamp<std::int64_t>(rows, 0, page.capacity));
    if (limit == 0) return;
    page.rows = std::clamp(reader_.ReadRows(page.row.get(), start, limit), 0, limit);
}

// Every page is emptied first, so a page left unfilled keeps no rows from before. With count 120:
// F holds 0–49, L holds 70–119, and W starts at 50 with min(50, 20) = 20 rows.
void ListPageCache::Reload() {
    count_ = std::max<std::int64_t>(reader_.CountRows(), 0);
    for (int i = 0; i < 3; ++i) pages_[i].start = 0, pages_[i].rows = 0;
    Fill(kFirst, 0, std::min<std::int64_t>(count_, kPageRows));
    if (count_ > kPageRows) Fill(kLast, count_ - kPageRows, kPageRows);
    if (count_ - kPageRows > kPageRows) Fill(kWindow, kPageRows, std::min<std::int64_t>(windowRows_, count_ - 2 * kPageRows));
}

// With count 300 and 50 window rows this gives 200, so W ends where L begins; it never goes below
// 50.
std::int64_t ListPageCache::LastWindowStart() const {
    return std::max<std::int64_t>(count_ - kPageRows - windowRows_, kPageRows);
}

void ListPageCache::MoveWindow(std::int64_t start) {
    Fill(kWindow, start, std::min<std::int64_t>(windowRows_, count_ - kPageRows - start));
}

const ListRow* ListPageCache::FromPage(PageIndex index, std::int64_t i) const {
    const Page& page = pages_[index];
    const std::int64_t offset = i - page.start;
    if (offset < 0 || offset >= page.rows) return nullptr;
    return &page.row[offset];
}

// With count 300 and i 130, W moves to start 105 and holds rows 105–154.
const ListRow* ListPageCache::Row(std::int64_t i) {
    if (i < 0 || i >= count_) return nullptr;
    if (i < kPageRows) return FromPage(kFirst, i);
    if (i >= count_ - kPageRows) return FromPage(kLast, i);
    const Page& window = pages_[kWindow];
    if (i < window.start || i >= window.start + windowRows_)
        MoveWindow(std::max<std::int64_t>(i - windowRows_ / 2, kPageRows));
    return FromPage(kWindow, i);
}

// Returns when the shown rows lie wholly in F or L, or when no rows lie between them.
void ListPageCache::Prefetch(std::int64_t first, std::int64_t last) {
    if (last < kPageRows || first >= count_ - kPageRows || count_ <= 2 * kPageRows) return;
    const std::int64_t start = pages_[kWindow].start;
    std::int64_t moved = start;
    if (first < start)
        moved = std::max<std::int64_t>(start - windowRows_ / 2, kPageRows);
    else if (last >= start + windowRows_)
        moved = std::min<std::int64_t>(start + windowRows_ / 2, LastWindowStart());
    if (moved != start) MoveWindow(moved);
}

ListPageCache::PageSpan ListPageCache::Span(PageIndex index) const {
    return {pages_[index].start, pages_[index].rows};
}

}  // namespace tavu::library
