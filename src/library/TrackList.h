// TrackList: one browsable list of tracks (the whole library, or the tracks of one audio disc) with
// its sort key and direction, search filter and the settings of its 22 columns, and the queries the
// record case and the controller's browse screen ask of it: how many tracks match, a page of
// formatted rows, the track at a position and the position of a track.
//
// Every query orders by the sort column and then by the track key, in the sort direction, so that
// tracks with equal sort values keep one order and a page, TrackRecordAt and IndexOf always agree.
// The order is served by the sort column's index (which ends in the key), so paging never sorts.
// The filter is the user's text matched with LIKE '%text%' against album, artist, comment,
// composer, genre, grouping and name: the text goes into the statement through %q, so quotes,
// backslashes and any other bytes match literally, while % and _ keep their LIKE meaning.
//
// Settings (sort, direction, columns) change in memory; RequestSaveSettings asks the Library to
// write them, which it does by calling SaveSettings on its worker's connection. The filter is never
// stored.
//
// Threads: queries and setters run on the thread of the SourceList the list came from, through its
// connection; SaveSettings and DeleteTrack run on the Library's worker thread on the job's own
// connection and read only the settings (the caller keeps them still while a save is queued).
// Ownership: reference-counted; the SourceList, its users and every record read from the list hold
// references.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/ColumnIds.h"
#include "library/LibraryRequests.h"
#include "library/MediaSource.h"
#include "library/TrackRecord.h"

namespace tavu::library {

// Requests posted to the Library by lists.
inline constexpr Word kRemoveTracksRequest = 1000;  // (list, keys)

// SourceList broadcasts about lists (the SourceList sends them; the lists ask it to).
inline constexpr Word kListSortChanged = 1002;    // (sort, sortOrder)
inline constexpr Word kListFilterChanged = 1003;  // (list, filter text valid during the call)

// The longest filter text. A search is a few words; the bound keeps the LIKE patterns (one per
// text column) far below what SQLite accepts (a longer pattern fails the whole query), and keeps
// the cost of testing each row small.
inline constexpr std::size_t kMaxFilterBytes = 255;

// Display settings of one column.
struct ColumnSetting {
    int columnId = 0;
    int hidden = 0;    // nonzero: not shown
    int position = 0;  // display order, 0 = leftmost
    int width = 0;     // pixels

    bool operator==(const ColumnSetting&) const = default;
};

// One formatted row of a page: the track key and one NUL-terminated cell per ColumnId, at most
// kCellBytes - 1 bytes of UTF-8 (cut at a character boundary). Formatted once per page read so
// that drawing a row formats and allocates nothing.
inline constexpr int kCellBytes = 254;
struct ListRow {
    std::int64_t key = 0;
    char cells[kListColumnCount][kCellBytes] = {};
};

class TrackList : public TrackRecordOwner, public LibraryListWriter {
public:
    enum Kind : int { kLibraryList = 1, kDiscList = 2 };

    // Same key and same kind.
    int Equals(const RefObject* other) const override;
    int GetKind() const { return kind_; }
    std::int64_t GetKey() const { return key_; }

    // --- Settings ---

    // Asks the Library to save the settings (request 1005 with a reference on the list). 0 posted,
    // 1 when the list has no Library.
    int RequestSaveSettings();
    // Asks the Library to remove the tracks with these keys through this list (request 1000 with a
    // reference on the list; a DiscList's DeleteTrack then removes nothing). 0 posted, 1 when the
    // list has no Library.
    int RequestRemove(std::vector<std::int64_t> keys);
    // Sets the search text: 0, or 4 (and the filter stays as it was) for a text longer than
    // kMaxFilterBytes.
    int SetFilter(std::string_view text);
    std::string GetFilter() const { return filter_; }
    // Sort by ColumnId 0 to 22 (22, the deck marks, sorts but is never shown); nonzero sortOrder is
    // descending. 4 for another id (nothing changes), else 0.
    int SetSort(int sort, int sortOrder);
    int GetSort() const { return sort_; }
    int GetSortOrder() const { return sortOrder_; }
    int GetColumnCount() const { return kListColumnCount; }
    // Copy of column entry index (0 to 21): 0, or 4 for another index or a null out.
    int GetColumn(int index, ColumnSetting* out) const;
    // Replaces entry index: 0, or 4 for another index or an entry whose column id is not index.
    int SetColumn(int index, const ColumnSetting& in);

    // --- Queries (on the SourceList's connection, in the current order and filter) ---

    // Tracks that match the filter (all tracks when ignoreFilter is nonzero). 0 without a source
    // or when the statement fails.
    std::int64_t CountTracks(int ignoreFilter) const;
    // Formats up to limit rows from position offset into rows. 0 when at least one row came back
    // (and at once for limit 0), 5 when none did, 4 for a null rows, a negative offset or limit,
    // 1 when the query failed (the connection's error message says why). *rowsRead (optional)
    // receives the number of rows written.
    int ReadPage(ListRow* rows, std::int64_t offset, int limit, int* rowsRead = nullptr) const;
    // The keys of up to limit tracks from position offset, in order, with one key-only query (a
    // view's selected rows, however many). 0 when at least one key came back, 5 when none did, 4
    // for a null out or a negative offset or limit, 1 when the query failed (out then holds
    // nothing).
    int ReadKeys(std::int64_t offset, std::int64_t limit, std::vector<std::int64_t>* out) const;
    // The record at position index, loaded in full, with the list as its owner: 0, 5 when there is
    // no such position (or the row cannot become a record), 4 for a null out.
    int TrackRecordAt(TrackRecord** out, std::int64_t index);
    // The records of the tracks with these keys (the selected rows of a view), in the keys' order,
    // read in one pass by key and WITHOUT their blobs (peak data, beat grid, cues): for the
    // information dialogs, which show and edit tags only. Such records may be saved (Update writes
    // only what changed, so the stored blobs stay) but must not be loaded on a deck. Keys without a
    // row are skipped. 0, 1 when the query failed, 4 for a null out.
    int TrackRecordsWithoutBlobs(const std::vector<std::int64_t>& keys, std::vector<Ref<TrackRecord>>* out);
    // Position of the record's track; -1 when it is not in the list or does not match the filter.
    std::int64_t IndexOf(const TrackRecord* record) const;
    std::int64_t IndexOfKey(std::int64_t key) const;

    // The source with a reference for the caller: 0, 4 for a null out, 5 without a source.
    int GetSource(MediaSource** out) const;

    // The Library's save-list and remove jobs call SaveSettings and DeleteTrack (LibraryListWriter)
    // on their own connection, inside their transaction. SaveSettings writes the list's settings
    // and column settings; DeleteTrack deletes from the list's table (a DiscList keeps its tracks).

    // TrackRecordOwner: the Library that saves this list's records.
    Notifier* GetSaveTarget() override;

    // The SELECT list of a page row: DiscTotal, TrackTotal, Position, Key, then the column of
    // ColumnId i at result column i + 4.
    static constexpr int kPageLeadColumns = 4;
    // Formats one page row of a statement whose result columns are those above.
    static void FormatRow(sqlite3_stmt* statement, ListRow& row);

protected:
    TrackList(int kind, std::int64_t key);
    ~TrackList() override;

    // --- What the subclasses give the queries ---

    // The track table (also the column qualifier): libtracks or adstracks.
    virtual const char* TrackTable() const = 0;
    // "FROM ..." with the tables the list reads.
    virtual std::string FromClause() const = 0;
    // The condition that picks the list's tracks ("" for the whole table).
    virtual std::string MembershipCondition() const = 0;
    // Called on every record TrackRecordAt loads (a disc sets the drive root).
    virtual void PrepareRecord(TrackRecord& record) const {}
    // True for lists large enough to keep their filter's matches in a temporary table (the
    // library); a disc's few tracks are filtered in the query itself.
    virtual bool KeepsMatches() const { return false; }

    // Loads the column settings of the list from table (libcolumns or adscolumns); rows that do
    // not name a column 0 to 21 are skipped, odd values defaulted.
    void LoadColumns(sqlite3* db, const char* table);
    // Writes every column setting to table: rows that exist are updated, missing ones inserted.
    // 0, or 1 when a statement failed.
    int SaveColumns(sqlite3* db, const char* table) const;
    // Used by Load: takes the source and a sort read from the file (unknown ids fall back to the
    // default column).
    void AttachSourceRef(MediaSource* source) { source_ = Ref<MediaSource>::Share(source); }
    void LoadSort(std::int64_t sort, std::int64_t sortOrder);
    sqlite3* Connection() const { return source_ ? source_->Connection() : nullptr; }
    void SetKey(std::int64_t key) { key_ = key; }

private:
    // WHERE clause of the list (membership and, unless ignoreFilter, the filter); "" when none.
    std::string WhereClause(bool ignoreFilter) const;
    // The filter as a condition on the track table's text columns.
    std::string FilterCondition() const;
    // Brings the temporary table of matching keys up to date when the filter or the database has
    // changed since it was filled. False when the list keeps no matches or filling failed (the
    // queries then test the filter themselves).
    bool RefreshMatches() const;
    // " INDEXED BY <the sort column's index>" while the matches are used, so that SQLite walks
    // the sort order and tests each key against the matches instead of sorting every match.
    std::string OrderIndexHint() const;
    // Prepares select, the list's FROM (with the hint when it applies), WHERE and ORDER BY
    // clauses, and tail. False when the statement cannot be prepared.
    bool PrepareOrdered(Statement& statement, const std::string& select, const char* tail) const;
    // The columns of the order, most significant first: the sort column(s), then the key.
    std::vector<std::string> OrderColumns() const;
    std::string OrderClause() const;
    std::string Column(const char* name) const;  // table-qualified

    int kind_;
    std::int64_t key_;
    int sort_ = kDefaultSortColumn;
    int sortOrder_ = kDefaultSortOrder;
    std::string filter_;
    std::array<ColumnSetting, kListColumnCount> columns_;
    Ref<MediaSource> source_;

    // The temporary table of the keys that match the filter (see KeepsMatches): its name, the
    // filter it was filled for and the database's data_version at that time. Refilled when either
    // differs, so results always reflect the database at the time of the query.
    std::string matchTable_;
    mutable std::string matchFilter_;
    mutable std::int64_t matchVersion_ = -1;
    mutable bool matchesValid_ = false;
    mutable bool useMatches_ = false;  // set by RefreshMatches for the query being built
};

// The default settings of every column (all shown, default widths and positions).
std::array<ColumnSetting, kListColumnCount> DefaultColumnSettings();

}  // namespace tavu::library
