// ScanQueries: what the analysis scan asks of the library file. A track owes the cue step while
// its Status has CuesPending (1) and the tempo step while it has TempoPending (2). Audio-disc tracks
// count only while their disc is in a drive (a source with a path), and come before library files;
// within each table tracks go in key order (the order they were added).
//
// A disc track is found through its own disc: adstracks -> adscontainer (its playlist) -> the
// source of that name, whose path is the drive the track is read from.
//
// Threads: the scan job's (the LibraryWorker). Ownership: none; the connection is the caller's.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "core/RefObject.h"
#include "library/TrackRecord.h"

namespace tavu {

// (on a disc, key): a track named across both track tables.
using ScanTrackId = std::pair<bool, std::int64_t>;
using ScanTrackSet = std::set<ScanTrackId>;

// Tracks whose Status has `bit`, present disc tracks and library tracks, leaving out `skipped`.
// False with the reason when a query fails.
bool CountPendingTracks(sqlite3* db, int bit, const ScanTrackSet& skipped, int* count, std::string* error);

// The first track with `bit` that is not skipped; *record stays null when there is none. Rows that
// cannot become records (an extension no decoder takes) are added to *skipped and passed over.
// A disc track gets its drive as root override.
bool FindPendingTrack(sqlite3* db, int bit, ScanTrackSet* skipped, Ref<library::TrackRecord>* record,
                      ScanTrackId* id, std::string* error);

// Tracks with any analysis pending (present disc tracks and library tracks), skipped ones included.
bool CountUnanalysedTracks(sqlite3* db, int* count, std::string* error);

// Saves an analysed record: every changed column through Update(0), except Status, of which only
// `bit` is cleared in the row itself, so a change another connection made to the other bits since
// the record was read survives. One transaction. Returns 0 saved, 5 the row is gone, 1 failed
// (reason in *error; nothing written).
int SaveAnalysedTrack(sqlite3* db, library::TrackRecord& record, std::int32_t statusAsRead, int bit,
                      std::string* error);

}  // namespace tavu
