// Library: the object through which the rest of the system changes the music library database.
// A reference-counted component (sender id 5) that the Engine makes at construction and opens on
// the library file.
//
// Callers never write to the database: they post a request (LibraryRequests.h) to the Library. Its
// own thread turns each request into a LibraryJob and queues it to the LibraryWorker, which runs the
// jobs one at a time, each on its own connection. The jobs' notifications come back through the
// worker and are broadcast to the Library's listeners, unchanged, on the worker thread.
//
// A queued request always interrupts a running analysis scan (an interruptible job); the scan is
// queued again when the worker runs out of work and either the library changed (LibraryModified)
// or, with automatic scanning on, an interrupted scan left work. ScanRunning is cleared by the
// scan's kNoticeScanFinished (sent at the end of every run that opened its connection, also an
// interrupted one) and, at the latest, when the worker next runs out of work (a scan that could
// not open its connection sends no end notice). The scan itself belongs to the analysis
// subsystem, which plugs in through ScanProvider.
//
// Requests that carry counted references are queued so that the overload rule never drops them,
// and each reference is given back exactly once: by the job, by the handler that refuses the
// request, or by Close for requests still queued.
//
// Threads: Open, Close and the settings on the owner's (Engine's) thread; Post and QueueJob on any
// thread; requests handled on the Library's thread; notifications on the LibraryWorker thread.
// Ownership: reference-counted (the Engine, the SourceLists and the record lists hold it); never
// deleted directly. It owns the LibraryWorker.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/CommandQueue.h"
#include "core/Notifier.h"
#include "core/RefObject.h"
#include "core/WorkerThread.h"
#include "library/LibraryWorker.h"

namespace tavu {

class LibraryJob;

// What the Library needs of the analysis scan. Called on the LibraryWorker and Library threads.
// The scan's counts and totals belong to its job, which alone changes them; the Library only asks
// whether work was left and tells the scan to pause.
class ScanProvider {
public:
    virtual ~ScanProvider() = default;
    // A new scan job on the library file (one reference for the caller), or null.
    virtual LibraryJob* CreateScanJob(const std::string& libraryPath) = 0;
    // True when the last scan was interrupted before it ran out of work and no pause came since.
    virtual bool HasUnfinishedWork() const = 0;
    // RefreshDiscs, PauseScan: a scan under way or already queued stops at its next check, and its
    // leftover work no longer restarts it by itself (a new run starts its counts from zero).
    virtual void Pause() = 0;
};

class Library : public RefObject, public Notifier {
public:
    static constexpr int kPriorityLevel = 2;
    // How long Close waits for the saves already requested.
    static constexpr int kCloseWriteTimeoutMs = 10000;

    // Opens the library at `path`: prepares the file (creating it and its tables when missing),
    // starts the worker and the request thread and posts RefreshDiscs to itself. Returns 0 opened,
    // 1 already open or the file cannot be prepared (reason in GetOpenError), 4 empty path.
    virtual int Open(const std::string& path);
    // Cancels the running job unless it is a save, writes the saves still queued (records, list
    // settings) within kCloseWriteTimeoutMs while every other queued request is given back unrun,
    // then stops both threads (waiting for a job to end at its next item), gives back every
    // reference still queued and clears the path. Safe when not open.
    virtual void Close();
    // Waits until every request posted before the call has run, saves among them (a play counted a
    // moment before exit is such a save), holding off the analysis scan meanwhile: a running scan is
    // paused, and it starts again with the next change to the library. True when everything was
    // written, false when timeoutMs passed first or when called on one of the Library's own threads.
    bool WriteQueuedSaves(int timeoutMs);
    // The library file; set by Open, cleared by Close.
    const std::string& GetPath() const { return path_; }
    bool IsOpen() const { return open_.load(std::memory_order_acquire); }
    // Why the last Open failed.
    const std::string& GetOpenError() const { return openError_; }
    // The automatic-scan switch: whether newly added tracks are analysed in the background.
    bool GetAutoScan() const { return autoScan_.load(std::memory_order_acquire); }
    void SetAutoScan(bool on) { autoScan_.store(on, std::memory_order_release); }

    // Queues a request; handled in posting order on the Library's thread.
    void Post(Word kind, Word code, Word value) override;
    // Queues a job made elsewhere (audio-disc jobs), taking over the caller's reference, and
    // interrupts a running analysis scan. Any thread.
    bool QueueJob(LibraryJob* job);

    // The analysis scan (not owned; must outlive the Library's open period). Set before Open.
    void SetScanProvider(ScanProvider* provider) { scanProvider_ = provider; }
    bool IsScanRunning() const { return scanRunning_.load(std::memory_order_acquire); }
    bool IsLibraryModified() const { return libraryModified_.load(std::memory_order_acquire); }

protected:
    ~Library() override;
    void Handle(Word kind, Word code, Word value) override;

private:
    friend int CreateLibrary(int senderId, Library** out);
    explicit Library(int senderId);

    class WorkerListener : public Listener {
    public:
        explicit WorkerListener(Library& owner) : owner_(owner) {}
        void OnNotify(int, Word code, Word value, Word extra) override { owner_.OnWorkerNotify(code, value, extra); }

    private:
        Library& owner_;
    };

    void ServeOne();
    void OnWorkerNotify(Word code, Word a, Word b);
    void StartScanIfDue();
    void InterruptScan();
    void ReleaseQueued();
    // Waits until neither the request queue nor the worker holds or serves anything; false after
    // timeoutMs. The scan is held off meanwhile.
    bool WaitUntilIdle(int timeoutMs);

    std::string path_;
    std::string openError_;
    std::atomic<bool> open_{false};
    std::atomic<bool> autoScan_{true};
    std::atomic<bool> libraryModified_{false};
    std::atomic<bool> scanRunning_{false};
    std::atomic<bool> holdScan_{false};  // set while WriteQueuedSaves or Close waits
    std::atomic<bool> savesOnly_{false};  // set while Close writes the last saves
    ScanProvider* scanProvider_ = nullptr;
    // Unsupported paths seen by add jobs since the last notice, kept from job to job; touched only
    // by the worker thread (one add job runs at a time).
    std::shared_ptr<int> passedOver_ = std::make_shared<int>(0);
    CommandQueue queue_;
    WorkerThread thread_;
    LibraryWorker worker_;
    WorkerListener workerListener_{*this};
};

// Makes a Library holding one reference for the caller: 0 made, 2 out of memory, 4 null `out`.
int CreateLibrary(int senderId, Library** out);

}  // namespace tavu
