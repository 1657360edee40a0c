// CdCatalogue: the rows an audio disc keeps in the library file: its adsplaylists row (identity
// Toc + MediaId + MuId, album fields), one adstracks row per track ("file:///N.cda", linked through
// adscontainer) and, while it is in a drive, a sources row of kind 3 (Name = the disc's key, Path =
// the drive text).
//
// Every function writes through the caller's connection and inside the caller's transaction (the
// CD jobs open it with BEGIN IMMEDIATE and check the COMMIT), so a disc is catalogued whole or not
// at all. Texts from the service are made valid UTF-8 and cut to what a field keeps (253 bytes for
// album fields, the record's limit for track fields), so hostile answers cannot grow the file or
// break a list.
//
// Threads: the LibraryWorker. Plain functions.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cd/CddbService.h"

namespace tavu::library {

// adsplaylists.Sort for a disc: ColumnId TrackNumber, so a disc lists in track order.
inline constexpr int kDiscSortColumn = 20;
// Track Status of a newly catalogued disc: cue points and tempo pending.
inline constexpr int kDiscTrackStatus = 3;

// What the catalogue needs to know of the disc and the service.
struct DiscContext {
    std::vector<int> trackLengths;                          // sectors per track, from the drive
    std::function<std::string(const std::string&)> genreName;  // genre id -> name
    std::int64_t now = 0;                                   // seconds since 1970
};

// Stores the disc: nothing when its identity is catalogued already; the ids filled in when the
// disc was catalogued unnamed before; else new rows. Then the album and track names. 0 stored,
// 1 a statement failed.
int StoreDisc(sqlite3* db, const cd::CddbDiscInfo& disc, const DiscContext& context);
// Adds the sources row of the drive holding the disc: 0 added, 1 no such disc or a failure.
int InsertDiscSourceRow(sqlite3* db, const cd::CddbDiscInfo& disc, const std::string& drive);
// Writes a chosen match over the catalogued disc `key`: album fields, ids and track names (times,
// statistics and analysis stay). 0 written, 1 a statement failed.
int ApplyToDisc(sqlite3* db, const cd::CddbDiscInfo& disc, std::int64_t key, const DiscContext& context);
// Deletes every sources row of kind 3. 0 or 1.
int ClearDiscSources(sqlite3* db);
// The key of the disc with that identity, or 0.
std::int64_t FindDisc(sqlite3* db, const std::string& toc, const std::string& mediaId, const std::string& muId);

}  // namespace tavu::library
