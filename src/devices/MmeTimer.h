// MmeTimer: the MME driver's periodic clock, in the place of the multimedia timer: a thread of its
// own that calls a tick every period, marked as the audio thread and at time-critical priority
// where the system allows it.
//
// A tick that ends late is not followed by a burst of catch-up ticks: the next one comes a period
// after the late one (a periodic timer drops the events that fell due while its callback ran).
// The driver needs no catch-up, since each tick refills every block the device has finished.
//
// Threads: Start and Stop on the controlling thread; the tick on the timer's thread. Stop returns
// only when the thread has ended, so no tick runs after it. Owned by the MME driver.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tavu {

class MmeTimer {
public:
    MmeTimer() = default;
    ~MmeTimer();
    MmeTimer(const MmeTimer&) = delete;
    MmeTimer& operator=(const MmeTimer&) = delete;

    // Starts ticking every `period`; false when the thread cannot be made or one already runs.
    bool Start(std::chrono::milliseconds period, std::function<void()> tick);
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }

private:
    void Run();

    std::chrono::milliseconds period_{1};
    std::function<void()> tick_;
    std::thread thread_;
    std::mutex mutex_;  // guards stopRequested_; never held during a tick
    std::condition_variable wake_;
    bool stopRequested_ = false;
};

}  // namespace tavu
