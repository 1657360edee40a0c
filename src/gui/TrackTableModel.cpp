/*
 * Serves the record case table: header titles and alignments come from a fixed table indexed by
 * column id, while cells are read through the page cache. The cache reads through the counting
 * reader, which points at the shown list. Reload takes the row count between a model reset's begin
 * and end. data and KeyAt ask the cache for rows, which may read a page and move its window, and
 * Prefetch moves that window ahead of drawing. The sort column and its icon are kept only for
 * headerData to show.
 */
#include "gui/TrackTableModel.h"

#include <algorithm>
#include <array>
#include <limits>

#include "library/ColumnIds.h"

namespace tavu::gui {
namespace {

struct ColumnLook {
    const char* title;
    Qt::Alignment alignment;
};

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

// By ColumnId.
const std::array<ColumnLook, library::kListColumnCount> kColumns{{
    {"Status", kCentre},      {"Album", kLeft},        {"Artist", kLeft},        {"BPM", kRight},
    {"Bit Rate", kRight},     {"Comments", kLeft},     {"Composer", kLeft},      {"Date Added", kRight},
    {"Date Modified", kRight}, {"Disc #", kRight},     {"Genre", kLeft},         {"Grouping", kLeft},
    {"Kind", kLeft},          {"Last Played", kRight}, {"My Rating", kRight},    {"Play Count", kRight},
    {"Sample Rate", kRight},  {"Size", kRight},        {"Song Name", kLeft},     {"Time", kRight},
    {"Track #", kRight},      {"Year", kRight},
}};

}  // namespace

QString TrackTableModel::ColumnTitle(int columnId) {
    // Ids outside 0 to 21 get this title, for example a header section beyond the table.
    if (columnId < 0 || columnId >= library::kListColumnCount) return QStringLiteral("No Match");
    return QString::fromLatin1(kColumns[static_cast<std::size_t>(columnId)].title);
}

Qt::Alignment TrackTableModel::ColumnAlignment(int columnId) {
    if (columnId < 0 || columnId >= library::kListColumnCount) return kLeft;
    return kColumns[static_cast<std::size_t>(columnId)].alignment;
}

// reader_ is declared before cache_, so the reader is built before the cache that is handed it.
TrackTableModel::TrackTableModel(QObject* parent)
    : QAbstractTableModel(parent), cache_(std::make_unique<library::ListPageCache>(reader_, kWindowRows)) {}

TrackTableModel::~TrackTableModel() = default;

void TrackTableModel::SetList(library::TrackList* list) {
    // The model takes its reference before the reader points at the list, so the list it reads is
    // held while Reload runs.
    list_ = Ref<library::TrackList>::Share(list);
    reader_.SetList(list);
    Reload();
}

void TrackTableModel::Reload() {
    beginResetModel();
    cache_->Reload();
    // A view counts rows in int; a library beyond that shows its first 2^31 - 1 rows.
    rows_ = static_cast<int>(std::min<std::int64_t>(cache_->Count(), std::numeric_limits<int>::max()));
    endResetModel();
}

// Negative or reversed ranges are ignored.
void TrackTableModel::Prefetch(int first, int last) {
    if (first < 0 || last < first) return;
    const library::ListPageCache::PageSpan window = cache_->Window();
    // Example: a window starting at 1000 covers rows 1000 to 1199; rows 1150 to 1210 overlap it
    // (1210 >= 1000 and 1150 < 1200), while rows 1300 to 1340 do not.
    const bool overlaps = last >= window.start && first < window.start + cache_->WindowRows();
    if (!overlaps) {
        // A jump (the scroll bar dragged far): a step of half a window would read a page that
        // still misses the rows; centre the window on them with one read instead.
        cache_->Row(first + (last - first) / 2);
        return;
    }
    cache_->Prefetch(first, last);
}

std::int64_t TrackTableModel::KeyAt(int row) {
    const library::ListRow* held = cache_->Row(row);
    // -1 also covers rows past the count and negative rows, since the cache returns no row for
    // them.
    return held ? held->key : -1;
}

void TrackTableModel::SetSortArrow(int columnId, const QIcon& icon) {
    const int before = sortColumn_;
    sortColumn_ = columnId;
    sortIcon_ = icon;
    // The previous column is announced first, so its arrow is cleared when the sort moves
    // elsewhere.
    if (before >= 0) emit headerDataChanged(Qt::Horizontal, before, before);
    // An out-of-range id, such as -1 for no sort, clears the old arrow without announcing a new
    // section.
    if (columnId >= 0 && columnId < library::kListColumnCount)
        emit headerDataChanged(Qt::Horizontal, columnId, columnId);
}

int TrackTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TrackTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : library::kListColumnCount;
}

QVariant TrackTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= library::kListColumnCount) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(ColumnAlignment(index.column()));
    if (role != Qt::DisplayRole) return {};
    // Row() may move the window: the cache is the model's reading state, not its data.
    const library::ListRow* row = cache_->Row(index.row());
    if (!row) return {};
    // Cells are held as UTF-8 bytes and decoded on each request.
    return QString::fromUtf8(row->cells[index.column()]);
}

QVariant TrackTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
        case Qt::DisplayRole:
            return ColumnTitle(section);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ColumnAlignment(section));
        case Qt::DecorationRole:
            // Only the sort column shows the icon, and a null icon shows no arrow at all.
            if (section == sortColumn_ && !sortIcon_.isNull()) return sortIcon_;
            return {};
        default:
            return {};
    }
}

}  // namespace tavu::gui
