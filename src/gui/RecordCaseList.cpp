/*
 * Table view of the current track list that keeps its selection as track keys and writes header
 * changes back into the list's column settings. The view calls ShowList, Refetch and
 * ReloadClearingSelection. Each sets quiet_ around its own model and selection changes, so the
 * header and selection slots neither store settings nor report a user selection. Each then finds
 * the saved keys' rows again and prefetches the visible rows. User actions leave through the on*
 * callbacks: clicks and moves at once, resizes after resizeEnd_ fires. selectedKeys_ is the only
 * record of the selection across reloads.
 */
#include "gui/RecordCaseList.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <unordered_map>

#include "gui/TrackTableModel.h"

namespace tavu::gui {

namespace {
// A column resize is stored once the user has stopped dragging for this long.
constexpr int kResizeEndMs = 250;
}  // namespace

RecordCaseList::RecordCaseList(const QIcon& arrowUp, const QIcon& arrowDown, QWidget* parent)
    : QTableView(parent), model_(new TrackTableModel(this)), arrowUp_(arrowUp), arrowDown_(arrowDown) {
    setObjectName(QStringLiteral("recordCaseList"));
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 4 pixels, so the page size that ShowTrack
    // computes from one row's height holds for every row.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Unlike moves and resizes, header clicks are not filtered by quiet_.
    connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (onSortClicked) onSortClicked(logical);
    });
    connect(header, &QHeaderView::sectionMoved, this, [this](int, int, int) {
        if (!quiet_ && onOrderChanged) onOrderChanged();
    });
    resizeEnd_.setSingleShot(true);
    resizeEnd_.setInterval(kResizeEndMs);
    // Each signal only records the column and restarts the timer. A drag that emits many resizes
    // therefore reports each column once, 250 ms after the last signal.
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int) {
        if (quiet_) return;
        resized_.insert(logical);
        resizeEnd_.start();
    });
    connect(&resizeEnd_, &QTimer::timeout, this, [this] { FinishResize(); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnSelectionChanged(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
        if (onActivated) onActivated();
    });
}

RecordCaseList::~RecordCaseList() = default;

void RecordCaseList::FinishResize() {
    resizeEnd_.stop();
    // The timer is stopped and the set emptied before the callbacks run. A manual call from a test
    // is therefore not followed by a second report.
    const std::set<int> columns = std::exchange(resized_, {});
    for (int column : columns)
        if (onWidthChanged) onWidthChanged(column);
}

library::TrackList* RecordCaseList::List() const { return model_->List(); }

void RecordCaseList::ShowList(library::TrackList* list) {
    // The same list read anew (a reload of the sources) keeps its selection and sort flags.
    const bool same = list && List() && List()->Equals(list);
    // The keys are copied before SetList and the clear below, because both change the selection.
    const std::vector<std::int64_t> keys = same ? selectedKeys_ : std::vector<std::int64_t>{};
    quiet_ = true;
    model_->SetList(list);
    selectedKeys_.clear();
    // A different list starts with every column's flag at 0. The same list keeps the directions
    // the user clicked.
    if (!same) sortFlags_.fill(0);
    if (list) {
        // The saved direction is where the sort column's flag starts: a list saved descending
        // turns ascending on the first click instead of sorting descending again.
        const int sort = list->GetSort();
        // For example, saved sort column 3 with order 1 sets flag 3 to 1, so the next click on
        // column 3 asks for order 0.
        if (!same && sort >= 0 && sort < library::kListColumnCount)
            sortFlags_[static_cast<std::size_t>(sort)] = list->GetSortOrder() != 0;
        RebuildColumns();
        ShowSortArrow(sort, list->GetSortOrder());
        RestoreSelection(keys);
    }
    quiet_ = false;
    PrefetchVisible();
}

void RecordCaseList::RebuildColumns() {
    library::TrackList* list = List();
    if (!list) return;
    QHeaderView* header = horizontalHeader();
    std::vector<library::ColumnSetting> settings;
    for (int id = 0; id < library::kListColumnCount; ++id) {
        library::ColumnSetting setting;
        // A nonzero result from GetColumn means there is no stored setting, and a default built
        // from the column id is used instead.
        if (list->GetColumn(id, &setting) != 0) setting = {id, 0, id, 100};
        settings.push_back(setting);
        // Widths are raised to the header's minimum, so a stored 0 cannot make a column vanish;
        // only the hidden flag hides one.
        header->resizeSection(id, std::max(setting.width, header->minimumSectionSize()));
        header->setSectionHidden(id, setting.hidden != 0);
    }
    // Positions in ascending order, ties by column id (the file's settings are healed on loading,
    // but a tie must still give one order).
    std::stable_sort(settings.begin(), settings.end(),
                     [](const auto& a, const auto& b) { return a.position < b.position; });
    // Sections are placed from left to right. Each move only shifts sections at or right of the
    // target, so the ones already placed stay. For example, the order [2,0,1] first moves column 2
    // to visual 0, then column 0 to visual 1.
    for (int visual = 0; visual < static_cast<int>(settings.size()); ++visual) {
        const int from = header->visualIndex(settings[static_cast<std::size_t>(visual)].columnId);
        if (from != visual) header->moveSection(from, visual);
    }
}

void RecordCaseList::StoreOrder() {
    library::TrackList* list = List();
    if (!list) return;
    for (int id = 0; id < library::kListColumnCount; ++id) {
        library::ColumnSetting setting;
        // Columns without a stored setting are skipped, not created.
        if (list->GetColumn(id, &setting) != 0) continue;
        setting.position = horizontalHeader()->visualIndex(id);
        list->SetColumn(id, setting);
    }
    // One save request covers all columns.
    list->RequestSaveSettings();
}

void RecordCaseList::StoreWidth(int columnId) {
    library::TrackList* list = List();
    library::ColumnSetting setting;
    if (!list || list->GetColumn(columnId, &setting) != 0) return;
    // Throughout this class, the header's logical section index is the column id.
    setting.width = horizontalHeader()->sectionSize(columnId);
    list->SetColumn(columnId, setting);
    list->RequestSaveSettings();
}

void RecordCaseList::ShowSortArrow(int columnId, int sortOrder) {
    // A nonzero order shows the down arrow; zero shows the up arrow.
    model_->SetSortArrow(columnId, sortOrder != 0 ? arrowDown_ : arrowUp_);
}

int RecordCaseList::NextSortOrder(int columnId) const {
    if (columnId < 0 || columnId >= library::kListColumnCount) return 0;
    // A set flag asks for 0 next and an unset flag asks for 1. Ids outside the columns ask for 0.
    return sortFlags_[static_cast<std::size_t>(columnId)] ? 0 : 1;
}

int RecordCaseList::ToggleSortFlag(int columnId) {
    if (columnId < 0 || columnId >= library::kListColumnCount) return 0;
    int& flag = sortFlags_[static_cast<std::size_t>(columnId)];
    // Ids outside the columns change nothing and return 0.
    flag = flag ? 0 : 1;
    return flag;
}

void RecordCaseList::Refetch() {
    // The keys and the scroll position are taken before Reload, so they survive it.
    const std::vector<std::int64_t> keys = selectedKeys_;
    const int top = verticalScrollBar()->value();
    quiet_ = true;
    model_->Reload();
    verticalScrollBar()->setValue(top);
    RestoreSelection(keys);
    quiet_ = false;
    PrefetchVisible();
}

void RecordCaseList::ReloadClearingSelection() {
    const int top = verticalScrollBar()->value();
    quiet_ = true;
    model_->Reload();
    verticalScrollBar()->setValue(top);
    quiet_ = false;
    // Unlike Refetch, this does not restore the selection. Because quiet_ hid the clearing from
    // OnSelectionChanged, the callback is called here, but only if there was a selection to lose.
    const bool hadSelection = !selectedKeys_.empty();
    selectedKeys_.clear();
    PrefetchVisible();
    if (hadSelection && onSelectionKeysChanged) onSelectionKeysChanged();
}

void RecordCaseList::RestoreSelection(const std::vector<std::int64_t>& keys) {
    selectedKeys_ = keys;
    library::TrackList* list = List();
    if (!list || keys.empty()) return;
    std::vector<int> rows;
    // Up to 64 keys are looked up one by one. More are matched in one pass over every row's key:
    // 1,000 keys in a 50,000-row list cost one ReadKeys of 50,000 keys instead of 1,000 IndexOfKey
    // calls.
    if (keys.size() <= static_cast<std::size_t>(kKeysByRowLimit)) {
        for (std::int64_t key : keys) {
            const std::int64_t row = list->IndexOfKey(key);
            // Rows beyond the model's count are dropped.
            if (row >= 0 && row < model_->rowCount()) rows.push_back(static_cast<int>(row));
        }
    } else {
        // One key-only pass over the list instead of a lookup per key.
        std::unordered_map<std::int64_t, int> wanted;
        for (std::int64_t key : keys) wanted.emplace(key, -1);
        std::vector<std::int64_t> all;
        list->ReadKeys(0, model_->rowCount(), &all);
        for (std::size_t row = 0; row < all.size(); ++row)
            if (wanted.count(all[row])) rows.push_back(static_cast<int>(row));
    }
    // SelectRows needs the rows in ascending order to merge neighbours into ranges.
    std::sort(rows.begin(), rows.end());
    // Tracks that left the list (filtered out, removed) leave the selection.
    SelectRows(rows);
    // Collecting again leaves only keys that still have a row, in row order.
    CollectKeys();
}

void RecordCaseList::SelectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    const int last = model_->columnCount() - 1;
    // Runs of consecutive rows become one range across all columns. For example, rows 3, 4, 5 and
    // 9 give the ranges 3–5 and 9–9.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        selection.select(model_->index(rows[i], 0), model_->index(rows[j], last));
        i = j + 1;
    }
    // The current index moves without touching the selection. With no rows, the selection is
    // simply cleared.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty())
        selectionModel()->setCurrentIndex(model_->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

void RecordCaseList::OnSelectionChanged() {
    if (quiet_) return;
    const std::vector<std::int64_t> before = selectedKeys_;
    CollectKeys();
    if (selectedKeys_ != before && onSelectionKeysChanged) onSelectionKeysChanged();
}

void RecordCaseList::CollectKeys() {
    selectedKeys_.clear();
    library::TrackList* list = List();
    if (!list) return;
    std::vector<std::pair<int, int>> spans;  // first, last rows
    std::int64_t total = 0;
    // total counts the selected rows; for example, the ranges 2–4 and 10–10 give 4.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        spans.emplace_back(range.top(), range.bottom());
        total += range.bottom() - range.top() + 1;
    }
    if (spans.empty()) return;
    std::sort(spans.begin(), spans.end());
    // Up to 64 rows take their keys from the model, and negative keys are skipped.
    if (total <= kKeysByRowLimit) {
        for (const auto& [first, last] : spans)
            for (int row = first; row <= last; ++row)
                if (const std::int64_t key = model_->KeyAt(row); key >= 0) selectedKeys_.push_back(key);
        return;
    }
    // One ordered key-only query over the whole span; the rows between the ranges are dropped.
    const int first = spans.front().first;
    int last = first;
    for (const auto& span : spans) last = std::max(last, span.second);
    std::vector<std::int64_t> keys;
    // If the read fails, the selection stays empty.
    if (list->ReadKeys(first, static_cast<std::int64_t>(last) - first + 1, &keys) != 0) return;
    selectedKeys_.reserve(static_cast<std::size_t>(total));
    for (const auto& [from, to] : spans)
        for (int row = from; row <= to && row - first < static_cast<int>(keys.size()); ++row)
            selectedKeys_.push_back(keys[static_cast<std::size_t>(row - first)]);
}

void RecordCaseList::ShowTrack(std::int64_t key) {
    // The focus is set first, so the record case's commands see the list as focused even when no
    // row is found.
    setFocus(Qt::OtherFocusReason);
    library::TrackList* list = List();
    const std::int64_t row = list && key >= 0 ? list->IndexOfKey(key) : -1;
    // A missing list, a negative key or a row outside the model clears the selection instead.
    if (row < 0 || row >= model_->rowCount()) {
        SelectNone();
        return;
    }
    const int r = static_cast<int>(row);
    selectionModel()->select(model_->index(r, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(model_->index(r, 0), QItemSelectionModel::NoUpdate);
    // For example, if 20 rows fit and row 100 is below top row 0, row 119 is scrolled into view
    // first, then row 100. This leaves rows 100 to 119 visible with row 100 at the top.
    const int top = rowAt(0);
    if (top >= 0 && r > top) {
        // A page further down as well, so the row does not sit on the bottom edge.
        const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(r)));
        scrollTo(model_->index(std::min(r + page - 1, model_->rowCount() - 1), 0));
    }
    scrollTo(model_->index(r, 0));
    PrefetchVisible();
}

void RecordCaseList::ScrollToTrack(std::int64_t key) {
    // The selection is cleared even when the key has no row.
    SelectNone();
    library::TrackList* list = List();
    const std::int64_t row = list && key >= 0 ? list->IndexOfKey(key) : -1;
    if (row >= 0 && row < model_->rowCount()) scrollTo(model_->index(static_cast<int>(row), 0));
    PrefetchVisible();
}

void RecordCaseList::SelectNone() { selectionModel()->clearSelection(); }

void RecordCaseList::keyPressEvent(QKeyEvent* event) {
    // Only Return or Enter with no modifier activates. Other keys and combinations go to the
    // table's usual handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (onActivated) onActivated();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void RecordCaseList::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Only vertical scrolling changes which rows are visible.
    if (dy != 0) PrefetchVisible();
}

void RecordCaseList::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    PrefetchVisible();
}

void RecordCaseList::PrefetchVisible() {
    if (model_->rowCount() == 0) return;
    // rowAt gives -1 outside the rows. A viewport bottom past the last row is treated as the last
    // row, so a short list prefetches every row.
    const int first = std::max(rowAt(0), 0);
    int last = rowAt(viewport()->height() - 1);
    if (last < 0) last = model_->rowCount() - 1;
    model_->Prefetch(first, last);
}

}  // namespace tavu::gui
