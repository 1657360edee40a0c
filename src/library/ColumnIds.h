// ColumnId: the numbering of a track list's columns, shared by the playlists' Sort column, the rows
// of libcolumns and adscolumns, the cells of list pages and the record case's headings.
//
// Constant tables; any thread.
#pragma once

#include <span>

namespace tavu::library {

enum ColumnId : int {
    kColumnStatus = 0, kColumnAlbum, kColumnArtist, kColumnBpm, kColumnBitRate, kColumnComment,
    kColumnComposer, kColumnDateAdded, kColumnDateModified, kColumnDiscNumber, kColumnGenre,
    kColumnGrouping, kColumnKind, kColumnLastPlay, kColumnRating, kColumnPlayCount, kColumnSampleRate,
    kColumnSize, kColumnName, kColumnTime, kColumnTrackNumber, kColumnYear,
    kColumnPosition,  // sort only: the deck marks; never a visible column
};

// Columns 0 to 21 are shown in lists and have settings rows.
inline constexpr int kListColumnCount = 22;
// A list without settings rows sorts by Artist, ascending.
inline constexpr int kDefaultSortColumn = kColumnArtist;
inline constexpr int kDefaultSortOrder = 0;

struct ColumnInfo {
    ColumnId id;
    const char* sortExpression;  // what follows ORDER BY
    const char* title;           // column heading; "" for Position
    int defaultWidth;            // pixels
    int defaultPosition;         // display order, 0 = leftmost
};

// All 23 columns in ColumnId order.
std::span<const ColumnInfo> Columns();
// The column's entry; null outside 0 to 22.
const ColumnInfo* FindColumn(int id);

}  // namespace tavu::library
