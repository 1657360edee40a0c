/*
 * Holds the one constant table behind the column numbering. It has one row per ColumnId in enum
 * order, so a column's number is also its index in the table. Columns hands out the whole table
 * and FindColumn hands out one row by number.
 */
#include "library/ColumnIds.h"

#include <iterator>

namespace tavu::library {

namespace {

// Sorting by DiscNumber or TrackNumber orders by that column alone; their indices also cover the
// totals.
constexpr ColumnInfo kColumns[] = {
    {kColumnStatus, "Status", "Status", 50, 0},
    {kColumnAlbum, "Album", "Album", 150, 5},
    {kColumnArtist, "Artist", "Artist", 150, 4},
    {kColumnBpm, "Bpm", "BPM", 100, 3},
    {kColumnBitRate, "BitRate", "Bit Rate", 80, 19},
    {kColumnComment, "Comment", "Comments", 150, 21},
    {kColumnComposer, "Composer", "Composer", 150, 12},
    {kColumnDateAdded, "DateAdded", "Date Added", 150, 17},
    {kColumnDateModified, "DateModified", "Date Modified", 150, 16},
    {kColumnDiscNumber, "DiscNumber", "Disc #", 80, 13},
    {kColumnGenre, "Genre", "Genre", 100, 6},
    {kColumnGrouping, "Grouping", "Grouping", 150, 10},
    {kColumnKind, "Kind", "Kind", 100, 18},
    {kColumnLastPlay, "LastPlay", "Last Played", 150, 9},
    {kColumnRating, "Rating", "My Rating", 80, 7},
    {kColumnPlayCount, "PlayCount", "Play Count", 80, 8},
    {kColumnSampleRate, "SampleRate", "Sample Rate", 80, 20},
    {kColumnSize, "Size", "Size", 60, 11},
    {kColumnName, "Name", "Song Name", 150, 1},
    {kColumnTime, "Time", "Time", 100, 2},
    {kColumnTrackNumber, "TrackNumber", "Track #", 80, 14},
    {kColumnYear, "Year", "Year", 100, 15},
    {kColumnPosition, "Position", "", 0, 0},
};
// The 22 list columns plus Position; adding or dropping a row without changing the enum stops the
// build here.
static_assert(std::size(kColumns) == kListColumnCount + 1);

}  // namespace

std::span<const ColumnInfo> Columns() { return kColumns; }

const ColumnInfo* FindColumn(int id) {
    // The bounds check comes before indexing, so an id of -1 or 23 gives null instead of a read
    // past the end of the table.
    if (id < 0 || id > kColumnPosition) return nullptr;
    // Correct only because each row sits at the index of its own id.
    return &kColumns[id];
}

}  // namespace tavu::library
