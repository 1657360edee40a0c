// The Library's message protocol: the request codes posted to it, the notification codes it
// broadcasts, the counted objects that requests carry, and what a list object offers the jobs.
//
// A request is Post(code, a, b) to the Library. Requests that hand an object over (a path list,
// a record, a list, a key list) pass one counted reference with it; the Library gives it back
// exactly once, whether the request becomes a job, is refused, or is still queued at Close. The
// Request* helpers below make the objects and post them, and are the easy way to make requests.
//
// Notifications are broadcast on the LibraryWorker thread. A pointer argument (a record, a list,
// a text) is valid during the call only; a listener that keeps a record takes its own reference.
//
// Threads: any thread may post. Ownership: the carried objects are reference-counted.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Message.h"
#include "core/Notifier.h"
#include "core/RefObject.h"
#include "library/TrackRecord.h"

namespace tavu {

// --- Requests (Post(code, a, b) to the Library) ---
inline constexpr Word kRequestAddPaths = 999;       // a = PathList*
inline constexpr Word kRequestRemoveTracks = 1000;  // a = list object or null (libtracks), b = KeyList*
inline constexpr Word kRequestSaveTracks = 1001;    // a = RecordList*
inline constexpr Word kRequestStartScan = 1002;
inline constexpr Word kRequestSaveTrack = 1003;     // a = TrackRecord*, b = update flag
inline constexpr Word kRequestRefreshDiscs = 1004;
inline constexpr Word kRequestSaveList = 1005;      // a = list object (a LibraryListWriter)
inline constexpr Word kRequestCancelJob = 1006;
inline constexpr Word kRequestPauseScan = 1007;
// The audio CD requests (CdJobs.h); each hands its objects over with one reference.
inline constexpr Word kRequestStoreDisc = 1008;   // a = CddbDisc* or null (catalogue unnamed), b = CdDrive*
inline constexpr Word kRequestLookupDisc = 1009;  // a = DiscList (as RefObject*)
inline constexpr Word kRequestApplyDisc = 1010;   // a = CddbDisc*, b = DiscList (as RefObject*)
inline constexpr Word kRequestSubmitDisc = 1011;  // a = DiscList (as RefObject*)

// --- Notifications (broadcast by the Library, sender id 5) ---
inline constexpr Word kNoticeWorkerIdle = 2;        // the worker's queue ran empty (not forwarded)
inline constexpr Word kNoticeAddStarted = 999;
inline constexpr Word kNoticeAddFinished = 1000;
// a = the TrackRecord, b = kTrackAdded when this job inserted its row, kTrackWasPresent when the
// row was there already. Sent only once the row is committed.
inline constexpr Word kNoticeTrackProcessed = 1001;
inline constexpr Word kNoticeRemoveStarted = 1002;  // a = number of keys
inline constexpr Word kNoticeRemoveFinished = 1003;
inline constexpr Word kNoticeTrackRemoved = 1004;   // a = the key removed; sent once committed
inline constexpr Word kNoticeTracksSaved = 1005;
inline constexpr Word kNoticeCuesProgress = 1006;   // a = int[2] {number, total}, b = record
inline constexpr Word kNoticeTempoProgress = 1007;  // a = int[2] {number, total}, b = record
// The analysis scan ran out of work or was interrupted; not sent when it could not open the file.
inline constexpr Word kNoticeScanFinished = 1008;
// The audio CD notices: a disc refresh started / a disc is being read or sent / a refresh or a
// store finished.
inline constexpr Word kNoticeDiscRefreshStarted = 1009;
inline constexpr Word kNoticeDiscBusy = 1010;
inline constexpr Word kNoticeDiscRefreshFinished = 1011;
inline constexpr Word kNoticePathsPassedOver = 1012;  // another 101 unsupported paths
// Several candidates for a disc in a drive: a = CddbMatchList*, b = CdDrive* (valid during the call;
// keep them with AddRef). The answer is a StoreDisc request, with the chosen disc or none.
inline constexpr Word kNoticeDiscMatches = 1013;
// a = the list object; also sent when a disc list was updated from the CDDB service.
inline constexpr Word kNoticeListSaved = 1014;
// Several candidates for a disc list: a = CddbMatchList*, b = DiscList*. The answer is ApplyDisc.
inline constexpr Word kNoticeListMatches = 1015;
// The CDDB service could not be reached or refused (a = const char* reason, valid during the call).
inline constexpr Word kNoticeCddbUnreachable = 1016;
inline constexpr Word kNoticeCddbJobEnded = 1017;  // a lookup or submission job ended
// A job could not do its work, or part of it: a = const char* message (one line, valid during
// the call), b = the request code the job came from. Nothing the message speaks of was committed.
inline constexpr Word kNoticeJobFailed = 1018;
// Sent by the add job just before kNoticeAddFinished: a = const AddJobCounts*.
inline constexpr Word kNoticeAddSummary = 1019;
// The add job passed over a file or folder: a = const PassedOverPath* (valid during the call).
// Sent for every such path, as it is met; kNoticePathsPassedOver still counts the unsupported ones.
inline constexpr Word kNoticeFilePassedOver = 1020;

inline constexpr Word kTrackWasPresent = 0;
inline constexpr Word kTrackAdded = 1;

// Unsupported paths counted before kNoticePathsPassedOver is sent (on the 101st).
inline constexpr int kPassedOverNoticeEvery = 101;

// What one add job did.
struct AddJobCounts {
    std::int64_t added = 0;           // rows inserted and committed
    std::int64_t alreadyPresent = 0;  // files whose URL was in the library already
    std::int64_t unsupported = 0;     // paths whose extension no decoder family takes
    // Files that could not be read or decoded (also WMA, FLAC, paths too long to store) and
    // folders that could not be read.
    std::int64_t unreadable = 0;
    std::int64_t failed = 0;          // records read but not stored (a statement or commit failed)
};

// What kNoticeFilePassedOver carries: the path as the job met it (the request's path, or a folder
// entry joined to its folder) and why it was passed over, in a few words without a line break
// of the job's own.
struct PassedOverPath {
    std::string path;
    std::string reason;
};

// --- Objects carried by requests ---

// The paths of an AddPaths request (files or folders), in order.
class PathList final : public RefObject {
public:
    explicit PathList(std::vector<std::string> items) : paths(std::move(items)) {}
    const std::vector<std::string> paths;
};

// The keys of a RemoveTracks request.
class KeyList final : public RefObject {
public:
    explicit KeyList(std::vector<std::int64_t> items) : keys(std::move(items)) {}
    const std::vector<std::int64_t> keys;
};

// The records of a SaveTracks request; the list holds one reference on each.
class RecordList final : public RefObject {
public:
    explicit RecordList(std::vector<Ref<library::TrackRecord>> items) : records(std::move(items)) {}
    const std::vector<Ref<library::TrackRecord>> records;
};

// What the remove and save-list jobs ask of a list object (the track lists implement it beside
// RefObject; the job finds it with dynamic_cast). Called on the LibraryWorker thread with the job's
// connection, inside the job's transaction.
class LibraryListWriter {
public:
    virtual ~LibraryListWriter() = default;
    // Deletes the track with key from the list's table: 0 deleted, 5 no such track, 3 the list does
    // not delete (audio disc lists), 1 the statement failed.
    virtual int DeleteTrack(sqlite3* db, std::int64_t key) = 0;
    // Writes the list's settings (sort order, columns): 0 written, 1 failed, 3 nothing to write.
    virtual int SaveSettings(sqlite3* db) = 0;
};

// The library list's deletion, also used for a RemoveTracks request without a list object:
// "DELETE FROM libtracks WHERE (Key = %lld)". 0 deleted, 5 no such row, 1 failed.
int DeleteLibraryTrack(sqlite3* db, std::int64_t key);

// --- Posting helpers: each makes the carried object and posts it with its reference ---
void RequestAddPaths(Notifier& library, std::vector<std::string> paths);
// list may be null (the library list); the request takes its own reference on it.
void RequestRemoveTracks(Notifier& library, RefObject* list, std::vector<std::int64_t> keys);
void RequestSaveTracks(Notifier& library, std::vector<Ref<library::TrackRecord>> records);
void RequestSaveList(Notifier& library, RefObject* list);

}  // namespace tavu
