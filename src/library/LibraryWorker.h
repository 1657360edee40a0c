// LibraryWorker: the thread that runs LibraryJobs one at a time, in the order they were queued.
//
// The Library queues a job with QueueJob (the entry (kRunJob, job) of its command queue carries one
// reference); any other entry only wakes the worker (StartScan uses that). When its queue runs
// empty the worker broadcasts kNoticeWorkerIdle. Jobs broadcast their notifications through the
// worker; the Library is its listener and forwards them.
//
// The job running now is held with a counted reference under a small lock, so the Library (or
// Close) can set its cancel flag at any moment without racing the worker's release of it.
//
// Threads: QueueJob, Wake and CancelCurrentJob on any thread; Start and Stop on the owner's thread
// (the Library's Open and Close); jobs and broadcasts on the worker thread. Owned by the Library.
#pragma once

#include <atomic>
#include <mutex>

#include "core/CommandQueue.h"
#include "core/Notifier.h"
#include "core/RefObject.h"
#include "core/WorkerThread.h"
#include "library/LibraryJob.h"

namespace tavu {

class LibraryWorker final : public Notifier {
public:
    static constexpr int kSenderId = 6;
    static constexpr Word kRunJob = 999;
    // Below normal: adding files and analysing tracks must not slow the GUI or the decks' threads.
    static constexpr int kPriorityLevel = 1;

    LibraryWorker() : Notifier(kSenderId) {}
    ~LibraryWorker() override;

    bool Start();
    // Cancels the running job, waits for it to end and stops the thread. Jobs still queued are
    // released without running.
    void Stop();
    bool IsRunning() const { return thread_.IsRunning(); }

    // Queues the job, taking over the caller's reference (also when it cannot be queued: the job is
    // then released). Returns false when the job was not queued.
    bool QueueJob(LibraryJob* job);
    // Queues an empty entry, so that the worker wakes and reports idle once it has served it.
    void Wake();
    // Sets the cancel flag of the running job; with interruptibleOnly, only when that job is
    // interruptible; with sparingSaves, never for a save job. Returns true when a flag was set.
    bool CancelCurrentJob(bool interruptibleOnly, bool sparingSaves = false);
    // While set, queued jobs other than saves are given back without running (the Library closes).
    void SetSavesOnly(bool on) { savesOnly_.store(on, std::memory_order_release); }
    // True while a job runs (a snapshot).
    bool IsRunningJob() const;
    // Nothing queued and nothing being served, at this instant.
    bool IsIdle() const { return queue_.Empty() && !thread_.IsBusy(); }
    bool IsCurrentThread() const { return thread_.IsCurrentThread(); }

    // Entries are (kind, code, value); (kRunJob, job) carries a reference. Used by QueueJob and Wake.
    void Post(Word kind, Word code, Word value) override;

    // Gives back the jobs still queued, without running them. For the owner, once the worker is
    // stopped.
    void ReleaseQueued();

private:
    void ServeOne();

    CommandQueue queue_;
    WorkerThread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> savesOnly_{false};
    mutable std::mutex currentMutex_;  // guards current_ (never held while a job runs)
    Ref<LibraryJob> current_;
};

}  // namespace tavu
