// ListPageCache: a bounded window onto a track list for views that scroll through lists of any
// length (the unit's lists, the record case). It keeps three pages of 50 formatted rows: F, the
// first 50 rows; L, the last 50; and W, a window of 50 rows between them that moves to where the
// view reads. So the first and last rows are always at hand, scrolling reads a page only every 25
// rows, and at most 150 rows are held whatever the list's length.
//
// W may be made larger than a page (windowRows): a view that shows more rows at once than a page
// holds would otherwise move W back and forth on every repaint. F and L always hold 50 rows.
//
// Each page keeps how many rows its read returned, so a list that shrank since the last Reload
// gives missing rows (null) instead of stale or unfilled ones.
//
// Threads: the thread that owns the reader (the list's connection), usually the GUI thread.
// Owner: its view; the reader must outlive it. The pages are allocated once, at construction.
#pragma once

#include <cstdint>
#include <memory>

#include "library/TrackList.h"

namespace tavu::library {

// Where the cache's rows come from: a row count and pages of formatted rows.
class ListPageReader {
public:
    virtual ~ListPageReader() = default;
    virtual std::int64_t CountRows() = 0;
    // Formats up to limit rows from offset into rows; the number of rows written.
    virtual int ReadRows(ListRow* rows, std::int64_t offset, int limit) = 0;
};

// A TrackList in its current sort and filter.
class TrackListPageReader final : public ListPageReader {
public:
    explicit TrackListPageReader(const TrackList* list) : list_(list) {}
    void SetList(const TrackList* list) { list_ = list; }
    std::int64_t CountRows() override;
    int ReadRows(ListRow* rows, std::int64_t offset, int limit) override;

private:
    const TrackList* list_;
};

class ListPageCache {
public:
    static constexpr int kPageRows = 50;

    // windowRows: the rows W holds (at least kPageRows; smaller values are raised to it).
    explicit ListPageCache(ListPageReader& reader, int windowRows = kPageRows);
    ~ListPageCache();
    ListPageCache(const ListPageCache&) = delete;
    ListPageCache& operator=(const ListPageCache&) = delete;

    // Reads the count afresh and refills the pages: F from row 0, L from count - 50 and W from 50.
    void Reload();
    // Row i as the last Reload counted the list; null when i is not a row or its page read came
    // back short. Moves W around i (start max(i - windowRows / 2, 50)) when i lies between F and L
    // outside it.
    const ListRow* Row(std::int64_t i);
    // Moves W by half its rows towards a view showing rows first ... last, ahead of its Row calls.
    void Prefetch(std::int64_t first, std::int64_t last);

    std::int64_t Count() const { return count_; }
    int WindowRows() const { return windowRows_; }
    // First row of each page and the rows it holds (for the tool and the tests).
    struct PageSpan {
        std::int64_t start = 0;
        int rows = 0;
    };
    PageSpan First() const { return Span(kFirst); }
    PageSpan Last() const { return Span(kLast); }
    PageSpan Window() const { return Span(kWindow); }

private:
    enum PageIndex { kFirst = 0, kLast = 1, kWindow = 2 };
    struct Page;

    void Fill(PageIndex page, std::int64_t start, std::int64_t rows);
    void MoveWindow(std::int64_t start);
    const ListRow* FromPage(PageIndex page, std::int64_t i) const;
    PageSpan Span(PageIndex page) const;

    // The highest start of W for the current count.
    std::int64_t LastWindowStart() const;

    ListPageReader& reader_;
    const int windowRows_;
    std::unique_ptr<Page[]> pages_;

    std::int64_t count_ = 0;
};

}  // namespace tavu::library
