// LibrarySchema: the tables of the library file and the two routines that build them.
//
// The library file holds the track library (tables prefixed lib), the catalogue of audio discs
// (prefixed ads) and the list of media sources (sources). Stored files rely on the exact table and
// column names, declared types and column order given here: readers use "SELECT *" and column
// numbers. There is no schema version: a table that exists is used as it is, a missing table is
// created.
//
// Threads: PrepareLibraryFile runs once when the library is opened, before any other connection is
// used; CreateLibraryTable runs on the connection it is given.
#pragma once

#include <sqlite3.h>

#include <span>
#include <string>

namespace tavu::library {

// One column of a CREATE TABLE: name, declared type and the sizes written after types that begin
// with I (one size) or N (two sizes) when the first size is nonzero.
struct ColumnDescriptor {
    const char* name;
    const char* type;
    int size1 = 0;
    int size2 = 0;
};

// One index: its name is the table name followed by suffix; columns is the indexed column list.
struct IndexDescriptor {
    const char* suffix;
    const char* columns;
};

// The declared type as it appears in CREATE TABLE, e.g. "INTEGER(4)", "NUMERIC(6, 2)", "TEXT".
std::string DeclaredType(const ColumnDescriptor& column);

// Creates table with its columns and then its indices (whose failures are ignored). Returns 0 when
// created, 6 when the table already existed (nothing is changed), 1 when CREATE TABLE failed, 4 for
// a null connection or an empty name or column list.
int CreateLibraryTable(sqlite3* db, const char* table, std::span<const ColumnDescriptor> columns,
                       std::span<const IndexDescriptor> indices = {});

// Opens the library file at path, clears the deck marks of all tracks and creates every missing
// table (with its initial row where it has one). Returns 0 when every table exists afterwards,
// 1 when the file cannot be opened or used (reason in *error) or a table cannot be created, 4 for
// an empty path.
int PrepareLibraryFile(const std::string& path, std::string* error = nullptr);

// The column lists, for the code that reads rows by column number and for tests.
std::span<const ColumnDescriptor> SourcesColumns();
std::span<const ColumnDescriptor> PlaylistColumns();      // libplaylists
std::span<const ColumnDescriptor> ColumnSettingsColumns();  // libcolumns, adscolumns
std::span<const ColumnDescriptor> ContainerColumns();     // libcontainer, adscontainer
std::span<const ColumnDescriptor> TrackColumns();         // libtracks, adstracks
std::span<const ColumnDescriptor> DiscPlaylistColumns();  // adsplaylists
std::span<const IndexDescriptor> TrackIndices();          // on libtracks, adstracks

// The nine tables in creation order.
std::span<const char* const> LibraryTableNames();

inline constexpr const char* kSourcesTable = "sources";
inline constexpr const char* kLibraryPlaylistsTable = "libplaylists";
inline constexpr const char* kLibraryColumnsTable = "libcolumns";
inline constexpr const char* kLibraryContainerTable = "libcontainer";
inline constexpr const char* kLibraryTracksTable = "libtracks";
inline constexpr const char* kDiscPlaylistsTable = "adsplaylists";
inline constexpr const char* kDiscColumnsTable = "adscolumns";
inline constexpr const char* kDiscContainerTable = "adscontainer";
inline constexpr const char* kDiscTracksTable = "adstracks";

// sources.Kind values.
inline constexpr int kSourceKindLibrary = 1;
inline constexpr int kSourceKindAudioCd = 3;

// Status bits of the track tables: analysis work still to do.
inline constexpr int kStatusCuesPending = 1;
inline constexpr int kStatusTempoPending = 2;

// DeckMarks, the bits of the track tables' Position column; meaningful during one run only.
inline constexpr int kDeckMarkNextTrack = 1;
inline constexpr int kDeckMarkDeckA = 2;
inline constexpr int kDeckMarkDeckB = 4;

// Column numbers of a "SELECT *" row of a track table.
enum TrackColumn : int {
    kColKey = 0, kColAlbum, kColArtist, kColBeatGrid, kColBitRate, kColBpm, kColChannels,
    kColComment, kColCompilation, kColComposer, kColCues, kColDateAdded, kColDateModified,
    kColDiscNumber, kColDiscTotal, kColEncoder, kColFormat, kColGenre, kColGrouping, kColId3Tag,
    kColKind, kColLastPlay, kColName, kColPath, kColPeakFile, kColPlayCount, kColRating,
    kColSampleRate, kColSize, kColStatus, kColTime, kColTrackNumber, kColTrackTotal, kColYear,
    kColPosition, kTrackColumnCount
};

}  // namespace tavu::library
