/*
 * Runs the tick on a thread of its own that sleeps on a condition variable until the next due time
 * or a stop request. It then calls the tick with the mutex released.
 */
#include "devices/MmeTimer.h"

#include <system_error>

#include "core/RealtimeGuard.h"
#include "core/WorkerThread.h"

namespace tavu {

MmeTimer::~MmeTimer() { Stop(); }

bool MmeTimer::Start(std::chrono::milliseconds period, std::function<void()> tick) {
    if (thread_.joinable() || period.count() <= 0 || !tick) return false;
    period_ = period;
    tick_ = std::move(tick);
    {
        std::lock_guard lock(mutex_);
        // Cleared before the thread starts, so that a Start after a Stop does not end at once.
        stopRequested_ = false;
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void MmeTimer::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MmeTimer::Run() {
    SetCurrentThreadPriority(4);
    using Clock = std::chrono::steady_clock;
    auto due = Clock::now() + period_;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (wake_.wait_until(lock, due, [this] { return stopRequested_; })) return;
        lock.unlock();
        {
            ScopedAudioThread audioThread;
            tick_();
        }
        due += period_;
        const auto now = Clock::now();
        // With a 10 ms period, a tick ending 25 ms late puts the next due time 10 ms after now.
        if (due < now) due = now + period_;
        lock.lock();
    }
}

}  // namespace tavu
