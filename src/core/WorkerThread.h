// WorkerThread: a thread that runs one callback each time it is signalled or its wait times out.
//
// Components with a command queue signal it after every post; the read-ahead refill threads also
// wake on a timeout. Signal() is lock-free (an atomic flag and a semaphore), so the audio thread may
// call it. Start and Stop belong to the owner's thread.
//
// Priority levels: 0 idle, 1 lowest, 2 normal, 3 above normal, 4 time critical. Levels 0-3 are nice
// values (19, 10, 0, -5); level 4 asks for SCHED_FIFO and falls back to nice -10. A level the
// process may not take (no privilege to raise priority) leaves the thread at normal priority.
#pragma once

#include <atomic>
#include <functional>
#include <semaphore>
#include <thread>

namespace tavu {

class WorkerThread {
public:
    static constexpr int kInfinite = -1;

    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; false when it is already running or cannot be created.
    bool Start(std::function<void()> callback, int timeoutMs, int priorityLevel);
    // Asks the thread to end, wakes it and waits for it (up to 60 s; a thread still inside its
    // callback after that is left to finish on its own).
    void Stop();
    // Wakes the thread. Several signals before it wakes run the callback once.
    void Signal();

    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    // True while the callback runs.
    bool IsBusy() const { return busy_.load(std::memory_order_acquire); }
    // True on the worker's own thread; lets a component refuse to wait for itself.
    bool IsCurrentThread() const;

private:
    void Run();

    std::function<void()> callback_;
    int timeoutMs_ = kInfinite;
    int priorityLevel_ = 2;
    std::thread thread_;
    std::binary_semaphore wake_{0};
    std::atomic<bool> signalled_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> exited_{false};
};

// Applies a priority level (0-4, as above) to the calling thread; returns false when the system
// refused it. Used by every thread the program makes, including drivers' clock threads.
bool SetCurrentThreadPriority(int level);

}  // namespace tavu
