// LibraryAddJob: adds files and folders to the library (the AddPaths request).
//
// Folders are walked depth first; entries whose names begin with "." are never visited, entries of
// a folder are taken in name order, and a folder reached twice (through a symbolic link, including
// a link back up the tree) is walked once. A file is taken when its extension belongs to a decoder
// family and it is a regular file that reads as a track; other paths, and folders that cannot be
// read, are passed over without stopping the job, each with kNoticeFilePassedOver saying why.
// Unsupported extensions are also counted, and every 101st such path (counted across the jobs of
// one Library) sends kNoticePathsPassedOver.
//
// Files are read and decoded outside any transaction; the records are inserted in batches of at
// most kBatchSize records (or what was read in kBatchMilliseconds), each batch in one short write
// transaction. kNoticeTrackProcessed goes out for a record only once its batch is committed. When
// a batch cannot be written (the file is locked past the busy timeout, the disk is full), the job
// reports it with kNoticeJobFailed and stops; earlier batches stay. A cancel ends the walk at once;
// what was read before it is still committed.
//
// Notifications, in order: kNoticeAddStarted; kNoticeTrackProcessed, kNoticeFilePassedOver and
// kNoticePathsPassedOver as the work goes; kNoticeJobFailed when something could not be done;
// kNoticeAddSummary; kNoticeAddFinished (always, also when the library file cannot be opened).
//
// Threads: run on the LibraryWorker thread. Ownership: reference-counted; holds the path list.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library/LibraryJob.h"
#include "library/LibraryRequests.h"
#include "library/TrackRecord.h"

namespace tavu {

class LibraryAddJob final : public LibraryJob {
public:
    static constexpr std::size_t kBatchSize = 250;
    static constexpr int kBatchMilliseconds = 250;

    // passedOver is the Library's count of unsupported paths, kept from job to job; only the
    // worker thread touches it.
    LibraryAddJob(std::string libraryPath, Ref<PathList> paths, std::shared_ptr<int> passedOver);

    void Run(Notifier& reporter) override;
    const AddJobCounts& Counts() const { return counts_; }

private:
    void Walk(const std::string& folder, Notifier& reporter);
    void AddFile(const std::string& path, Notifier& reporter);
    void CountUnsupported(const std::string& path, Notifier& reporter);
    // Tells why path was passed over (kNoticeFilePassedOver).
    void PassOver(const std::string& path, std::string reason, Notifier& reporter);
    // Inserts and commits the records read so far, then announces them.
    void Flush(Notifier& reporter);
    bool ShouldStop() const { return stopped_ || IsCancelled(); }

    Ref<PathList> paths_;
    std::shared_ptr<int> passedOver_;
    AddJobCounts counts_;
    std::vector<Ref<library::TrackRecord>> batch_;
    std::chrono::steady_clock::time_point batchStart_;
    std::set<std::pair<dev_t, ino_t>> visitedFolders_;
    bool stopped_ = false;  // a batch could not be written: the rest is not tried
};

}  // namespace tavu
