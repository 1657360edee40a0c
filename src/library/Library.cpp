#include "library/Library.h"

#include <chrono>
#include <new>
#include <thread>

#include "core/Message.h"
#include "library/LibraryAddJob.h"
#include "library/LibraryRemoveJob.h"
#include "library/LibraryRequests.h"
#include "library/LibrarySaveJobs.h"
#include "library/LibrarySchema.h"

namespace tavu {

namespace {

// Which words of a request hold a counted reference.
bool CodeCarriesReference(Word kind) {
    return kind == kRequestAddPaths || kind == kRequestRemoveTracks || kind == kRequestSaveTracks ||
           kind == kRequestSaveTrack || kind == kRequestSaveList;
}
bool ValueCarriesReference(Word kind) { return kind == kRequestRemoveTracks; }

bool CarriesReference(const Command& command) {
    return (CodeCarriesReference(command.kind) && command.code != 0) ||
           (ValueCarriesReference(command.kind) && command.value != 0);
}

void ReleaseCarried(const Command& command) {
    if (CodeCarriesReference(command.kind) && command.code != 0) WordToPointer<RefObject>(command.code)->Release();
    if (ValueCarriesReference(command.kind) && command.value != 0) WordToPointer<RefObject>(command.value)->Release();
}

template <typename T>
Ref<T> Adopt(Word word) {
    return Ref<T>::Adopt(WordToPointer<T>(word));
}

}  // namespace

int CreateLibrary(int senderId, Library** out) {
    if (out == nullptr) return kStatusBadArgument;
    *out = new (std::nothrow) Library(senderId);
    return *out ? kStatusOk : kStatusOutOfMemory;
}

Library::Library(int senderId) : Notifier(senderId) {}

Library::~Library() { Close(); }

int Library::Open(const std::string& path) {
    if (IsOpen()) return kStatusFailed;
    if (path.empty()) return kStatusBadArgument;
    openError_.clear();
    const int prepared = library::PrepareLibraryFile(path, &openError_);
    if (prepared != 0) {
        if (openError_.empty()) openError_ = "cannot prepare the library file " + path;
        return prepared;
    }
    path_ = path;
    worker_.AddListener(&workerListener_);
    if (!worker_.Start() || !thread_.Start([this] { ServeOne(); }, WorkerThread::kInfinite, kPriorityLevel)) {
        openError_ = "cannot start the library threads";
        worker_.Stop();
        worker_.RemoveListener(&workerListener_);
        path_.clear();
        return kStatusFailed;
    }
    open_.store(true, std::memory_order_release);
    Post(kRequestRefreshDiscs, 0, 0);
    return kStatusOk;
}

bool Library::WriteQueuedSaves(int timeoutMs) {
    if (!IsOpen()) return true;
    if (thread_.IsCurrentThread() || worker_.IsCurrentThread()) return false;
    InterruptScan();
    return WaitUntilIdle(timeoutMs);
}

bool Library::WaitUntilIdle(int timeoutMs) {
    holdScan_.store(true, std::memory_order_release);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool idle = false;
    // Idle at two looks in a row: the request thread may have just taken a request it has not yet
    // handed to the worker when the first look found both queues empty.
    for (int quiet = 0;;) {
        quiet = queue_.Empty() && !thread_.IsBusy() && worker_.IsIdle() ? quiet + 1 : 0;
        if (quiet >= 2) {
            idle = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    holdScan_.store(false, std::memory_order_release);
    return idle;
}

void Library::Close() {
    // Saves already asked for (a play counted a moment ago, deck marks, edits) are written before
    // anything stops; every other job is cancelled or dropped as before.
    if (IsOpen() && !thread_.IsCurrentThread() && !worker_.IsCurrentThread()) {
        savesOnly_.store(true, std::memory_order_release);
        worker_.SetSavesOnly(true);
        InterruptScan();
        worker_.CancelCurrentJob(false, true);
        WaitUntilIdle(kCloseWriteTimeoutMs);
    }
    // The worker stops first: the running job is asked to end at its next item and no queued job
    // starts. Jobs the request thread queues meanwhile are given back once it has stopped too.
    worker_.Stop();
    thread_.Stop();
    worker_.ReleaseQueued();
    worker_.RemoveListener(&workerListener_);
    ReleaseQueued();
    scanRunning_.store(false, std::memory_order_release);
    path_.clear();
    open_.store(false, std::memory_order_release);
    worker_.SetSavesOnly(false);
    savesOnly_.store(false, std::memory_order_release);
}

void Library::ReleaseQueued() {
    Command command;
    while (queue_.Pop(command)) ReleaseCarried(command);
}

void Library::Post(Word kind, Word code, Word value) {
    Command command{kind, code, value, false};
    command.keep = CarriesReference(command);
    if (!queue_.Push(command)) {
        ReleaseCarried(command);  // the ring is full of kept requests; the references must not leak
        return;
    }
    thread_.Signal();
}

void Library::ServeOne() {
    Command command;
    if (!queue_.Pop(command)) return;
    Handle(command.kind, command.code, command.value);
    if (!queue_.Empty()) thread_.Signal();  // one request per wake-up; more waiting means another turn
}

bool Library::QueueJob(LibraryJob* job) {
    if (!job) return false;
    const bool queued = worker_.QueueJob(job);
    // A user's request goes before the analysis: the scan stops at its next check and is queued
    // again when the worker runs out of work.
    worker_.CancelCurrentJob(true);
    return queued;
}

void Library::InterruptScan() {
    if (scanProvider_) scanProvider_->Pause();
    worker_.CancelCurrentJob(true);
}

void Library::Handle(Word kind, Word code, Word value) {
    if (savesOnly_.load(std::memory_order_acquire) && kind != kRequestSaveTrack && kind != kRequestSaveTracks &&
        kind != kRequestSaveList) {
        ReleaseCarried(Command{kind, code, value, false});  // closing: only saves are still written
        return;
    }
    switch (kind) {
        case kRequestAddPaths: {
            auto paths = Adopt<PathList>(code);
            if (!paths) return;
            if (GetAutoScan()) libraryModified_.store(true, std::memory_order_release);
            QueueJob(new LibraryAddJob(path_, std::move(paths), passedOver_));
            return;
        }
        case kRequestRemoveTracks: {
            auto list = Adopt<RefObject>(code);
            auto keys = Adopt<KeyList>(value);
            if (!keys) return;
            QueueJob(new LibraryRemoveJob(path_, std::move(list), std::move(keys)));
            return;
        }
        case kRequestSaveTracks: {
            auto records = Adopt<RecordList>(code);
            if (!records || records->records.empty()) return;  // nothing to write, nothing to tell
            QueueJob(new SaveTracksJob(path_, std::move(records)));
            return;
        }
        case kRequestStartScan:
            libraryModified_.store(true, std::memory_order_release);
            worker_.Wake();
            return;
        case kRequestSaveTrack: {
            auto record = Adopt<library::TrackRecord>(code);
            if (!record) return;
            QueueJob(new SaveTrackJob(path_, std::move(record), static_cast<int>(value)));
            return;
        }
        case kRequestRefreshDiscs:
            // The audio-disc jobs that clear and refresh the disc sources are queued here once the
            // CD catalogue exists.
            InterruptScan();
            return;
        case kRequestSaveList: {
            auto list = Adopt<RefObject>(code);
            if (!list) return;
            QueueJob(new SaveListJob(path_, std::move(list)));
            return;
        }
        case kRequestCancelJob:
            worker_.CancelCurrentJob(false);
            return;
        case kRequestPauseScan:
            InterruptScan();
            return;
        default:
            return;
    }
}

void Library::OnWorkerNotify(Word code, Word a, Word b) {
    if (code == kNoticeWorkerIdle) {
        // An idle worker runs no scan: one queued earlier has ended, also when it was interrupted
        // or could not open its connection and so never sent kNoticeScanFinished.
        scanRunning_.store(false, std::memory_order_release);
        StartScanIfDue();
        return;
    }
    if (code == kNoticeScanFinished) scanRunning_.store(false, std::memory_order_release);
    Broadcast(code, a, b);
}

void Library::StartScanIfDue() {
    if (!scanProvider_ || IsScanRunning() || !IsOpen() || holdScan_.load(std::memory_order_acquire)) return;
    const bool due = IsLibraryModified() || (GetAutoScan() && scanProvider_->HasUnfinishedWork());
    if (!due) return;
    LibraryJob* scan = scanProvider_->CreateScanJob(path_);
    if (!scan) return;
    libraryModified_.store(false, std::memory_order_release);
    scanRunning_.store(true, std::memory_order_release);
    worker_.QueueJob(scan);  // not through QueueJob: it must not interrupt itself
}

}  // namespace tavu
