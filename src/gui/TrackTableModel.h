// TrackTableModel: the record case's rows. A table model over one TrackList whose row count is the
// list's CountTracks and whose cells come from a ListPageCache, so a list of any length is shown
// while at most a few pages of formatted rows are held. Column c of the model is ColumnId c; the
// header's display order and widths are the view's business.
//
// The count and the pages are read on Reload only (after the list's rows or order changed);
// between reloads the model answers from what it read, so a row number and its cells always come
// from one reading of the list. KeyAt gives the track key of a shown row, which is what the view
// keeps its selection by.
//
// Threads: the GUI thread (the list's queries run on its SourceList's connection, which the GUI
// thread owns). Owner: the record case list; it holds one reference on the list it shows.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include <cstdint>
#include <memory>

#include "core/RefObject.h"
#include "library/ListPageCache.h"
#include "library/TrackList.h"

namespace tavu::gui {

// Counts the page reads of a list (the benchmark and the tests read it; one increment per read).
class CountingPageReader final : public library::ListPageReader {
public:
    void SetList(const library::TrackList* list) { reader_.SetList(list); }
    std::int64_t CountRows() override { return reader_.CountRows(); }
    int ReadRows(library::ListRow* rows, std::int64_t offset, int limit) override {
        ++reads_;
        return reader_.ReadRows(rows, offset, limit);
    }
    std::int64_t Reads() const { return reads_; }

private:
    library::TrackListPageReader reader_{nullptr};
    std::int64_t reads_ = 0;
};

class TrackTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // Rows W holds: more than the tallest window shows with the most compact rows, plus a margin
    // for scrolling, so repaints never move W back and forth.
    static constexpr int kWindowRows = 200;

    // The header titles and alignments of ColumnId 0 to 21.
    static QString ColumnTitle(int columnId);
    static Qt::Alignment ColumnAlignment(int columnId);

    explicit TrackTableModel(QObject* parent = nullptr);
    ~TrackTableModel() override;

    // Shows list (null: nothing), with one reference of the model's own, and reloads.
    void SetList(library::TrackList* list);
    library::TrackList* List() const { return list_.get(); }
    // Reads the count afresh and refills the pages; the rows are announced as reset.
    void Reload();
    // Ahead of drawing rows first ... last: moves the cache's window towards them.
    void Prefetch(int first, int last);
    // Track key of a row as last read; -1 when the row is not held or not a row.
    std::int64_t KeyAt(int row);
    // Header arrow: the sort column and the arrow it shows (up ascending, down descending).
    void SetSortArrow(int columnId, const QIcon& icon);

    std::int64_t PageReads() const { return reader_.Reads(); }
    const library::ListPageCache& Cache() const { return *cache_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    Ref<library::TrackList> list_;
    CountingPageReader reader_;
    std::unique_ptr<library::ListPageCache> cache_;
    int rows_ = 0;
    int sortColumn_ = -1;
    QIcon sortIcon_;
};

}  // namespace tavu::gui
