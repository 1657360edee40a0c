#include "library/LibraryWorker.h"

#include "library/LibraryRequests.h"

namespace tavu {

namespace {
bool CarriesJob(const Command& command) { return command.kind == LibraryWorker::kRunJob && command.code != 0; }
}  // namespace

LibraryWorker::~LibraryWorker() {
    Stop();
    ReleaseQueued();
}

bool LibraryWorker::Start() {
    stopping_.store(false, std::memory_order_release);
    if (!thread_.Start([this] { ServeOne(); }, WorkerThread::kInfinite, kPriorityLevel)) return false;
    if (!queue_.Empty()) thread_.Signal();  // entries queued before the thread existed
    return true;
}

void LibraryWorker::Stop() {
    // No job starts once stopping is set, and the running one is asked to end at its next item.
    stopping_.store(true, std::memory_order_release);
    CancelCurrentJob(false);
    thread_.Stop();
    ReleaseQueued();
}

void LibraryWorker::ReleaseQueued() {
    Command command;
    while (queue_.Pop(command))
        if (CarriesJob(command)) WordToPointer<LibraryJob>(command.code)->Release();
}

void LibraryWorker::Post(Word kind, Word code, Word value) {
    const Command command{kind, code, value, CarriesJob({kind, code, value})};
    if (!queue_.Push(command)) {
        if (command.keep) WordToPointer<LibraryJob>(code)->Release();
        return;
    }
    thread_.Signal();
}

bool LibraryWorker::QueueJob(LibraryJob* job) {
    if (!job) return false;
    if (!queue_.Push({kRunJob, PointerToWord(job), 0, true})) {
        job->Release();  // the ring is full of kept entries; the reference must not leak
        return false;
    }
    thread_.Signal();
    return true;
}

void LibraryWorker::Wake() { Post(0, 0, 0); }

bool LibraryWorker::CancelCurrentJob(bool interruptibleOnly, bool sparingSaves) {
    std::lock_guard lock(currentMutex_);
    if (!current_ || (interruptibleOnly && current_->IsInterruptible() != 1) || (sparingSaves && current_->IsSave())) return false;
    current_->Cancel();
    return true;
}

bool LibraryWorker::IsRunningJob() const {
    std::lock_guard lock(currentMutex_);
    return static_cast<bool>(current_);
}

void LibraryWorker::ServeOne() {
    if (stopping_.load(std::memory_order_acquire)) return;  // queued jobs are released by Stop
    Command command;
    if (!queue_.Pop(command)) return;
    if (CarriesJob(command)) {
        // The queue's reference becomes this scope's; current_ holds a second one for cancelling.
        Ref<LibraryJob> job = Ref<LibraryJob>::Adopt(WordToPointer<LibraryJob>(command.code));
        if (savesOnly_.load(std::memory_order_acquire) && !job->IsSave()) {
            if (!queue_.Empty()) thread_.Signal();
            return;  // given back unrun
        }
        {
            std::lock_guard lock(currentMutex_);
            current_ = job;
            // Stop may have looked for a job to cancel just before this one became current.
            if (stopping_.load(std::memory_order_acquire)) job->Cancel();
        }
        job->Run(*this);
        {
            std::lock_guard lock(currentMutex_);
            current_.Reset();
        }
        // `job` gives back the last reference here, outside the lock.
    }
    if (!queue_.Empty()) {
        thread_.Signal();  // one entry per wake-up; more waiting means another turn
        return;
    }
    Broadcast(kNoticeWorkerIdle, 0, 0);
}

}  // namespace tavu
