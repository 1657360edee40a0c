/*
 * Paces rendering with no device. A thread of its own wakes once per block period, computed from
 * the block size and sample rate, and calls ClockTick as the audio thread. StartClock and
 * StopClock start and join that thread, and stopRequested_, under wakeMutex_, ends its wait.
 */
#include "devices/NoSoundDriver.h"

#include <chrono>
#include <system_error>

#include "core/RealtimeGuard.h"
#include "core/WorkerThread.h"
#include "devices/DeviceErrors.h"

namespace tavu {

NoSoundDriver::NoSoundDriver(ErrorSink* errorSink) : AudioDriver(errorSink) {}

NoSoundDriver::~NoSoundDriver() { Stop(); }

void NoSoundDriver::Process(DriverInfo&, std::span<DriverClient* const>) {
    RenderStep();
    SetDeviceTime(0.0f);  // nothing to hand the samples to
}

int NoSoundDriver::StartClock() {
    // A clock that already runs is left as it is and counts as success.
    if (clock_.joinable()) return 1;
    const std::uint32_t frames = GetBlockFrames();
    const std::uint32_t rate = GetSampleRate();
    // A zero rate would divide by zero below, and zero frames would give a zero period, a thread
    // ticking without pause.
    if (frames == 0 || rate == 0) {
        ReportError(kErrorTimerCaps);
        return 0;
    }
    {
        std::lock_guard lock(wakeMutex_);
        stopRequested_ = false;
    }
    try {
        clock_ = std::thread([this] { RunClock(); });
    } catch (const std::system_error&) {
        ReportError(kErrorTimerEvent);
        return 0;
    }
    return 1;
}

void NoSoundDriver::StopClock() {
    if (!clock_.joinable()) return;
    {
        std::lock_guard lock(wakeMutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    clock_.join();
}

void NoSoundDriver::RunClock() {
    SetCurrentThreadPriority(4);
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(GetBlockFrames()) / GetSampleRate()));
    auto due = Clock::now() + period;
    std::unique_lock lock(wakeMutex_);
    for (;;) {
        if (wake_.wait_until(lock, due, [this] { return stopRequested_; })) return;
        lock.unlock();
        {
            ScopedAudioThread audioThread;
            ClockTick();
        }
        // A tick that took longer than its period swallows the periods it overlapped, as a
        // periodic timer drops events that fire while its callback still runs.
        due += period;
        const auto now = Clock::now();
        // With a 10 ms period and a tick ending 25 ms after its due time T, due goes to T+10, then
        // once to T+20 with one overrun, and the next tick starts at once.
        while (due + period <= now) {
            due += period;
            MarkOverrun();
        }
        lock.lock();
    }
}

}  // namespace tavu
