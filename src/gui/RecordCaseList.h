// RecordCaseList: the record case's table of tracks. It shows the current TrackList through a
// TrackTableModel, lays out the header from the list's column settings (widths, order, hidden
// columns) and stores a drag or resize back with SetColumn and RequestSaveSettings; a header click
// sorts by that ColumnId (each column keeps its own direction; the list's sort column starts from
// the list's saved order, so the first click turns it around).
//
// The selection is kept as track keys, not row numbers: the library is saved at any time (a deck
// load stamps Date Modified, a counted play changes Play Count, the scan sets BPM), and a list
// sorted by such a column moves its tracks between rows. After every refetch the selected keys
// are found again (IndexOfKey) and their rows selected; Delete and Get Info use the keys as they
// are when the user confirms. Keys are collected when the selection changes: from the held rows
// for small selections, otherwise with one ordered key-only query over the selected span.
//
// Threads: the GUI thread only. Owner: the RecordCaseView, which delivers the list's messages.
#pragma once

#include <QIcon>
#include <QTableView>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "library/ColumnIds.h"
#include "library/TrackList.h"

namespace tavu::gui {

class TrackTableModel;

class RecordCaseList final : public QTableView {
    Q_OBJECT
public:
    // Selections up to this many rows take their keys from the held rows; larger ones from one
    // key-only query. Also the most keys re-found one by one after a refetch.
    static constexpr int kKeysByRowLimit = 64;

    RecordCaseList(const QIcon& arrowUp, const QIcon& arrowDown, QWidget* parent);
    ~RecordCaseList() override;

    TrackTableModel& Model() { return *model_; }
    library::TrackList* List() const;

    // --- The list control's messages, delivered by the view ---
    // It becomes the current list (null: none): columns rebuilt, arrow set, rows reloaded.
    void ShowList(library::TrackList* list);
    // Rows refetched with a new count; the selection is found again by key (saves, sort changes).
    void Refetch();
    // Rows reloaded and the selection cleared (filter changes, tracks added or removed).
    void ReloadClearingSelection();
    // Header order and a column's width into the list's settings, then saved.
    void StoreOrder();
    void StoreWidth(int columnId);
    // The header's arrow on the sort column.
    void ShowSortArrow(int columnId, int sortOrder);

    // --- Selection ---
    // The selected tracks' keys in row order, as last collected.
    const std::vector<std::int64_t>& SelectedKeys() const { return selectedKeys_; }
    // The first selected track's key; -1 without a selection.
    std::int64_t FirstSelectedKey() const { return selectedKeys_.empty() ? -1 : selectedKeys_.front(); }
    // Selects only the row of key and scrolls it into view (a row below the top row brings the
    // row a page further down into view as well); a key not in the list selects nothing.
    void ShowTrack(std::int64_t key);
    // Clears the selection and scrolls the row of key into view.
    void ScrollToTrack(std::int64_t key);
    void SelectNone();

    // Called when the selection (by key) changed through the user; the view posts the pick.
    std::function<void()> onSelectionKeysChanged;
    // Enter or a double click on a row (after the selection was handled).
    std::function<void()> onActivated;
    // A header click on ColumnId (sorting is the view's business).
    std::function<void(int columnId)> onSortClicked;
    // The header was dragged or a column resized by the user (the view posts the list messages).
    std::function<void()> onOrderChanged;
    std::function<void(int columnId)> onWidthChanged;

    // A column resize ends once the user stops dragging for a moment; then each resized column's
    // width is reported (the tests end it by hand).
    QTimer& ResizeEndTimer() { return resizeEnd_; }
    void FinishResize();

    // The sort direction a click on columnId asks for next (for the tests).
    int NextSortOrder(int columnId) const;
    // Toggles the column's flag and returns the new direction.
    int ToggleSortFlag(int columnId);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelectionChanged();
    void CollectKeys();
    void RestoreSelection(const std::vector<std::int64_t>& keys);
    void SelectRows(const std::vector<int>& rows);
    void PrefetchVisible();
    void RebuildColumns();

    TrackTableModel* model_;
    QIcon arrowUp_, arrowDown_;
    std::array<int, library::kListColumnCount> sortFlags_{};
    std::vector<std::int64_t> selectedKeys_;
    bool quiet_ = false;  // our own layout and selection changes store and post nothing
    std::set<int> resized_;
    QTimer resizeEnd_;
};

}  // namespace tavu::gui
