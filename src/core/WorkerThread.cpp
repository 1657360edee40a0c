/*
 * Runs a callback on a thread of its own each time a binary semaphore is released or a timed wait
 * ends. Signal sets signalled_ and releases wake_ only on the flag's false-to-true edge. Run
 * clears the flag on waking, checks stopRequested_, then calls the callback with busy_ set. Stop
 * raises stopRequested_ and signals, then joins once exited_ is seen. SetCurrentThreadPriority
 * maps levels 0-4 onto SCHED_FIFO or nice values.
 */
#include "core/WorkerThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace tavu {

bool SetCurrentThreadPriority(int level) {
    static constexpr int kNice[] = {19, 10, 0, -5, -10};
    // Out-of-range levels are clamped, so -3 acts as level 0 (nice 19) and 9 as level 4.
    if (level < 0) level = 0;
    if (level > 4) level = 4;
    if (level == 4) {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return true;
    }
    // When SCHED_FIFO is refused, level 4 falls through to kNice[4], nice -10. On Linux,
    // setpriority with a thread id changes only that thread.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, tid, kNice[level]) == 0;
}

WorkerThread::~WorkerThread() { Stop(); }

bool WorkerThread::Start(std::function<void()> callback, int timeoutMs, int priorityLevel) {
    if (running_.load(std::memory_order_acquire) || thread_.joinable()) return false;
    callback_ = std::move(callback);
    timeoutMs_ = timeoutMs;
    priorityLevel_ = priorityLevel;
    stopRequested_.store(false, std::memory_order_release);
    exited_.store(false, std::memory_order_release);
    signalled_.store(false, std::memory_order_release);
    // Drops a release left over from an earlier run, so the new thread does not wake at once for a
    // stale signal.
    while (wake_.try_acquire()) {
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    running_.store(true, std::memory_order_release);
    return true;
}

void WorkerThread::Signal() {
    // Only the false -> true transition releases the semaphore, so it never counts above one.
    if (!signalled_.exchange(true, std::memory_order_acq_rel)) wake_.release();
}

bool WorkerThread::IsCurrentThread() const { return thread_.get_id() == std::this_thread::get_id(); }

void WorkerThread::Run() {
    SetCurrentThreadPriority(priorityLevel_);
    for (;;) {
        if (timeoutMs_ == kInfinite) {
            wake_.acquire();
        } else {
            (void)wake_.try_acquire_for(std::chrono::milliseconds(timeoutMs_));
        }
        // Cleared before the callback runs, so a Signal that arrives during the callback makes it
        // run once more.
        signalled_.store(false, std::memory_order_release);
        // Checked after the wait, so the wake that Stop causes ends the loop without another
        // callback.
        if (stopRequested_.load(std::memory_order_acquire)) break;
        busy_.store(true, std::memory_order_release);
        callback_();
        busy_.store(false, std::memory_order_release);
    }
    exited_.store(true, std::memory_order_release);
}

void WorkerThread::Stop() {
    if (!thread_.joinable()) return;
    stopRequested_.store(true, std::memory_order_release);
    Signal();
    if (IsCurrentThread()) {  // a callback stopping its own thread: let it end by itself
        // Joining its own thread would throw, so the thread is detached and Run ends after this
        // callback returns.
        thread_.detach();
        running_.store(false, std::memory_order_release);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // exited_ is polled every millisecond because std::thread has no timed join.
    while (!exited_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (exited_.load(std::memory_order_acquire)) {
        thread_.join();
    } else {
        thread_.detach();
    }
    running_.store(false, std::memory_order_release);
}

}  // namespace tavu
