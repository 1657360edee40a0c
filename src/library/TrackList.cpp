#include "library/TrackList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numeric>

#include "core/Message.h"
#include "library/Library.h"
#include "library/LibrarySchema.h"
#include "library/LibraryConnection.h"
#include "library/Utf8Text.h"

namespace tavu::library {

namespace {

// The seven text columns the filter looks at.
constexpr const char* kFilterColumns[] = {"Album", "Artist", "Comment", "Composer", "Genre", "Grouping", "Name"};

// Column settings read from a file outside these bounds are replaced by the column's default.
constexpr int kMaxColumnWidth = 8192;

// Copies text into a cell: at most kCellBytes - 1 bytes, cut at a character boundary, made valid
// UTF-8 (stored texts are bytes of unknown quality).
void SetCell(char* cell, std::string_view text) {
    const std::string clean = LimitUtf8(SanitizeUtf8(text), kCellBytes - 1);
    std::memcpy(cell, clean.data(), clean.size());
    cell[clean.size()] = '\0';
}

template <typename... Args>
void PrintCell(char* cell, const char* format, Args... values) {
    std::snprintf(cell, kCellBytes, format, values...);
}

// ctime text without its newline; empty for 0 and for times the C library cannot show.
void DateCell(char* cell, std::int64_t seconds) {
    cell[0] = '\0';
    if (seconds == 0) return;
    const std::time_t time = static_cast<std::time_t>(seconds);
    char buffer[64];
    if (!ctime_r(&time, buffer)) return;
    std::size_t length = std::strlen(buffer);
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) --length;
    SetCell(cell, std::string_view(buffer, length));
}

std::string_view TextAt(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string_view();
}

// The settings of a column when the file has none, or has values that make no sense.
ColumnSetting DefaultSetting(int id) {
    const ColumnInfo* info = FindColumn(id);
    return {id, 0, info->defaultPosition, info->defaultWidth};
}

bool IsInteger(sqlite3_stmt* statement, int column) { return sqlite3_column_type(statement, column) == SQLITE_INTEGER; }

}  // namespace

std::array<ColumnSetting, kListColumnCount> DefaultColumnSettings() {
    std::array<ColumnSetting, kListColumnCount> settings;
    for (int id = 0; id < kListColumnCount; ++id) settings[id] = DefaultSetting(id);
    return settings;
}

TrackList::TrackList(int kind, std::int64_t key) : kind_(kind), key_(key), columns_(DefaultColumnSettings()) {
    // Lists of one SourceList share its connection; each keeps its matches in a table of its own.
    static std::atomic<std::uint64_t> lists{0};
    matchTable_ = "listmatches" + std::to_string(++lists);
}

TrackList::~TrackList() {
    if (!matchTable_.empty() && Connection()) {
        const SqlText drop(sqlite3_mprintf("DROP TABLE IF EXISTS temp.%s;", matchTable_.c_str()));
        Execute(Connection(), drop.get());
    }
}

int TrackList::Equals(const RefObject* other) const {
    const auto* list = dynamic_cast<const TrackList*>(other);
    return list && list->key_ == key_ && list->kind_ == kind_ ? 1 : 0;
}

Notifier* TrackList::GetSaveTarget() { return source_ ? source_->GetLibrary() : nullptr; }

int TrackList::RequestSaveSettings() {
    Notifier* library = GetSaveTarget();
    if (!library) return kStatusFailed;
    RequestSaveList(*library, this);  // the request holds a reference until the job has saved the list
    return kStatusOk;
}

int TrackList::RequestRemove(std::vector<std::int64_t> keys) {
    Notifier* library = GetSaveTarget();
    if (!library) return kStatusFailed;
    RequestRemoveTracks(*library, this, std::move(keys));
    return kStatusOk;
}

int TrackList::SetFilter(std::string_view text) {
    if (text.size() > kMaxFilterBytes) return kStatusBadArgument;
    filter_.assign(text);
    if (source_) source_->Announce(kListFilterChanged, PointerToWord(this), PointerToWord(filter_.c_str()));
    return kStatusOk;
}

int TrackList::SetSort(int sort, int sortOrder) {
    if (FindColumn(sort) == nullptr) return kStatusBadArgument;
    sort_ = sort;
    sortOrder_ = sortOrder != 0 ? 1 : 0;
    if (source_) source_->Announce(kListSortChanged, sort_, sortOrder_);
    return kStatusOk;
}

void TrackList::LoadSort(std::int64_t sort, std::int64_t sortOrder) {
    sort_ = sort >= 0 && sort <= kColumnPosition ? static_cast<int>(sort) : kDefaultSortColumn;
    sortOrder_ = sortOrder != 0 ? 1 : 0;
}

int TrackList::GetColumn(int index, ColumnSetting* out) const {
    if (!out || index < 0 || index >= kListColumnCount) return kStatusBadArgument;
    *out = columns_[static_cast<std::size_t>(index)];
    return kStatusOk;
}

int TrackList::SetColumn(int index, const ColumnSetting& in) {
    if (index < 0 || index >= kListColumnCount || in.columnId != index) return kStatusBadArgument;
    columns_[static_cast<std::size_t>(index)] = in;
    return kStatusOk;
}

int TrackList::GetSource(MediaSource** out) const {
    if (!out) return kStatusBadArgument;
    *out = nullptr;
    if (!source_) return kStatusNothingThere;
    source_->AddRef();
    *out = source_.get();
    return kStatusOk;
}

// --- Column settings ---

void TrackList::LoadColumns(sqlite3* db, const char* table) {
    columns_ = DefaultColumnSettings();
    Statement statement;
    const SqlText sql(sqlite3_mprintf("SELECT * FROM %q WHERE Playlist=%lld;", table, static_cast<long long>(key_)));
    if (statement.Prepare(db, sql.get()) != SQLITE_OK || sqlite3_column_count(statement.get()) < 6) return;

    // Each row is placed by the column it names, so rows stored in any order (or some missing)
    // still land on their own column. Rows naming no column 0 to 21, and repeats, are skipped.
    std::array<bool, kListColumnCount> seen{};
    sqlite3_stmt* row = statement.get();
    while (statement.Step() == SQLITE_ROW) {
        if (!IsInteger(row, 2)) continue;
        const sqlite3_int64 id = sqlite3_column_int64(row, 2);
        if (id < 0 || id >= kListColumnCount || seen[static_cast<std::size_t>(id)]) continue;
        seen[static_cast<std::size_t>(id)] = true;
        ColumnSetting& entry = columns_[static_cast<std::size_t>(id)];
        entry.hidden = sqlite3_column_int64(row, 3) != 0 ? 1 : 0;
        if (IsInteger(row, 4)) {
            const sqlite3_int64 position = sqlite3_column_int64(row, 4);
            if (position >= 0 && position < kListColumnCount) entry.position = static_cast<int>(position);
        }
        if (IsInteger(row, 5)) {
            const sqlite3_int64 width = sqlite3_column_int64(row, 5);
            if (width >= 0 && width <= kMaxColumnWidth) entry.width = static_cast<int>(width);
        }
    }

    // Positions are made a permutation of 0 to 21 (a damaged file may repeat one), keeping the
    // stored order; ties go by the default order.
    std::array<int, kListColumnCount> order;
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto key = [&](int id) { return std::pair(columns_[id].position, FindColumn(id)->defaultPosition); };
        return key(a) < key(b);
    });
    for (int place = 0; place < kListColumnCount; ++place) columns_[static_cast<std::size_t>(order[place])].position = place;
}

int TrackList::SaveColumns(sqlite3* db, const char* table) const {
    int status = kStatusOk;
    for (const ColumnSetting& entry : columns_) {
        const SqlText update(sqlite3_mprintf(
            "UPDATE %q SET Hidden=%d, Position=%d, Width=%d WHERE (Playlist=%lld AND Column=%d);", table,
            entry.hidden, entry.position, entry.width, static_cast<long long>(key_), entry.columnId));
        if (Execute(db, update.get()) != SQLITE_OK) {
            status = kStatusFailed;
            continue;
        }
        if (sqlite3_changes(db) > 0) continue;
        // A list saved for the first time, or a file that lost some rows: the row is added.
        const SqlText insert(sqlite3_mprintf("INSERT INTO %q VALUES (NULL, %lld, %d, %d, %d, %d);", table,
                                             static_cast<long long>(key_), entry.columnId, entry.hidden,
                                             entry.position, entry.width));
        if (Execute(db, insert.get()) != SQLITE_OK) status = kStatusFailed;
    }
    return status;
}

// --- Statement pieces ---

std::string TrackList::Column(const char* name) const { return std::string(TrackTable()) + "." + name; }

std::string TrackList::FilterCondition() const {
    std::string any;
    for (const char* column : kFilterColumns) {
        const SqlText like(sqlite3_mprintf("(%s LIKE '%%%q%%')", Column(column).c_str(), filter_.c_str()));
        if (!like) return "0";  // out of memory: match nothing rather than everything
        if (!any.empty()) any += " OR ";
        any += like.get();
    }
    return "(" + any + ")";
}

bool TrackList::RefreshMatches() const {
    useMatches_ = false;
    sqlite3* db = Connection();
    if (filter_.empty() || !KeepsMatches() || !db) return false;
    Statement version;
    if (version.Prepare(db, "PRAGMA data_version;") != SQLITE_OK || version.Step() != SQLITE_ROW) return false;
    const std::int64_t now = sqlite3_column_int64(version.get(), 0);
    if (matchesValid_ && matchFilter_ == filter_ && matchVersion_ == now) return useMatches_ = true;

    matchesValid_ = false;
    const char* table = matchTable_.c_str();
    const SqlText create(sqlite3_mprintf("CREATE TEMP TABLE IF NOT EXISTS %s (Key INTEGER PRIMARY KEY);", table));
    const SqlText clear(sqlite3_mprintf("DELETE FROM temp.%s;", table));
    const std::string fill = "INSERT INTO temp." + matchTable_ + " SELECT " + Column("Key") + " " + FromClause() +
                             " WHERE " + FilterCondition() + ";";
    // One read transaction: the matches and the version belong to the same state of the file.
    Execute(db, "BEGIN;");
    bool filled = Execute(db, create.get()) == SQLITE_OK && Execute(db, clear.get()) == SQLITE_OK &&
                  Execute(db, fill.c_str()) == SQLITE_OK;
    std::int64_t filledVersion = -1;
    if (filled && version.Prepare(db, "PRAGMA data_version;") == SQLITE_OK && version.Step() == SQLITE_ROW)
        filledVersion = sqlite3_column_int64(version.get(), 0);
    version.Finalize();
    filled = Execute(db, "COMMIT;") == SQLITE_OK && filled && filledVersion >= 0;
    if (!filled) {
        Execute(db, "ROLLBACK;");
        return false;
    }
    matchFilter_ = filter_;
    matchVersion_ = filledVersion;
    matchesValid_ = true;
    return useMatches_ = true;
}

std::string TrackList::WhereClause(bool ignoreFilter) const {
    std::string where = MembershipCondition();
    if (!ignoreFilter && !filter_.empty()) {
        if (!where.empty()) where += " AND ";
        where += useMatches_ ? Column("Key") + " IN temp." + matchTable_ : FilterCondition();
    }
    return where.empty() ? std::string() : " WHERE " + where;
}

std::string TrackList::OrderIndexHint() const {
    if (!useMatches_) return {};
    const ColumnInfo* info = FindColumn(sort_);
    // Every sort column has an index named after the table and the column.
    return std::string(" INDEXED BY ") + TrackTable() + (info ? info->sortExpression : "Artist");
}

std::vector<std::string> TrackList::OrderColumns() const {
    // The sort id was checked when it was set; an id that is somehow unknown sorts by the default.
    const ColumnInfo* info = FindColumn(sort_);
    if (!info) info = FindColumn(kDefaultSortColumn);
    std::vector<std::string> columns{Column(info->sortExpression)};
    // Disc # and Track # order by the number; the total follows because the column's index holds
    // (number, total, key), and ordering by exactly that lets the index serve the order without a
    // sort. Among tracks with equal numbers the order was never defined by the number alone.
    if (info->id == kColumnDiscNumber) columns.push_back(Column("DiscTotal"));
    if (info->id == kColumnTrackNumber) columns.push_back(Column("TrackTotal"));
    columns.push_back(Column("Key"));
    return columns;
}

std::string TrackList::OrderClause() const {
    const char* direction = sortOrder_ ? " DESC" : " ASC";
    std::string order = " ORDER BY ";
    const auto columns = OrderColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) order += ", ";
        order += columns[i] + direction;
    }
    return order;
}

// --- Queries ---

bool TrackList::PrepareOrdered(Statement& statement, const std::string& select, const char* tail) const {
    sqlite3* db = Connection();
    const std::string rest = WhereClause(false) + OrderClause() + tail;
    const std::string hint = OrderIndexHint();
    if (!hint.empty() && statement.Prepare(db, (select + " " + FromClause() + hint + rest).c_str()) == SQLITE_OK)
        return true;
    // Without the hint when the file lacks the index (the statement then names an unknown index).
    return statement.Prepare(db, (select + " " + FromClause() + rest).c_str()) == SQLITE_OK;
}

std::int64_t TrackList::CountTracks(int ignoreFilter) const {
    sqlite3* db = Connection();
    if (!db) return 0;
    std::string sql;
    if (ignoreFilter == 0 && RefreshMatches()) {
        sql = "SELECT COUNT(*) FROM temp." + matchTable_ + ";";
    } else {
        useMatches_ = false;
        sql = "SELECT COUNT(*) " + FromClause() + WhereClause(ignoreFilter != 0) + ";";
    }
    Statement statement;
    if (statement.Prepare(db, sql.c_str()) != SQLITE_OK || statement.Step() != SQLITE_ROW) return 0;
    return sqlite3_column_int64(statement.get(), 0);
}

int TrackList::ReadPage(ListRow* rows, std::int64_t offset, int limit, int* rowsRead) const {
    if (rowsRead) *rowsRead = 0;
    if (limit == 0) return kStatusOk;
    if (!rows || offset < 0 || limit < 0) return kStatusBadArgument;
    sqlite3* db = Connection();
    if (!db) return kStatusNothingThere;

    std::string select = "SELECT " + Column("DiscTotal") + ", " + Column("TrackTotal") + ", " + Column("Position") +
                         ", " + Column("Key");
    for (int id = 0; id < kListColumnCount; ++id) select += ", " + Column(FindColumn(id)->sortExpression);
    const SqlText paging(sqlite3_mprintf(" LIMIT %d OFFSET %lld;", limit, static_cast<long long>(offset)));
    if (!paging) return kStatusFailed;
    RefreshMatches();
    Statement statement;
    if (!PrepareOrdered(statement, select, paging.get())) return kStatusFailed;
    int count = 0;
    int step = SQLITE_ROW;
    while (count < limit && (step = statement.Step()) == SQLITE_ROW) FormatRow(statement.get(), rows[count++]);
    if (rowsRead) *rowsRead = count;
    // Rows read before a failure are kept, but an empty page must not pass for an empty list.
    if (count == 0 && step != SQLITE_ROW && step != SQLITE_DONE) return kStatusFailed;
    return count > 0 ? kStatusOk : kStatusNothingThere;
}

void TrackList::FormatRow(sqlite3_stmt* statement, ListRow& row) {
    constexpr int lead = kPageLeadColumns;
    const auto integer = [&](int id) { return static_cast<long long>(sqlite3_column_int64(statement, id + lead)); };
    const std::int64_t discTotal = sqlite3_column_int64(statement, 0);
    const std::int64_t trackTotal = sqlite3_column_int64(statement, 1);
    const std::int64_t marks = sqlite3_column_int64(statement, 2);
    row.key = sqlite3_column_int64(statement, 3);

    for (int id = 0; id < kListColumnCount; ++id) {
        char* cell = row.cells[id];
        cell[0] = '\0';
        switch (id) {
            case kColumnStatus: {
                // The status cell shows the deck marks: loaded on A, on B, the controller's next.
                int n = 0;
                if (marks & kDeckMarkDeckA) cell[n++] = 'A';
                if (marks & kDeckMarkDeckB) cell[n++] = 'B';
                if (marks & kDeckMarkNextTrack) cell[n++] = 'N';
                cell[n] = '\0';
                break;
            }
            case kColumnBpm: {
                const double bpm = sqlite3_column_double(statement, id + lead);
                if (std::isfinite(bpm) && bpm > 0) PrintCell(cell, "%0.2f", bpm);
                break;
            }
            case kColumnBitRate:
                PrintCell(cell, "%lld kbps", integer(id) / 1000);
                break;
            case kColumnDateAdded:
            case kColumnDateModified:
            case kColumnLastPlay:
                DateCell(cell, integer(id));
                break;
            case kColumnDiscNumber:
                if (integer(id) != 0) PrintCell(cell, "%lld of %lld", integer(id), static_cast<long long>(discTotal));
                break;
            case kColumnTrackNumber:
                if (integer(id) != 0) PrintCell(cell, "%lld of %lld", integer(id), static_cast<long long>(trackTotal));
                break;
            case kColumnRating:
            case kColumnPlayCount:
            case kColumnYear:
                if (integer(id) != 0) PrintCell(cell, "%lld", integer(id));
                break;
            case kColumnSize:
                PrintCell(cell, "%1.2f MB", static_cast<double>(integer(id)) / 1048576.0);
                break;
            case kColumnTime: {
                // Empty while the rate or the length is unknown.
                const long long rate = integer(kColumnSampleRate);
                const long long frames = integer(id);
                if (rate > 0 && frames >= 0) {
                    const long long seconds = frames / rate;
                    PrintCell(cell, "%lld:%2.2lld", seconds / 60, seconds % 60);
                }
                break;
            }
            default:
                SetCell(cell, TextAt(statement, id + lead));
                break;
        }
    }
}

int TrackList::ReadKeys(std::int64_t offset, std::int64_t limit, std::vector<std::int64_t>* out) const {
    if (!out || offset < 0 || limit < 0) return kStatusBadArgument;
    out->clear();
    if (limit == 0) return kStatusOk;
    sqlite3* db = Connection();
    if (!db) return kStatusNothingThere;
    const SqlText paging(sqlite3_mprintf(" LIMIT %lld OFFSET %lld;", static_cast<long long>(limit),
                                         static_cast<long long>(offset)));
    if (!paging) return kStatusFailed;
    RefreshMatches();
    Statement statement;
    if (!PrepareOrdered(statement, "SELECT " + Column("Key"), paging.get())) return kStatusFailed;
    int step = SQLITE_ROW;
    while ((step = statement.Step()) == SQLITE_ROW) out->push_back(sqlite3_column_int64(statement.get(), 0));
    if (step != SQLITE_DONE) {
        out->clear();
        return kStatusFailed;
    }
    return out->empty() ? kStatusNothingThere : kStatusOk;
}

int TrackList::TrackRecordAt(TrackRecord** out, std::int64_t index) {
    if (!out) return kStatusBadArgument;
    *out = nullptr;
    sqlite3* db = Connection();
    if (!db || index < 0) return kStatusNothingThere;
    const SqlText paging(sqlite3_mprintf(" LIMIT 1 OFFSET %lld;", static_cast<long long>(index)));
    if (!paging) return kStatusNothingThere;
    RefreshMatches();
    Statement statement;
    if (!PrepareOrdered(statement, "SELECT " + Column("Key"), paging.get()) || statement.Step() != SQLITE_ROW)
        return kStatusNothingThere;
    const std::int64_t key = sqlite3_column_int64(statement.get(), 0);
    statement.Finalize();

    TrackRecord* record = nullptr;
    if (TrackRecordByKey(db, TrackTable(), key, this, &record) != 0 || !record) return kStatusNothingThere;
    PrepareRecord(*record);
    *out = record;
    return kStatusOk;
}

std::int64_t TrackList::IndexOf(const TrackRecord* record) const {
    return record ? IndexOfKey(record->GetKey()) : -1;
}

std::int64_t TrackList::IndexOfKey(std::int64_t key) const {
    sqlite3* db = Connection();
    if (!db) return -1;
    RefreshMatches();
    const std::string where = WhereClause(false);
    const std::string keyColumn = Column("Key");
    auto orderColumns = OrderColumns();
    orderColumns.pop_back();  // the key itself is compared as a literal below

    // 1. The track's own sort values; no row means it is not in the list or not matched.
    std::string select = "SELECT ";
    for (std::size_t i = 0; i < orderColumns.size(); ++i) select += (i ? ", " : "") + orderColumns[i];
    const SqlText keyTest(sqlite3_mprintf("%s = %lld", keyColumn.c_str(), static_cast<long long>(key)));
    if (!keyTest) return -1;
    const std::string own = select + " " + FromClause() + (where.empty() ? " WHERE " : where + " AND ") + keyTest.get() + ";";
    Statement values;
    if (values.Prepare(db, own.c_str()) != SQLITE_OK || values.Step() != SQLITE_ROW) return -1;

    // 2. Count the tracks that come before it in the same order and filter. NULLs come first in
    // ascending order and last in descending order, as ORDER BY places them; the values are
    // bound from the row itself, so they compare exactly as the order compares them.
    const bool descending = sortOrder_ != 0;
    const SqlText keyBefore(
        sqlite3_mprintf("%s %s %lld", keyColumn.c_str(), descending ? ">" : "<", static_cast<long long>(key)));
    if (!keyBefore) return -1;
    std::string before = keyBefore.get();
    for (int i = static_cast<int>(orderColumns.size()) - 1; i >= 0; --i) {
        const std::string& c = orderColumns[static_cast<std::size_t>(i)];
        const std::string p = "?" + std::to_string(i + 1);
        const bool isNull = sqlite3_column_type(values.get(), i) == SQLITE_NULL;
        if (!descending) {
            before = isNull ? "(" + c + " IS NULL AND " + before + ")"
                            : "(" + c + " IS NULL OR " + c + " < " + p + " OR (" + c + " = " + p + " AND " + before + "))";
        } else {
            before = isNull ? "(" + c + " IS NOT NULL OR " + before + ")"
                            : "(" + c + " > " + p + " OR (" + c + " = " + p + " AND " + before + "))";
        }
    }
    // With the matches, the sort column's index is walked (it holds the sort value and the key, so
    // no row is read) and each key tested against the matches.
    const std::string tail = (where.empty() ? " WHERE " : where + " AND ") + before + ";";
    const std::string hint = OrderIndexHint();
    Statement counter;
    if ((hint.empty() || counter.Prepare(db, ("SELECT COUNT(*) " + FromClause() + hint + tail).c_str()) != SQLITE_OK) &&
        counter.Prepare(db, ("SELECT COUNT(*) " + FromClause() + tail).c_str()) != SQLITE_OK)
        return -1;
    for (int i = 0; i < static_cast<int>(orderColumns.size()); ++i)
        sqlite3_bind_value(counter.get(), i + 1, sqlite3_column_value(values.get(), i));
    if (counter.Step() != SQLITE_ROW) return -1;
    return sqlite3_column_int64(counter.get(), 0);
}

}  // namespace tavu::library
