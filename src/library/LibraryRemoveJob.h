// LibraryRemoveJob: removes tracks by key (the RemoveTracks request).
//
// The list object the keys came from deletes each track (LibraryListWriter::DeleteTrack); without a
// list object the rows of libtracks are deleted. Lists that do not delete (audio discs) remove
// nothing. Keys are deleted in transactions of kBatchSize keys; kNoticeTrackRemoved goes out for a
// key only when a row was really deleted and its batch is committed. A cancel takes effect before
// the next key; what was deleted before it is committed. A batch that cannot be committed is
// reported with kNoticeJobFailed and ends the job.
//
// Notifications, in order: kNoticeRemoveStarted (number of keys); kNoticeTrackRemoved per key
// removed; kNoticeJobFailed when something could not be done; kNoticeRemoveFinished (always).
//
// Threads: run on the LibraryWorker thread. Ownership: reference-counted; holds the list object and
// the key list.
#pragma once

#include "library/LibraryJob.h"
#include "library/LibraryRequests.h"

namespace tavu {

class LibraryRemoveJob final : public LibraryJob {
public:
    static constexpr std::size_t kBatchSize = 100;

    // list may be empty (the library list).
    LibraryRemoveJob(std::string libraryPath, Ref<RefObject> list, Ref<KeyList> keys);
    void Run(Notifier& reporter) override;

private:
    // Deletes keys [first, end) in one transaction; returns the index of the first key not tried,
    // or std::size_t(-1) when the batch could not be written.
    std::size_t RemoveBatch(std::size_t first, Notifier& reporter);

    Ref<RefObject> list_;
    Ref<KeyList> keys_;
};

}  // namespace tavu
